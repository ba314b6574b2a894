// A client process (kestrow_appserver_apply_and_hold) that sends one apply and is killed while
// the server works on it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "sqlite_write_lock.h"
#include "support/appserver_process.h"

namespace kestrow::testing {

// The client process of kestrow_appserver_apply_and_hold; killed and reaped at the latest when
// the test ends, also when it fails.
class TApplyingClient {
  public:
    // Sends the apply_updates call serialized in `requestFile` to an object of Kestrow.Orders.
    TApplyingClient(const std::string& target, const std::string& requestFile) {
        child_ = appserver_process_detail::StartChild(KESTROW_APPLY_AND_HOLD,
                                                      {target, "Kestrow.Orders", requestFile}, {});
        ::close(child_.in);
    }
    ~TApplyingClient() {
        Kill();
        ::close(child_.out);
        ::close(child_.err);
    }
    TApplyingClient(const TApplyingClient&) = delete;
    TApplyingClient& operator=(const TApplyingClient&) = delete;

    // Waits for the client to say that its apply went out; false when it ended instead.
    bool WaitSent() {
        std::string out;
        char buffer[64];
        ssize_t n;
        while (out.find("sent\n") == std::string::npos &&
               (n = ::read(child_.out, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out == "sent\n";
    }

    void Kill() {
        if (child_.pid <= 0) return;
        ::kill(child_.pid, SIGKILL);
        int status = 0;
        appserver_process_detail::WaitForExit(child_.pid, std::chrono::seconds(10), status);
        child_.pid = -1;
    }

  private:
    appserver_process_detail::TChild child_;
};

// Sends the apply in `requestFile` from a client process while the SQLite database at `dbPath`
// is locked, so that the server's apply waits; kills the client while it waits, then lets the
// server go on. False when the client ended before its apply went out.
inline bool KillClientDuringApply(const std::string& target, const std::string& requestFile,
                                  const std::string& dbPath) {
    using namespace std::chrono_literals;
    TSqliteWriteLock lock(dbPath);
    TApplyingClient client(target, requestFile);
    if (!client.WaitSent()) return false;
    std::this_thread::sleep_for(500ms);  // the server's apply now waits for the lock
    client.Kill();
    std::this_thread::sleep_for(500ms);  // the server's transport sees the connection end
    lock.Release();
    return true;
}

// Waits up to `limit` for the server's log to say `text`.
inline bool LogSays(const TAppServerProcess& server, const std::string& text,
                    std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (server.Stderr().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kestrow::testing
