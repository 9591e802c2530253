// SPDX-License-Identifier: MIT
// Blocks mapped from a source: a file that shrinks under its mapping reads
// as zeros past its new end and is noted in that block alone; other bus
// errors still end the process; the handler's table, when full, leaves
// blocks to be read.
#include "platform/source_map.h"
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
    }
    void TearDown() override { close(fd); }
};

TEST_F(source_map, maps_the_block_asked_for)
{
    mapped_block block;
    ASSERT_TRUE(map_block(fd, offset, file_size - offset, block));
    EXPECT_EQ(bytes(block.bytes, block.bytes + (file_size - offset)), bytes(file_size - offset, 7));
    EXPECT_FALSE(block_shrank(block));
    unmap_block(block);
    EXPECT_EQ(block.base, nullptr);
}

TEST_F(source_map, file_cut_short_reads_as_zeros_past_its_new_end)
{
    // Another conversion's block, of another file, mapped beside it.
    write_file(dir / "other.wav", bytes(file_size, 9));
    const int other_fd = open((dir / "other.wav").c_str(), O_RDONLY);
    ASSERT_GE(other_fd, 0);
    mapped_block block, other;
    ASSERT_TRUE(map_block(other_fd, offset, file_size - offset, other));
    ASSERT_TRUE(map_block(fd, offset, file_size - offset, block));
    ASSERT_EQ(truncate(name.c_str(), cut_at), 0);
    const bytes seen(block.bytes, block.bytes + (file_size - offset));
    bytes expected(file_size - offset, 0);
    std::fill(expected.begin(), expected.begin() + (cut_at - offset), 7);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(block_shrank(block));
    EXPECT_FALSE(block_shrank(other));
    unmap_block(block);
    unmap_block(other);
    close(other_fd);
    // The entry, taken again, starts unshrunk.
    write_file(name, bytes(file_size, 7));
    ASSERT_TRUE(map_block(fd, offset, file_size - offset, block));
    EXPECT_FALSE(block_shrank(block));
    unmap_block(block);
}

// A file that cannot be mapped is left to be read.
TEST_F(source_map, refuses_files_that_cannot_be_mapped)
{
    const int unmappable = open("/sys/devices/system/cpu/online", O_RDONLY);
    if (unmappable < 0) GTEST_SKIP() << "no sysfs";
    mapped_block block;
    EXPECT_FALSE(map_block(unmappable, 0, 4, block));
    EXPECT_EQ(block.base, nullptr);
    close(unmappable);
}

TEST_F(source_map, full_table_leaves_blocks_to_be_read)
{
    mapped_block blocks[mapped_block_count + 1];
    for (int i = 0; i < mapped_block_count; ++i) ASSERT_TRUE(map_block(fd, offset, 100, blocks[i]));
    EXPECT_FALSE(map_block(fd, offset, 100, blocks[mapped_block_count]));
    unmap_block(blocks[3]);
    EXPECT_TRUE(map_block(fd, offset, 100, blocks[mapped_block_count]));
    for (mapped_block& block : blocks) unmap_block(block);
}

TEST_F(source_map, other_bus_errors_still_end_the_process)
{
    mapped_block block;
    ASSERT_TRUE(map_block(fd, offset, 100, block));
    unmap_block(block);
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
