// Ctrl+C during a long run of kestrow-cli: the first one asks the run to stop at its next safe
// point, a second one ends the program at once as usual.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrow {
class TConnection;
}

namespace kestrow::cli {

// While it lives, SIGINT only notes the request (once: the signal's own action comes back with
// it). A program that ignores SIGINT, as a background job may, keeps ignoring it. One guard at a
// time: the request is a single flag, the only state a signal handler can reach.
class TInterruptGuard {
  public:
    TInterruptGuard();
    ~TInterruptGuard();
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

    // Whether Ctrl+C came since the guard was set up. Safe from any thread.
    static bool Requested();

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// Stops the statement a connection is running once Ctrl+C comes, from a thread of its own, for the
// engines that can be told to (PostgreSQL: a cancel request to the server; SQLite: an interrupt).
// It acts once at most. `Acknowledge` is what the run asks between statements and when one fails:
// after it says yes no cancel reaches the connection any more, so the run may roll back safely.
class TStatementCanceller {
  public:
    explicit TStatementCanceller(TConnection& connection);
    ~TStatementCanceller();
    TStatementCanceller(const TStatementCanceller&) = delete;
    TStatementCanceller& operator=(const TStatementCanceller&) = delete;

    // Whether Ctrl+C came; if so, also stops whatever the connection still runs and sends.
    bool Acknowledge();

  private:
    void Watch();
    // Cancels once; the caller holds `mutex_`.
    void FireLocked();

    // Safe to call from another thread while the connection is open; empty for an engine that
    // cannot be interrupted, whose statements then run to their end.
    std::function<void()> cancel_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool fired_ = false;
    std::thread watcher_;
};

}  // namespace kestrow::cli
