#include "files.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

std::FILE* open_source(const char* name)
{
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* source = fdopen(fd, "rb");
    if (!source) {
        close(fd);
        return nullptr;
    }
    // Reads are large and go straight into the caller's buffer, without a
    // stdio copy.
    std::setvbuf(source, nullptr, _IONBF, 0);
    return source;
}

std::int64_t file_length(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

output_file open_output(const char* name)
{
    output_file output{std::fopen(name, "wb"), {}, false};
    if (output.stream)
        output.regular = fstat(fileno(output.stream), &output.opened) == 0 && S_ISREG(output.opened.st_mode);
    return output;
}

bool close_output(output_file& output, const char* name, bool complete)
{
    complete = std::fflush(output.stream) == 0 && complete;
    complete = std::fclose(output.stream) == 0 && complete;
    output.stream = nullptr;
    if (complete) return true;

    struct stat named {};
    if (output.regular && lstat(name, &named) == 0 && S_ISREG(named.st_mode) && same_file(named, output.opened))
        unlink(name);
    return false;
}
