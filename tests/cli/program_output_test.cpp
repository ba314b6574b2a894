// The programs other than kestrow-cli check their standard output too: output lost on a full
// device ends them with status 1 and a message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "generate/test_support.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::TempDir;

struct TProgramResult {
    int status = -1;
    std::string err;
};

TProgramResult RunShell(const TempDir& dir, const std::string& command) {
    const std::string err = dir.File("err.txt");
    const int status = std::system((command + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(err)};
}

TEST(ProgramOutput, AppServerPasswordHashLostOnAFullDeviceFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string program = KESTROW_APPSERVER;
    const TProgramResult lost = RunShell(dir, "echo secret | " + program + " passwd >/dev/full");
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err.rfind("kestrow-appserver: standard output: ", 0), 0u) << lost.err;
    const TProgramResult kept = RunShell(dir, "echo secret | " + program + " passwd >/dev/null");
    EXPECT_EQ(kept.status, 0) << kept.err;
}

}  // namespace
