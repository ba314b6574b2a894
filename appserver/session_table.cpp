/*
 * Tracks open sessions in a map by id plus a count per connection, all under one mutex that the
 * sweeper thread shares. Admit adds an entry and returns a TSession whose destructor closes it.
 * Busy and Idle mark the entry around each call, and the sweeper ends entries left idle too long.
 */
#include "appserver/session_table.h"

#include <algorithm>
#include <utility>

namespace kestrow::appserver {

TSessionTable::TSessionTable(const TServerLimits& limits)
    : TSessionTable(limits, std::chrono::seconds(limits.sessionIdleSeconds)) {}

// sweeper_ is declared last, so its thread starts only after every member it reads has been built.
TSessionTable::TSessionTable(const TServerLimits& limits, Clock::duration idleLimit)
    : limits_(limits), idleLimit_(idleLimit), sweeper_([this] { Sweep(); }) {}

// stopping_ is set under the lock so the waiting sweeper cannot miss it, and the join happens
// before the maps are destroyed.
TSessionTable::~TSessionTable() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    sweeper_.join();
}

TSessionTable::TSession TSessionTable::Admit(const std::string& connection,
                                             std::function<void()> end) {
    std::lock_guard lock(mutex_);
    // The total is checked first. With maxSessionsPerConnection 2, a third Admit from one peer
    // throws while its first two stay open.
    if (static_cast<int>(sessions_.size()) >= limits_.maxSessions) {
        throw ESessionRefused("The server has " + std::to_string(limits_.maxSessions) +
                              " sessions open, as many as it takes; try again later");
    }
    int& onConnection = perConnection_[connection];
    if (onConnection >= limits_.maxSessionsPerConnection) {
        throw ESessionRefused("This connection has " +
                              std::to_string(limits_.maxSessionsPerConnection) +
                              " sessions open, as many as the server takes on one connection");
    }
    ++onConnection;
    const std::uint64_t id = nextId_++;
    sessions_.emplace(id, TEntry{connection, std::move(end), Clock::now()});
    return TSession(this, id);
}

int TSessionTable::Open() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(sessions_.size());
}

void TSessionTable::Close(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(id);
    // An unknown id is ignored. A count that reaches zero is erased, so perConnection_ lists only
    // peers with open sessions.
    if (found == sessions_.end()) return;
    const auto connection = perConnection_.find(found->second.connection);
    if (connection != perConnection_.end() && --connection->second <= 0)
        perConnection_.erase(connection);
    sessions_.erase(found);
}

// Interval example: a 60 s limit gives 15 s, which is clamped to 5 s; a 100 ms limit gives 25 ms,
// which is raised to 50 ms.
void TSessionTable::Sweep() {
    // Often enough that a session ends within a quarter of the limit after it.
    const Clock::duration interval =
        std::clamp<Clock::duration>(idleLimit_ / 4, std::chrono::milliseconds(50),
                                    std::chrono::seconds(5));
    std::unique_lock lock(mutex_);
    // The predicate makes wait_for return true only once stopping_ is set. Each timeout runs one
    // sweep, with every end() called while the lock is held.
    while (!stop_.wait_for(lock, interval, [this] { return stopping_; })) {
        const Clock::time_point now = Clock::now();
        for (auto& [id, entry] : sessions_) {
            // A busy session is never ended however old it is, and endedIdle limits end() to one
            // call per session.
            if (entry.busy || entry.endedIdle || now - entry.last < idleLimit_) continue;
            entry.endedIdle = true;
            entry.end();
        }
    }
}

TSessionTable::TSession::~TSession() {
    // A moved-from session has a null table_ and closes nothing.
    if (table_ != nullptr) table_->Close(id_);
}

void TSessionTable::TSession::Busy() {
    std::lock_guard lock(table_->mutex_);
    table_->sessions_.at(id_).busy = true;
}

void TSessionTable::TSession::Idle() {
    std::lock_guard lock(table_->mutex_);
    TEntry& entry = table_->sessions_.at(id_);
    entry.busy = false;
    entry.last = Clock::now();
}

bool TSessionTable::TSession::EndedIdle() const {
    std::lock_guard lock(table_->mutex_);
    return table_->sessions_.at(id_).endedIdle;
}

}  // namespace kestrow::appserver
