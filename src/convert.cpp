#include "convert.h"

#include "buffers.h"
#include "codec/adpcm.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::FILE* open_source(const char* source_name)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; anything
    // but a regular file has no length to take and is refused.
    const int fd = open(source_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* source = fdopen(fd, "rb");
    if (!source) close(fd);
    return source;
}

std::int64_t source_length(std::FILE* source)
{
    if (fseeko(source, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(source);
    if (end < 0) return -1;
    return std::min<std::int64_t>(end, wavebuf_size);
}

std::int64_t read_samples(std::FILE* source, std::int64_t length, std::uint8_t* samples)
{
    if (fseeko(source, header_size, SEEK_SET) != 0) return -1;
    // The samples go straight into the caller's buffer, without a stdio copy.
    std::setvbuf(source, nullptr, _IONBF, 0);
    const std::size_t arrived = std::fread(samples, 1, static_cast<std::size_t>(length), source);
    if (std::ferror(source)) return -1;
    return static_cast<std::int64_t>(arrived);
}

write_result write_output(const char* output_name, const std::uint8_t* bytes, std::int64_t byte_count)
{
    std::FILE* output = std::fopen(output_name, "wb");
    if (!output) return write_result::cant_open;

    struct stat opened {};
    const bool regular = fstat(fileno(output), &opened) == 0 && S_ISREG(opened.st_mode);

    const auto count = static_cast<std::size_t>(byte_count);
    bool complete = std::fwrite(bytes, 1, count, output) == count;
    complete = std::fflush(output) == 0 && complete;
    complete = std::fclose(output) == 0 && complete;
    if (complete) return write_result::written;

    // Leave no truncated file behind to pass for a finished conversion, but
    // remove only the regular file that was written, never what a link or a
    // device name stands for.
    struct stat named {};
    if (regular && lstat(output_name, &named) == 0 && S_ISREG(named.st_mode) && same_file(named, opened))
        unlink(output_name);
    return write_result::cant_write;
}

void adp_encode(const char* source_name, const char* tag)
{
    std::FILE* source = open_source(source_name);
    if (!source) fail("can't open %s\n", source_name);
    const std::int64_t length = source_length(source);
    if (length < 0) {
        std::fclose(source);
        fail("can't open %s\n", source_name);
    }
    prepare_buffers(length);
    const std::int64_t sample_count = read_samples(source, length, wavebuf);
    std::fclose(source);
    if (sample_count < 0) fail("can't read %s\n", source_name);

    encode(adpbuf, wavebuf, sample_count);

    // The output is half the capped source length, header counted: the coded
    // bytes, then the zeros that adpbuf already holds.
    const std::string output_name = std::string(tag) + ".dat";
    switch (write_output(output_name.c_str(), adpbuf, length / 2)) {
    case write_result::written: return;
    case write_result::cant_open: fail("can't open %s\n", tag);
    case write_result::cant_write: fail("can't write %s\n", tag);
    }
}
