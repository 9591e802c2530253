// SPDX-License-Identifier: MIT
// Blocks mapped from a source: a file that shrinks under its mapping reads
// as zeros past its new end and is noted; other bus errors still end the
// process.
#include "source_map.h"
#include "support.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::int64_t file_size = 5 * 4096 + 100;
constexpr std::int64_t offset = 44;
constexpr std::int64_t cut_at = 5000;

class source_map : public testing::Test {
protected:
    scratch_dir dir;
    const std::string name = (dir / "in.wav").string();
    int fd = -1;

    void SetUp() override
    {
        write_file(name, bytes(file_size, 7));
        fd = open(name.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        forget_shrinking();
    }
    void TearDown() override { close(fd); }
};

TEST_F(source_map, maps_the_block_asked_for)
{
    mapped_block block;
    ASSERT_TRUE(map_block(fd, offset, file_size - offset, 1, block));
    EXPECT_EQ(bytes(block.bytes, block.bytes + (file_size - offset)), bytes(file_size - offset, 7));
    unmap_block(1, block);
    EXPECT_EQ(block.base, nullptr);
    EXPECT_FALSE(mapped_file_shrank());
}

TEST_F(source_map, file_cut_short_reads_as_zeros_past_its_new_end)
{
    mapped_block block;
    ASSERT_TRUE(map_block(fd, offset, file_size - offset, 2, block));
    ASSERT_EQ(truncate(name.c_str(), cut_at), 0);
    const bytes seen(block.bytes, block.bytes + (file_size - offset));
    bytes expected(file_size - offset, 0);
    std::fill(expected.begin(), expected.begin() + (cut_at - offset), 7);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(mapped_file_shrank());
    unmap_block(2, block);
    forget_shrinking();
    EXPECT_FALSE(mapped_file_shrank());
}

// A file that cannot be mapped is left to be read.
TEST_F(source_map, refuses_files_that_cannot_be_mapped)
{
    const int unmappable = open("/sys/devices/system/cpu/online", O_RDONLY);
    if (unmappable < 0) GTEST_SKIP() << "no sysfs";
    mapped_block block;
    EXPECT_FALSE(map_block(unmappable, 0, 4, 2, block));
    EXPECT_EQ(block.base, nullptr);
    close(unmappable);
}

TEST_F(source_map, other_bus_errors_still_end_the_process)
{
    mapped_block block;
    ASSERT_TRUE(map_block(fd, offset, 100, 0, block));
    unmap_block(0, block);
    // The handler is in place now; a mapping of the process's own is not
    // one of the blocks.
    EXPECT_EXIT(
        {
            auto* own = static_cast<volatile std::uint8_t*>(mmap(nullptr, file_size, PROT_READ, MAP_PRIVATE, fd, 0));
            if (truncate(name.c_str(), 100) != 0) std::_Exit(1);
            std::_Exit(own[file_size - 1]);
        },
        testing::KilledBySignal(SIGBUS), "");
}

} // namespace
