// The programs other than kestrow-cli check their standard output too: output lost on a full
// device ends them with status 1 and a message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "generate/test_support.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::RunProgram;
using kestrow::testing::TProgramRun;
using kestrow::testing::TempDir;

TEST(ProgramOutput, AppServerPasswordHashLostOnAFullDeviceFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string program = KESTROW_APPSERVER;
    const TProgramRun lost = RunProgram(dir, "echo secret | " + program + " passwd >/dev/full");
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_EQ(lost.err.rfind("kestrow-appserver: standard output: ", 0), 0u) << lost.err;
    const TProgramRun kept = RunProgram(dir, "echo secret | " + program + " passwd >/dev/null");
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
}

}  // namespace
