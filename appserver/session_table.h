// The sessions the server has open: a new one is admitted only within the limits in all and per
// connection, and a session that has sent nothing for the idle limit is ended (cancelled, so that
// its thread is free again). A sweeper thread of its own looks for idle sessions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "appserver/server_limits.h"
#include "generate/errors.h"

namespace kestrow::appserver {

// A session beyond the limits; the message says which one and is the client's answer.
class ESessionRefused : public Exception {
  public:
    using Exception::Exception;
};

class TSessionTable {
  public:
    using Clock = std::chrono::steady_clock;

    // `idleLimit` overrides the limits' idle seconds (for tests of the table itself).
    explicit TSessionTable(const TServerLimits& limits);
    TSessionTable(const TServerLimits& limits, Clock::duration idleLimit);
    ~TSessionTable();
    TSessionTable(const TSessionTable&) = delete;
    TSessionTable& operator=(const TSessionTable&) = delete;

    // An admitted session, counted until it goes out of scope.
    class TSession {
      public:
        TSession(TSession&& other) noexcept
            : table_(std::exchange(other.table_, nullptr)), id_(other.id_) {}
        TSession& operator=(TSession&&) = delete;
        ~TSession();

        // A call is being answered: the session is not idle however long that takes.
        void Busy();
        // The call is answered; the idle time counts from now.
        void Idle();
        // Whether the session was ended for being idle.
        bool EndedIdle() const;

      private:
        friend class TSessionTable;
        TSession(TSessionTable* table, std::uint64_t id) : table_(table), id_(id) {}
        TSessionTable* table_;
        std::uint64_t id_;
    };

    // Admits a session of `connection` (the peer as gRPC names it, port included); `end` cancels
    // it. Throws ESessionRefused beyond the limits.
    TSession Admit(const std::string& connection, std::function<void()> end);

    int Open();

  private:
    struct TEntry {
        std::string connection;
        std::function<void()> end;
        Clock::time_point last;
        bool busy = false;
        bool endedIdle = false;
    };

    void Close(std::uint64_t id);
    void Sweep();

    const TServerLimits limits_;
    const Clock::duration idleLimit_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, TEntry> sessions_;
    std::map<std::string, int> perConnection_;
    std::thread sweeper_;
};

}  // namespace kestrow::appserver
