// Test support: kestrow-appserver as a child process of a test.
//
//   TAppServerProcess server(KESTROW_APPSERVER, {"--config", config, "--listen", "127.0.0.1:0"},
//                            {"XDG_RUNTIME_DIR=" + runtimeDir});
//   connect to "127.0.0.1:" + std::to_string(server.Port()) or "unix:" + server.SocketPaths()[0]
//
// The constructor starts the program (fork and exec, never a shell) and waits, within a time
// limit, for its "listening on" lines; it throws std::runtime_error with the server's standard
// error when the server ends or stays silent instead. The destructor kills and reaps the process
// if it still runs, also when a test fails. Nothing is written to disk.
//
// RunAppServer runs the program to its end (passwd, register, a refused start) and gives back its
// exit code and output.
//
// Environment entries "KEY=VALUE" are set for the child on top of the test's own environment; an
// entry "KEY" without "=" removes that variable.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrow::testing {

using namespace std::chrono_literals;

namespace appserver_process_detail {

// The child's environment: the test's own with the overrides applied.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& change : overrides) {
        const std::string key = change.substr(0, change.find('='));
        std::erase_if(result, [&key](const std::string& e) {
            return e.compare(0, key.size() + 1, key + "=") == 0;
        });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

inline std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A child process with its standard input, output and error on pipes.
struct TChild {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

inline TChild StartChild(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = ChildEnvironment(env);
    std::vector<char*> argPointers = PointersOf(argv);
    std::vector<char*> envPointers = PointersOf(envp);
    // Standard input is a socket, so that writing to a child that stopped reading fails with
    // EPIPE (send with MSG_NOSIGNAL) instead of raising SIGPIPE in the test.
    int in[2], out[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
        pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls from here: the test process may have threads.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program.c_str(), argPointers.data(), envPointers.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return TChild{pid, in[1], out[0], err[0]};
}

inline bool WaitForExit(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// The exit code of a wait status; 128 + signal for a killed process.
inline int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace appserver_process_detail

struct TAppServerRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with `input` on its standard input. A run longer than `limit` is
// killed and reported with exit code -1.
inline TAppServerRun RunAppServer(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {},
                                  const std::string& input = {},
                                  std::chrono::milliseconds limit = 30s) {
    using namespace appserver_process_detail;
    TChild child = StartChild(program, args, env);
    std::thread writer([fd = child.in, input] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = send(fd, input.data() + done, input.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    TAppServerRun run;
    const auto end = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) kill(child.pid, SIGKILL);
    int status = 0;
    WaitForExit(child.pid, 10s, status);
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    writer.join();
    run.exitCode = timedOut ? -1 : ExitCodeOf(status);
    return run;
}

class TAppServerProcess {
  public:
    TAppServerProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {},
                      std::chrono::milliseconds limit = 20s) {
        using namespace appserver_process_detail;
        TChild child = StartChild(program, args, env);
        pid_ = child.pid;
        close(child.in);
        reader_ = std::thread([this, out = child.out, err = child.err] { Drain(out, err); });
        std::unique_lock lock(mutex_);
        const bool ready =
            changed_.wait_for(lock, limit, [this] { return ReadyLocked() || outClosed_; });
        if (!ready || !ReadyLocked()) {
            const std::string why = ready ? "ended before listening" : "did not listen in time";
            lock.unlock();
            Kill();
            std::lock_guard again(mutex_);
            throw std::runtime_error("kestrow-appserver " + why + "; standard error:\n" + err_);
        }
        lock.unlock();
        ParseListeningLines();
    }

    ~TAppServerProcess() { Kill(); }

    TAppServerProcess(const TAppServerProcess&) = delete;
    TAppServerProcess& operator=(const TAppServerProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The TCP listeners as "HOST:PORT" and their ports, in the order printed.
    const std::vector<std::string>& TcpAddresses() const { return tcp_; }
    const std::vector<int>& Ports() const { return ports_; }
    // The first TCP port; 0 when the server listens on none.
    int Port() const { return ports_.empty() ? 0 : ports_.front(); }
    // The local-activation sockets (paths without "unix:").
    const std::vector<std::string>& SocketPaths() const { return sockets_; }

    // What the server wrote to standard error so far (its log).
    std::string Stderr() const {
        std::lock_guard lock(mutex_);
        return err_;
    }
    std::string Stdout() const {
        std::lock_guard lock(mutex_);
        return out_;
    }

    // Waits for the process to end by itself; false when it still runs after `limit`.
    bool WaitExit(std::chrono::milliseconds limit) {
        if (reaped_) return true;
        int status = 0;
        if (!appserver_process_detail::WaitForExit(pid_, limit, status)) return false;
        Reaped(status);
        return true;
    }
    bool Running() const { return !reaped_; }
    // The exit code once ended (128 + signal when killed); -1 while running.
    int ExitCode() const { return exitCode_; }

    // SIGTERM, then SIGKILL after `limit`; returns the exit code.
    int Stop(std::chrono::milliseconds limit = 10s) {
        if (!reaped_) {
            kill(pid_, SIGTERM);
            if (!WaitExit(limit)) Kill();
        }
        JoinReader();
        return exitCode_;
    }

    // SIGKILL and reap.
    void Kill() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            int status = 0;
            appserver_process_detail::WaitForExit(pid_, 30s, status);
            Reaped(status);
        }
        JoinReader();
    }

  private:
    void Reaped(int status) {
        reaped_ = true;
        exitCode_ = appserver_process_detail::ExitCodeOf(status);
    }

    void JoinReader() {
        if (reader_.joinable()) reader_.join();
    }

    // The server prints all its "listening on" lines in one write: once one complete line is
    // there, all are.
    bool ReadyLocked() const {
        const auto at = out_.find("listening on ");
        return at != std::string::npos && out_.find('\n', at) != std::string::npos;
    }

    void ParseListeningLines() {
        std::lock_guard lock(mutex_);
        std::size_t start = 0;
        while (start < out_.size()) {
            const auto end = out_.find('\n', start);
            if (end == std::string::npos) break;
            const std::string line = out_.substr(start, end - start);
            start = end + 1;
            const std::string prefix = "listening on ";
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string where = line.substr(prefix.size());
            if (where.compare(0, 5, "unix:") == 0) {
                sockets_.push_back(where.substr(5));
            } else {
                tcp_.push_back(where);
                ports_.push_back(std::stoi(where.substr(where.rfind(':') + 1)));
            }
        }
    }

    void Drain(int out, int err) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[65536];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                std::lock_guard lock(mutex_);
                if (n > 0) {
                    (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    if (i == 0) outClosed_ = true;
                }
                changed_.notify_all();
            }
        }
        for (const pollfd& p : fds) {
            if (p.fd >= 0) close(p.fd);
        }
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitCode_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    bool outClosed_ = false;
    std::vector<std::string> tcp_;
    std::vector<int> ports_;
    std::vector<std::string> sockets_;
};

}  // namespace kestrow::testing
