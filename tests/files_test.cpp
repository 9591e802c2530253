// SPDX-License-Identifier: MIT
// The output replacement with a named temporary, as on file systems that
// cannot make unnamed files: complete, discarded, or interrupted.
#include "platform/files.h"
#include "support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Exercises output files on a real folder, where a commit, a discard or a signal decides what
// remains. The fixture puts an old file in place, and its helper opens a replacement and writes to
// it. Tests that need a signal fork, let the child raise it with outputs open, and have the parent
// check the exit status and the folder afterwards. The last test does the same for a file with two
// names.
class named_temporary : public testing::Test {
protected:
    // Declared before name, whose initializer uses it; members are initialized in declaration
    // order.
    scratch_dir dir;
    const std::string name = (dir / "out.dat").string();
    const bytes old_content = bytes(100, 1), new_content = bytes(5000, 2);

    void SetUp() override
    {
        write_file(name, old_content);
        // Readable by others but not by the group, a mode that a newly created file is unlikely to
        // have by default, so the commit test can tell that it was carried over.
        fs::permissions(name, fs::perms(0604));
    }

    output_file open_and_write()
    {
        output_file output = open_output(name.c_str(), nullptr, false);
        // EXPECT rather than ASSERT, as ASSERT can only be used in functions returning void. In a
        // forked child a failure here is not reported to the parent, so the children test
        // output_ok again and exit with 1.
        EXPECT_TRUE(output_ok(output));
        EXPECT_EQ(folder_names(dir.path()).size(), 2u) << "written through a new file beside the old";
        EXPECT_TRUE(write_output(output, new_content.data(), new_content.size()));
        return output;
    }
};

TEST_F(named_temporary, takes_the_place_of_the_old_file_with_its_mode)
{
    output_file output = open_and_write();
    EXPECT_EQ(read_file(name), old_content) << "the old file stays until the commit";
    ASSERT_TRUE(commit_output(output));
    EXPECT_EQ(read_file(name), new_content);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0604));
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST_F(named_temporary, discarded_leaves_the_old_file_alone)
{
    output_file output = open_and_write();
    discard_output(output);
    EXPECT_EQ(read_file(name), old_content);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST_F(named_temporary, is_removed_by_an_interrupt)
{
    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
        // The signal ends the process, so each one gets its own child; the old file must survive
        // every round for the next to start alike.
        const pid_t child = fork();
        if (child == 0) {
            // SIGQUIT and SIGXCPU dump core by default.
            const rlimit no_core {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // Two outputs at once, as adpcm8-embed writes them.
            output_file first = open_and_write();
            output_file second = open_output((dir / "other.dat").c_str(), nullptr, false);
            // _exit skips destructors and the fixture's teardown, which belong to the parent that
            // still checks the folder.
            if (!output_ok(first) || !output_ok(second)) _exit(1);
            std::raise(signal_number);
            _exit(2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The child must die of the signal itself: an exit with 1 or 2, or from a handler, fails
        // here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_EQ(read_file(name), old_content);
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.dat"});
    }
}

// What an interrupt runs after dropping the outputs: each registered
// clean-up once, however often it was registered.
int cleanUpPipe = -1;
// Clean-ups take no arguments, hence the global descriptor; write may be called from a signal
// handler.
void note_a() { [[maybe_unused]] const auto written = write(cleanUpPipe, "a", 1); }
void note_b() { [[maybe_unused]] const auto written = write(cleanUpPipe, "b", 1); }

TEST_F(named_temporary, interrupt_runs_each_clean_up_once)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        cleanUpPipe = ends[1];
        on_interrupt(note_a);
        on_interrupt(note_b);
        on_interrupt(note_a);
        output_file output = open_and_write();
        if (!output_ok(output)) _exit(1);
        std::raise(SIGTERM);
        _exit(2);
    }
    // While the parent holds a write end, the read loop below would never reach end of file.
    close(ends[1]);
    std::string noted;
    char piece[16];
    for (ssize_t got; (got = read(ends[0], piece, sizeof piece)) > 0;) noted.append(piece, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // Registered as a, b, a: the repeat adds nothing and the first order is kept.
    EXPECT_EQ(noted, "ab");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.dat"});
}

// A file with another hard link is written in place; interrupted, it is
// emptied, so that its other name does not hold half an output.
TEST(in_place_output, is_emptied_by_an_interrupt)
{
    scratch_dir dir;
    write_file(dir / "out.dat", bytes(100, 1));
    fs::create_hard_link(dir / "out.dat", dir / "other.dat");
    const pid_t child = fork();
    if (child == 0) {
        output_file output = open_output((dir / "out.dat").c_str());
        const bytes content(5000, 2);
        // In place: no new file beside the two names.
        if (!output_ok(output) || folder_names(dir.path()).size() != 2 ||
            !write_output(output, content.data(), content.size()))
            _exit(1);
        std::raise(SIGTERM);
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // Emptied but still there, whereas the name that was opened is gone.
    EXPECT_EQ(read_file(dir / "other.dat"), bytes{});
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"other.dat"});
}

} // namespace
