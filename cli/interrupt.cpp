#include "cli/interrupt.h"

#include <atomic>
#include <chrono>

#include "sources/engine/driver.h"

namespace kestrow::cli {

namespace {

// Set by the signal handler, read by the run and the canceller's thread.
std::atomic<int> interruptRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void NoteInterrupt(int /*signal*/) {
    interruptRequested.store(1, std::memory_order_relaxed);
}

// How often the canceller's thread looks at the flag.
constexpr auto kWatchEvery = std::chrono::milliseconds(20);

}  // namespace

TInterruptGuard::TInterruptGuard() {
    interruptRequested.store(0, std::memory_order_relaxed);
    if (::sigaction(SIGINT, nullptr, &previous_) != 0 || previous_.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // The second Ctrl+C gets the default action; reads and writes in progress carry on.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    installed_ = ::sigaction(SIGINT, &action, nullptr) == 0;
}

TInterruptGuard::~TInterruptGuard() {
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
}

bool TInterruptGuard::Requested() {
    return interruptRequested.load(std::memory_order_relaxed) != 0;
}

TStatementCanceller::TStatementCanceller(TConnection& connection)
    : cancel_(connection.Canceller()) {
    if (cancel_) watcher_ = std::thread([this] { Watch(); });
}

TStatementCanceller::~TStatementCanceller() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

bool TStatementCanceller::Acknowledge() {
    if (!TInterruptGuard::Requested()) return false;
    // Waits for a cancel the thread may be sending right now.
    const std::lock_guard lock(mutex_);
    FireLocked();
    return true;
}

void TStatementCanceller::Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !fired_) {
        if (TInterruptGuard::Requested()) {
            FireLocked();
        } else {
            stop_.wait_for(lock, kWatchEvery, [this] { return stopping_; });
        }
    }
}

void TStatementCanceller::FireLocked() {
    if (fired_) return;
    fired_ = true;
    if (cancel_) cancel_();
}

}  // namespace kestrow::cli
