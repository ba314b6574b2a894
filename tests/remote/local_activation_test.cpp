// DCOM on this computer: local activation over this user's socket of the class, the registered
// command starting the server when nobody answers, and the started server ending when idle.
#include "sources/remote/local_activation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "remote_fixture.h"

namespace kestrow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kLocalClsid = "00000000-0000-4000-8000-0000000000aa";

// The processes whose command line holds `text` (the servers this test started, found by their
// configuration file).
std::vector<pid_t> ProcessesWith(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other tests start and end processes all the time: one that ends between the listing
        // and the reading is simply not there (its file reads with ESRCH, which the stream
        // library reports by throwing).
        std::string cmdline;
        try {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(in), {});
        } catch (const std::exception&) {
            continue;
        }
        if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class LocalActivationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The started server takes its runtime folder from the environment it inherits.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) oldRuntime_ = old;
        hadRuntime_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", folder_.RuntimeHome().c_str(), 1);
        setenv("KESTROW_PASSWORD", "not for the server", 1);
        config_ = folder_.WriteConfig(
            "local.conf",
            ClassConfig("Kestrow.Local", kLocalClsid, "KIND=appserver\nLOGIN=none\n"),
            // Long enough that a test descheduled on a busy machine between two calls does not
            // see the server end in between; the test waits for its end explicitly.
            "IDLE SECONDS=3\n");
        // The registration as the server writes it.
        const TAppServerRun run =
            RunAppServer(KESTROW_APPSERVER, {"--config", config_, "register"},
                         {"XDG_DATA_HOME=" + folder_.File("data")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        components_ = std::make_unique<TRemoteComponents>(folder_, TestSettings(folder_));
        components_->registry = TClassRegistry({folder_.File("data") + "/kestrow/classes"});
        components_->msRemote.SetConnectType(TConnectType::ctDCOM);
        components_->msRemote.SetServerName("Kestrow.Local");
    }

    void TearDown() override {
        components_.reset();
        // A server left running by a failed test.
        for (pid_t pid : ProcessesWith(config_)) kill(pid, SIGTERM);
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        unsetenv("KESTROW_PASSWORD");
    }

    fs::path Socket() const {
        return ClassSocketPath(fs::path(folder_.RuntimeHome()) / "kestrow", kLocalClsid);
    }

    TRemoteFolder folder_;
    std::string config_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
    std::unique_ptr<TRemoteComponents> components_;
};

TEST_F(LocalActivationTest, StartsTheRegisteredServerWhichEndsWhenIdle) {
    std::vector<std::string> registered;
    components_->registry.ListRegisteredServers(registered);
    EXPECT_EQ(registered, std::vector<std::string>{"Kestrow.Local"});
    EXPECT_TRUE(ProcessesWith(config_).empty());

    EXPECT_EQ(components_->Providers(), (std::vector<std::string>{"Customers", "Orders"}));
    EXPECT_TRUE(SocketAnswers(Socket()));
    const std::vector<pid_t> started = ProcessesWith(config_);
    ASSERT_EQ(started.size(), 1u);
    // It runs in a session of its own, without the password of the command-line tool.
    EXPECT_NE(getsid(started[0]), getsid(0));
    std::ifstream environment("/proc/" + std::to_string(started[0]) + "/environ", std::ios::binary);
    const std::string variables{std::istreambuf_iterator<char>(environment), {}};
    EXPECT_NE(variables.find("XDG_RUNTIME_DIR="), std::string::npos);
    EXPECT_EQ(variables.find("KESTROW_PASSWORD"), std::string::npos);

    // This computer's own name, in another case, is served by the same server.
    components_->rsRemote.SetConnected(false);
    components_->msRemote.SetComputerName("KESTROW-TEST-HOST");
    EXPECT_EQ(components_->Providers(), (std::vector<std::string>{"Customers", "Orders"}));
    EXPECT_EQ(ProcessesWith(config_), started);

    // Once its last object is gone, the server ends and takes its socket away.
    components_->rsRemote.SetConnected(false);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesWith(config_).empty(); }, 15s));
    EXPECT_FALSE(fs::exists(Socket()));

    // A later connect starts it again.
    EXPECT_EQ(components_->Providers(), (std::vector<std::string>{"Customers", "Orders"}));
}

TEST_F(LocalActivationTest, CommandThatCannotRunOrNeverAnswers) {
    TempDir classes;
    WriteBytes(classes.File("a.conf"),
               std::string("[class]\nCLSID=") + kLocalClsid +
                   "\nPROGID=Kestrow.Local\nCOMMAND=\"/nonexistent/kestrow-appserver\" x\n");
    WriteBytes(classes.File("b.conf"),
               "[class]\nCLSID=00000000-0000-4000-8000-0000000000bb\nPROGID=Kestrow.Sleepy\n"
               "COMMAND=/bin/sleep 1\n");
    WriteBytes(classes.File("c.conf"),
               "[class]\nCLSID=00000000-0000-4000-8000-0000000000cc\nPROGID=Kestrow.NoCommand\n");
    TTransportSettings settings = TestSettings(folder_);
    settings.connectLimit = 300ms;
    TRemoteComponents c(folder_, settings);
    c.registry = TClassRegistry({classes.Path()});
    c.msRemote.SetConnectType(TConnectType::ctDCOM);

    const std::pair<const char*, const char*> cases[] = {
        {"Kestrow.Local", "Cannot start /nonexistent/kestrow-appserver: No such file or directory"},
        {"Kestrow.Sleepy", "The application server of Kestrow.Sleepy did not start within 300 ms"},
        {"Kestrow.NoCommand", "No command is registered to start the server"},
    };
    for (const auto& [progId, message] : cases) {
        SCOPED_TRACE(progId);
        c.msRemote.SetServerName(progId);
        EXPECT_EQ(ErrorOf([&] { c.rsRemote.SetConnected(true); }), message);
        EXPECT_FALSE(c.msRemote.Connected());
    }
}

// Paths the started server would refuse are refused before it is started, not after the wait.
TEST_F(LocalActivationTest, UnsafePathsAreNamedAtOnce) {
    TTransportSettings settings = TestSettings(folder_);
    settings.connectLimit = 60s;
    TRemoteComponents c(folder_, settings);
    c.registry = components_->registry;
    c.msRemote.SetConnectType(TConnectType::ctDCOM);
    c.msRemote.SetServerName("Kestrow.Local");
    const fs::path runtime = Socket().parent_path();
    fs::create_directories(runtime);
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {"a folder open to others", [&] { ::chmod(runtime.c_str(), 0755); },
         "The folder " + runtime.string() +
             " is not a private folder of this user: it is open to other users"},
        {"a file at the socket path",
         [&] {
             ::chmod(runtime.c_str(), 0700);
             WriteBytes(Socket().string(), "x");
         },
         "The socket path " + Socket().string() + " is in the way: it is not a socket"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.prepare();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { c.rsRemote.SetConnected(true); }), k.message);
        // Far below the connect limit: nothing was started and waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_TRUE(ProcessesWith(config_).empty());
    }
}

TEST(RuntimeFolderTest, OnlyAPrivateFolderOfThisUserIsUsed) {
    TempDir dir;
    const fs::path folder = dir.Path() / "kestrow";
    EXPECT_NO_THROW(CheckRuntimeFolder(folder));  // not there yet: the server makes it
    ::mkdir(folder.c_str(), 0700);
    EXPECT_NO_THROW(CheckRuntimeFolder(folder));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ErrorOf([&] { CheckRuntimeFolder(folder); }),
              "The folder " + folder.string() +
                  " is not a private folder of this user: it is open to other users");
    ::chmod(folder.c_str(), 0700);
    fs::create_symlink(folder, dir.Path() / "link");
    EXPECT_NE(ErrorOf([&] { CheckRuntimeFolder(dir.Path() / "link"); }), "");
}

}  // namespace
}  // namespace kestrow::testing
