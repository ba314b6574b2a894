/*
 * Finds or starts a class's local server behind a Unix socket. ActivateLocalServer probes the
 * socket; when nobody answers, it checks the runtime folder and socket path, starts the command
 * through StartDetached and polls until the socket answers or the limit passes. StartDetached
 * builds argv and a filtered environment before forking, and RunDetached forks again in a new
 * session. A failed fork or exec comes back as an error number through a close-on-exec pipe.
 */
#include "sources/remote/local_activation.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "sources/remote/limit_text.h"
#include "sources/remote/remote_errors.h"

extern char** environ;

namespace kestrow {

namespace fs = std::filesystem;

namespace {

std::string SystemText(int error) { return std::strerror(error); }

// The program to run: a name without a slash is looked up in PATH, as a shell would.
std::string ProgramPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= bound lets a trailing colon count as an empty entry, and empty entries mean the
    // current folder: "/bin:" tries /bin/name, then ./name.
    while (start <= folders.size()) {
        const auto colon = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return name;
}

// Runs in the forked child: nothing but async-signal-safe calls until exec.
[[noreturn]] void RunDetached(const char* program, char* const* argv, char* const* envp,
                              int reportFd) {
    // The new session detaches from the caller's terminal; the second fork leaves a grandchild
    // that is not a session leader and stops being our descendant's child once the middle process
    // exits.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) {
        if (grandchild < 0) {
            const int error = errno;
            (void)!write(reportFd, &error, sizeof error);
        }
        // The middle process exits at once whatever happened, so the parent's waitpid returns
        // quickly; a failed fork shows only through the pipe.
        _exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // When /dev/null landed on 0, 1 or 2 it is already a standard descriptor and must stay
        // open.
        if (null > 2) close(null);
    }
    // Descriptors of this process are not the server's business.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(program, argv, envp);
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    _exit(127);
}

}  // namespace

fs::path ClassSocketPath(const fs::path& runtimeFolder, const std::string& classId) {
    std::string name = classId;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return runtimeFolder / (name + ".sock");
}

void CheckRuntimeFolder(const fs::path& folder) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails the folder
    // test; a folder that does not exist yet passes.
    if (lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw ETransportError("Cannot use the folder " + folder.string() + ": " +
                              SystemText(errno));
    }
    const char* why = !S_ISDIR(info.st_mode)         ? "it is not a folder"
                      : info.st_uid != geteuid()      ? "it belongs to another user"
                      : (info.st_mode & 077) != 0     ? "it is open to other users"
                                                      : nullptr;
    if (why != nullptr) {
        throw ETransportError("The folder " + folder.string() +
                              " is not a private folder of this user: " + why);
    }
}

bool SocketAnswers(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = socket.native();
    // sun_path needs room for the terminating NUL copied below, hence >= rather than >.
    if (path.size() >= sizeof address.sun_path)
        throw ETransportError("The socket path " + path + " is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ETransportError("Cannot make a socket: " + SystemText(errno));
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

void StartDetached(const std::vector<std::string>& command) {
    if (command.empty()) throw ETransportError("No command is registered to start the server");
    // Everything the child needs is made before the fork.
    const std::string program = ProgramPath(command.front());
    std::vector<char*> argv;
    // The pointers point into command's strings, which stay alive through the fork and the child's
    // execve.
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The server outlives this process: it gets our environment but not a password kept there
    // for the command-line tool.
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        // 17 is the length of the prefix including '=', so only entries for exactly that variable
        // are dropped.
        if (std::strncmp(*entry, "KESTROW_PASSWORD=", 17) != 0) envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        throw ETransportError("Cannot start " + program + ": " + SystemText(errno));
    const pid_t child = fork();
    if (child == 0) RunDetached(program.c_str(), argv.data(), envp.data(), report[1]);
    const int forkError = errno;
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        throw ETransportError("Cannot start " + program + ": " + SystemText(forkError));
    }
    int status = 0;
    // Reaps the middle process, which exits right after its own fork, so no zombie is left and the
    // server is no child of ours.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report pipe closes on a successful exec; an error number arrives otherwise.
    int error = 0;
    ssize_t got;
    // Blocks until every write end is closed: the middle process has exited, and the grandchild
    // has either exec'd or written its error number and exited.
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Only a full error number counts as failure; end of file means the exec succeeded.
    if (got == static_cast<ssize_t>(sizeof error))
        throw ETransportError("Cannot start " + program + ": " + SystemText(error));
}

void ActivateLocalServer(const fs::path& socket, const std::vector<std::string>& command,
                         const std::string& progId, std::chrono::milliseconds limit) {
    if (!SocketAnswers(socket)) {
        // A server started now would refuse these paths as well: say why at once.
        CheckRuntimeFolder(socket.parent_path());
        struct stat info {};
        if (lstat(socket.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
            throw ETransportError("The socket path " + socket.string() +
                                  " is in the way: it is not a socket");
        }
        // The deadline is taken before the start, so the program's own start-up counts against the
        // limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        StartDetached(command);
        while (!SocketAnswers(socket)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw ETransportError("The application server of " + progId +
                                      " did not start within " + LimitText(limit));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Only this user may have made the socket that answers.
    CheckRuntimeFolder(socket.parent_path());
}

}  // namespace kestrow
