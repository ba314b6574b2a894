/*
 * Checks RunProgram, which returns the work's status or, when an exception escapes, writes prog:
 * and a message to standard error and returns 1. It also checks FileFailureText, which reports a
 * failed file as its name, message and system reason. A failure to write standard output counts as
 * such an error.
 */
#include "generate/program_exit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <thread>

#include "generate/output_file.h"

namespace kestrow {
namespace {

// Each case runs in a child process of its own, which ends with the status RunProgram returns.
class ProgramExitTest : public ::testing::Test {
  protected:
    // The threadsafe style re-runs the test binary for each child instead of forking, which suits
    // a case that starts a thread.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramExitTest, AnEscapingExceptionIsAMessageAndStatusOne) {
    // bad_alloc gets a fixed text, an exception with a message gets that message, and anything
    // else gets unknown error.
    EXPECT_EXIT(std::exit(RunProgram("prog", []() -> int { throw std::bad_alloc(); })),
                ::testing::ExitedWithCode(1), "^prog: out of memory\n$");
    EXPECT_EXIT(std::exit(RunProgram("prog", []() -> int { throw EInvalidOp("refused"); })),
                ::testing::ExitedWithCode(1), "^prog: refused\n$");
    EXPECT_EXIT(std::exit(RunProgram("prog", []() -> int { throw 42; })),
                ::testing::ExitedWithCode(1), "^prog: unknown error\n$");
}

TEST_F(ProgramExitTest, TheStatusOfTheWorkStands) {
    // The work's status passes through unchanged, and printing alone writes nothing to standard
    // error.
    EXPECT_EXIT(std::exit(RunProgram("prog", [] { return 2; })), ::testing::ExitedWithCode(2),
                "^$");
    EXPECT_EXIT(std::exit(RunProgram("prog",
                                     [] {
                                         std::printf("written\n");
                                         return 0;
                                     })),
                ::testing::ExitedWithCode(0), "^$");
}

// An exception that leaves a thread would end the program through std::terminate.
TEST_F(ProgramExitTest, AnExceptionLeavingAThreadDoesNotAbort) {
    EXPECT_EXIT(std::exit(RunProgram("prog",
                                     [] {
                                         std::thread([] { throw std::bad_alloc(); }).join();
                                         return 0;
                                     })),
                ::testing::ExitedWithCode(1), ": out of memory\n$");
}

TEST_F(ProgramExitTest, StandardOutputLostOnAFullDeviceFails) {
    // Status 3 marks a failed redirect. The short line waits in stdio's buffer, so its loss shows
    // at the flush after the work.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/full", "w", stdout) == nullptr) std::exit(3);
            std::exit(RunProgram("prog", [] {
                std::printf("lost\n");
                return 0;
            }));
        },
        ::testing::ExitedWithCode(1),
        "^prog: standard output: I/O error 28 \\(No space left on device\\)\n$");
    // Written past the buffer: the failure is seen while the work still runs.
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/full", "w", stdout) == nullptr) std::exit(3);
            std::exit(RunProgram("prog", [] {
                // These lines overflow the buffer, so writes fail while the work runs; only the
                // start of the message is checked.
                for (int i = 0; i < 100000; ++i) std::printf("lost\n");
                return 0;
            }));
        },
        ::testing::ExitedWithCode(1), "^prog: standard output: ");
}

// With nothing written, no flush fails and the closed descriptor goes unnoticed; one printf makes
// the flush fail with EBADF, reported as I/O error 9.
TEST_F(ProgramExitTest, AClosedStandardOutputFailsOnlyWhenWrittenTo) {
    EXPECT_EXIT(
        {
            std::fflush(stdout);  // what the test program wrote before
            close(STDOUT_FILENO);
            std::exit(RunProgram("prog", [] { return 0; }));
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(
        {
            std::fflush(stdout);  // what the test program wrote before
            close(STDOUT_FILENO);
            std::exit(RunProgram("prog", [] {
                std::printf("lost\n");
                return 0;
            }));
        },
        ::testing::ExitedWithCode(1), "^prog: standard output: I/O error 9 ");
}

// An empty name reads as standard output, and the reason in parentheses is left out when the error
// carries no errno.
TEST(FileFailureText, NamesTheFileTheMessageAndTheReason) {
    EXPECT_EQ(FileFailureText(InOutError(28, "/x/out.sql", ENOSPC)),
              "/x/out.sql: I/O error 28 (No space left on device)");
    EXPECT_EQ(FileFailureText(InOutError(3, "/no/x.sql", ENOENT)),
              "/no/x.sql: Invalid filename (No such file or directory)");
    EXPECT_EQ(FileFailureText(InOutError(kFileNotOpenForOutput, "", EBADF)),
              "standard output: I/O error 105 (Bad file descriptor)");
    EXPECT_EQ(FileFailureText(EInOutError(5, "File access denied")),
              "standard output: File access denied");
}

}  // namespace
}  // namespace kestrow
