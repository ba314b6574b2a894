// kestrow-cli --help and --version: the real binary, its standard output and status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "generate/test_support.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::RunProgram;
using kestrow::testing::TProgramRun;
using kestrow::testing::TempDir;

// Runs kestrow-cli with `arguments`, standard output to `out` (a file of `dir` when empty).
TProgramRun RunCli(const TempDir& dir, const std::string& arguments, const std::string& out = "") {
    return RunProgram(dir, std::string(KESTROW_CLI) + " " + arguments, out);
}

TEST(CliHelp, VersionPrintsTheProjectVersion) {
    TempDir dir;
    const TProgramRun run = RunCli(dir, "--version");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("kestrow-cli ") + KESTROW_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

// --help wins over a command and its options, wherever it stands, and names every command.
TEST(CliHelp, HelpPrintsTheUsageOnStandardOutput) {
    TempDir dir;
    for (const std::string arguments :
         {"--help", "generate --help", "--help generate --as T", "--aliases /nonexistent --help"}) {
        SCOPED_TRACE(arguments);
        const TProgramRun run = RunCli(dir, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("kestrow-cli: ", 0), 0u) << run.out;
        for (const char* command : {" aliases\n", " tables ALIAS", " generate --alias", " demo ",
                                    " exec --alias", " remote ", "--help | --version",
                                    "KESTROW_PASSWORD"}) {
            EXPECT_NE(run.out.find(command), std::string::npos) << command;
        }
    }
}

// A wrong command line still gets the usage on standard error and status 2, nothing on output.
TEST(CliHelp, AWrongCommandLineKeepsTheUsageOnStandardError) {
    TempDir dir;
    for (const std::string arguments : {"", "--helpme", "frobnicate", "--version --as"}) {
        SCOPED_TRACE(arguments);
        const TProgramRun run = RunCli(dir, arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage:\n"), std::string::npos) << run.err;
    }
}

TEST(CliHelp, HelpLostOnAFullDeviceFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    for (const std::string arguments : {"--help", "--version"}) {
        SCOPED_TRACE(arguments);
        const TProgramRun run = RunCli(dir, arguments, "/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("kestrow-cli: standard output: ", 0), 0u) << run.err;
    }
}

}  // namespace
