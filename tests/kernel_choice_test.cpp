// SPDX-License-Identifier: MIT
// ADPCM8_LANES: each kernel's name picks it, for the coder and for the
// converter, with the same bytes; any other name falls back to the best
// kernel with a warning on standard error.
#include "codec/lane_coder.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets ADPCM8_LANES for the test's length, and removes it after.
struct lanes_variable {
#ifdef _WIN32
    explicit lanes_variable(const char* name) { _putenv_s("ADPCM8_LANES", name); }
    ~lanes_variable() { _putenv_s("ADPCM8_LANES", ""); }
#else
    explicit lanes_variable(const char* name) { setenv("ADPCM8_LANES", name, 1); }
    ~lanes_variable() { unsetenv("ADPCM8_LANES"); }
#endif
};

std::string warning_for(const char* name)
{
    return std::string("adpcm8: warning: ADPCM8_LANES=") + name + " is not a lane kernel that runs here";
}

TEST(kernel_choice, each_name_picks_its_kernel_or_warns)
{
    const char* const best = available_lane_kernels().kernels[0]->name;
    for (const char* name : {"avx512vl", "avx2", "sse2", "portable", "neon", "AVX2", "sse2 "}) {
        SCOPED_TRACE(name);
        const lanes_variable variable(name);
        testing::internal::CaptureStderr();
        const lane_coder coder = make_lane_coder();
        const std::string err = testing::internal::GetCapturedStderr();
        if (const lane_kernels* named = lane_kernels_named(name)) {
            EXPECT_EQ(coder.kernels, named);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_STREQ(coder.kernels->name, best);
            EXPECT_EQ(err.rfind(warning_for(name), 0), 0u) << err;
        }
    }
    // The portable kernel is always there; an empty name is no name.
    EXPECT_NE(lane_kernels_named("portable"), nullptr);
    const lanes_variable empty("");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(make_lane_coder().kernels->name, best);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The converter takes the kernel from its environment: the same .dat with
// every name, a warning where the name is not one this processor runs.
TEST(kernel_choice, converter_gives_the_same_bytes_with_every_kernel)
{
    scratch_dir dir;
    const bytes samples = dithered_loud_2khz_tone(3 * 1'044'480 + 101);
    bytes source(44 + samples.size());
    wave_header(source.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), source.begin() + 44);
    write_file(dir / "in.wav", source);
    const run_result reference = run_program(ADPCM8_PROGRAM, {"in.wav", "reference"}, dir.path());
    ASSERT_EQ(reference.status, 0);
    const std::optional<bytes> expected = read_file(dir / "reference.dat");
    ASSERT_TRUE(expected.has_value());
    for (const char* name : {"avx512vl", "avx2", "sse2", "portable", "altivec"}) {
        SCOPED_TRACE(name);
        const lanes_variable variable(name);
        const run_result run = run_program(ADPCM8_PROGRAM, {"in.wav", "out"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        if (lane_kernels_named(name))
            EXPECT_EQ(run.err, "");
        else
            EXPECT_EQ(run.err.rfind(warning_for(name), 0), 0u) << run.err;
        EXPECT_TRUE(read_file(dir / "out.dat") == expected);
    }
}

} // namespace
