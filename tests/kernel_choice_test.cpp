// SPDX-License-Identifier: MIT
// ADPCM8_KERNEL, and its older name ADPCM8_LANES: each row's name picks its
// kernels, for both coders and for the converter, with the same bytes; any
// other name, or one this processor does not run, falls back to the best
// row with a warning on standard error.
#include "codec/kernels.h"
#include "codec/lane_coder.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sets a variable for the test's length, and removes it after.
struct variable_set {
    const char* variable;
#ifdef _WIN32
    variable_set(const char* variable_, const char* value) : variable(variable_) { _putenv_s(variable, value); }
    ~variable_set() { _putenv_s(variable, ""); }
#else
    variable_set(const char* variable_, const char* value) : variable(variable_) { setenv(variable, value, 1); }
    ~variable_set() { unsetenv(variable); }
#endif
};

std::string warning_for(const std::string& variable, const char* name)
{
    return "adpcm8: warning: " + variable + "=" + name + " is not a kernel that runs here";
}

// Every row's name, those this processor does not run among them, and
// names of none.
std::vector<const char*> names_to_try()
{
    std::vector<const char*> names;
    for (const kernel_set& set : kernel_sets()) names.push_back(set.name);
    for (const char* other : {"avx512vl", "neon", "AVX2", "sse2 ", "portable-16"}) names.push_back(other);
    return names;
}

TEST(kernel_choice, each_name_picks_its_row_for_both_coders_or_warns)
{
    const kernel_set& first = chosen_kernel_set();
    ASSERT_TRUE(first.runs_here());
    for (const char* variable : {"ADPCM8_KERNEL", "ADPCM8_LANES"}) {
        for (const char* name : names_to_try()) {
            SCOPED_TRACE(std::string(variable) + "=" + name);
            const variable_set set(variable, name);
            testing::internal::CaptureStderr();
            const lane_coder lanes = make_lane_coder();
            const best_coder best = make_best_coder();
            const std::string err = testing::internal::GetCapturedStderr();
            const kernel_set* named = kernel_set_named(name);
            const kernel_set& row = named ? *named : first;
            const kernel_set* with_best = &row;
            while (!with_best->best) ++with_best;
            EXPECT_EQ(lanes.kernels, row.lanes);
            EXPECT_EQ(best.kernel.step, with_best->best->step);
            EXPECT_EQ(best.kernel.narrow, with_best->best_narrow ? with_best->best_narrow->narrow : nullptr);
            if (named) {
                EXPECT_EQ(err, "");
            } else {
                // Once for each coder.
                const std::string warning = warning_for(variable, name);
                EXPECT_EQ(err.rfind(warning, 0), 0u) << err;
                EXPECT_NE(err.find(warning, 1), std::string::npos) << err;
            }
        }
    }
    // The portable row is always there; an empty name is no name, and the
    // newer variable wins.
    EXPECT_NE(kernel_set_named("portable"), nullptr);
    const variable_set empty("ADPCM8_KERNEL", "");
    const variable_set older("ADPCM8_LANES", "portable");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(make_lane_coder().kernels->name, "portable");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const variable_set newer("ADPCM8_KERNEL", first.name);
    EXPECT_EQ(make_lane_coder().kernels, first.lanes);
}

// The table's rows: the best first, the portable one last, which runs
// everywhere and has every coder's kernels, so that every row finds one.
TEST(kernel_choice, table_ends_in_the_portable_row)
{
    const auto sets = kernel_sets();
    ASSERT_FALSE(sets.empty());
    const kernel_set& last = sets.back();
    EXPECT_STREQ(last.name, "portable");
    EXPECT_TRUE(last.runs_here());
    EXPECT_TRUE(last.lanes && last.best && last.best_narrow);
    const lane_kernel_list lanes = available_lane_kernels();
    EXPECT_EQ(lanes.kernels[lanes.count - 1], last.lanes);
    EXPECT_EQ(best_kernels().front().step, last.best->step);
}

// The converter takes the kernel from its environment, in both modes: the
// same .dat with every name, a warning where the name is not one this
// processor runs.
TEST(kernel_choice, converter_gives_the_same_bytes_with_every_kernel)
{
    scratch_dir dir;
    const bytes samples = dithered_loud_2khz_tone(3 * 1'044'480 + 101);
    bytes source(44 + samples.size());
    wave_header(source.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), source.begin() + 44);
    write_file(dir / "in.wav", source);
    bytes short_source(source.begin(), source.begin() + 44 + 20'000);
    write_file(dir / "short.wav", short_source);
    const run_result reference = run_program(ADPCM8_PROGRAM, {"in.wav", "reference"}, dir.path());
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(run_program(ADPCM8_PROGRAM, {"--best", "short.wav", "best_reference"}, dir.path()).status, 0);
    const std::optional<bytes> expected = read_file(dir / "reference.dat");
    const std::optional<bytes> best_expected = read_file(dir / "best_reference.dat");
    ASSERT_TRUE(expected.has_value() && best_expected.has_value());
    // Every row built in, and a name that is none.
    std::vector<const char*> names;
    for (const kernel_set& set : kernel_sets()) names.push_back(set.name);
    names.push_back("altivec");
    for (const char* name : names) {
        for (const bool best : {false, true}) {
            SCOPED_TRACE(std::string(name) + (best ? " --best" : ""));
            const variable_set variable("ADPCM8_KERNEL", name);
            const run_result run = best ? run_program(ADPCM8_PROGRAM, {"--best", "short.wav", "out"}, dir.path())
                                        : run_program(ADPCM8_PROGRAM, {"in.wav", "out"}, dir.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "");
            if (kernel_set_named(name))
                EXPECT_EQ(run.err, "");
            else
                EXPECT_EQ(run.err.rfind(warning_for("ADPCM8_KERNEL", name), 0), 0u) << run.err;
            EXPECT_TRUE(read_file(dir / "out.dat") == (best ? best_expected : expected));
        }
    }
}

} // namespace
