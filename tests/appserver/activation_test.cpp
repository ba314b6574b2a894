// Local activation: the per-class Unix-domain sockets, their modes, stale and live sockets, the
// idle end and the clean stop.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

#include "server_fixture.h"

namespace kestrow::testing {
namespace {

// Two classes, so the server is expected to open two sockets, one per class, in the order the
// sections are written. The second class id is given in upper case so the test can check that the
// socket name uses it in lower case.
const std::string kClasses =
    ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
    ClassSection("Kestrow.Second", "00000000-0000-4000-8000-0000000000AA", "LOGIN=none\n");

// Reads permission bits with lstat, so a symlink is not followed. A failing lstat records a test
// failure and returns the mode of the zeroed struct.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// True for anything at the path, including a dangling symlink, because lstat does not follow it.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A socket file that nobody listens on any more, as a crashed server leaves it.
void MakeStaleSocket(const std::string& path) {
    // The socket is bound but never listened on, then closed. The file stays on disk, and
    // connecting to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path is cut short, and the last byte stays zero as the terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(LocalActivation, OneSocketPerClassOwnerOnlyAndServed) {
    TServerFolder folder;
    // Without --listen only the per-class sockets are served, so Port() reports 0.
    auto server = folder.Start(kClasses, {}, "IDLE SECONDS=30\n");
    const std::string socketFolder = folder.RuntimeDir() + "/kestrow";
    ASSERT_EQ(
        server->SocketPaths(),
        (std::vector<std::string>{socketFolder + "/5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10.sock",
                                  socketFolder + "/00000000-0000-4000-8000-0000000000aa.sock"}));
    EXPECT_EQ(server->Port(), 0);
    // With the folder at 0700 and each socket at 0600, only the owning user can reach the server.
    EXPECT_EQ(ModeOf(socketFolder), 0700u);
    for (const std::string& path : server->SocketPaths()) EXPECT_EQ(ModeOf(path), 0600u);
    // The object is created through the second class's own socket.
    TBrokerStream stream("unix:" + server->SocketPaths()[1]);
    EXPECT_EQ(stream.Create("Kestrow.Second").created().prog_id(), "Kestrow.Second");
    EXPECT_TRUE(stream.ProviderNames().has_result());
    stream.Close();

    // A requested stop exits with code 0 and must remove every socket file it made.
    EXPECT_EQ(server->Stop(), 0);
    for (const std::string& path : server->SocketPaths())
        EXPECT_FALSE(Exists(path)) << "removed at the end";
}

TEST(LocalActivation, IdleServerEndsOnceItsLastObjectIsGone) {
    TServerFolder folder;
    auto server = folder.Start(kClasses, {}, "IDLE SECONDS=1\n");
    {
        // The first socket belongs to Kestrow.Orders, the class created here.
        TBrokerStream stream("unix:" + server->SocketPaths()[0]);
        ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
        // An open object keeps the server up well past the idle time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        EXPECT_TRUE(stream.ProviderNames().has_result());
        EXPECT_TRUE(server->Running());
        stream.Close();
    }
    // Closing the stream drops the last object, so the one-second idle time can run out. The
    // server then exits by itself with code 0, logs why, and removes its sockets.
    ASSERT_TRUE(server->WaitExit(std::chrono::seconds(5)));
    EXPECT_EQ(server->ExitCode(), 0);
    EXPECT_NE(server->Stderr().find("no object for 1 s"), std::string::npos) << server->Stderr();
    for (const std::string& path : server->SocketPaths()) EXPECT_FALSE(Exists(path));
}

TEST(LocalActivation, ServerWithListenDoesNotEndWhenIdle) {
    TServerFolder folder;
    // A TCP listener keeps the server up past the idle time; the 1.8 s sleep is well beyond the 1
    // s limit.
    auto server = folder.Start(kClasses, {"--listen", "127.0.0.1:0"}, "IDLE SECONDS=1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_TRUE(server->Running());
    EXPECT_EQ(server->SocketPaths().size(), 2u);
    EXPECT_EQ(server->Stop(), 0);
}

TEST(LocalActivation, StaleSocketIsReplacedLiveOneLeftToItsServer) {
    TServerFolder folder;
    ::mkdir((folder.RuntimeDir() + "/kestrow").c_str(), 0700);
    const std::string stale =
        folder.RuntimeDir() + "/kestrow/5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10.sock";
    // The stale file sits at exactly the path the first class needs, and the server is expected to
    // take that path over.
    MakeStaleSocket(stale);
    auto first = folder.Start(kClasses, {}, "IDLE SECONDS=30\n");
    ASSERT_EQ(first->SocketPaths()[0], stale);
    TBrokerStream stream("unix:" + stale);
    EXPECT_TRUE(stream.Create("Kestrow.Orders").has_created());

    // A second activation finds the class served and leaves quietly.
    const TAppServerRun second = RunAppServer(
        KESTROW_APPSERVER, {"--config", folder.File("server.conf")}, folder.Environment());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");

    // A second server with --listen serves TCP and leaves the sockets alone.
    TAppServerProcess third(KESTROW_APPSERVER,
                            {"--config", folder.File("server.conf"), "--listen", "127.0.0.1:0"},
                            folder.Environment());
    // The third server leaves its socket list empty because the class is already served, yet it
    // still opens a TCP port.
    EXPECT_TRUE(third.SocketPaths().empty());
    EXPECT_GT(third.Port(), 0);
    EXPECT_EQ(third.Stop(), 0);
    // Stopping the third server must not delete a socket that belongs to the first.
    EXPECT_TRUE(Exists(stale)) << "the other server's socket stays";
    EXPECT_TRUE(stream.ProviderNames().has_result());
}

TEST(LocalActivation, SocketFolderOpenToOthersIsRefused) {
    TServerFolder folder;
    const std::string socketFolder = folder.RuntimeDir() + "/kestrow";
    ::mkdir(socketFolder.c_str(), 0700);
    ::chmod(socketFolder.c_str(), 0755);
    // mkdir's mode is reduced by the umask, while the chmod above sets 0755 exactly, giving group
    // and others read and search rights.
    const TAppServerRun run =
        RunAppServer(KESTROW_APPSERVER, {"--config", folder.Write("server.conf", kClasses)},
                     folder.Environment());
    // The server refuses to start, with exit code 1 and a message that names the folder.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Cannot use the socket folder " + socketFolder +
                           ": it is open to other users"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace kestrow::testing
