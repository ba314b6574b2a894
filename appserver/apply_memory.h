// The outcomes of recent applies, by the name the client gave each apply. A client that lost the
// answer of an apply (its call ran out of time, the connection dropped) sends the same changes
// again under the same name, and gets the outcome remembered here instead of a second run.
//
// Names are kept per class and login (another user's names are never seen) and a repeat must
// carry the same provider and changes. A second arrival of a name whose apply still runs waits for
// it. Only applies that may have committed something are remembered; a failed or rolled-back one
// is forgotten, so that sending it again runs it. The memory is bounded: the oldest outcomes go
// first, and it lives as long as the server process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

class TApplyMemory {
  public:
    static constexpr std::size_t kDefaultCapacity = 1000;
    explicit TApplyMemory(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    class TTurn;

    // Who answers an apply named `name` (already scoped to the class and login), whose request
    // is summed up by `digest`. `clientGone` is asked while waiting for a running apply of the
    // same name. Throws EBadDelta when the name came before with another request.
    std::unique_ptr<TTurn> Begin(const std::string& name, const std::string& digest,
                                 const std::function<bool()>& clientGone);

    // How many outcomes are remembered now.
    std::size_t Size() const;

  private:
    struct TEntry {
        std::string digest;
        bool running = true;
        std::unique_ptr<remote::v1::ApplyUpdatesReply> outcome;
    };
    void Settle(const std::string& name, const remote::v1::ApplyUpdatesReply* outcome);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::string, TEntry> entries_;
    std::deque<std::string> order_;  // remembered names, oldest first
};

// One apply's turn: either the remembered outcome, or the right to run it. A turn that runs and
// is left without Remember (a failure, an exception) is forgotten.
class TApplyMemory::TTurn {
  public:
    TTurn(TApplyMemory* memory, std::string name, const remote::v1::ApplyUpdatesReply* outcome);
    ~TTurn();
    TTurn(const TTurn&) = delete;
    TTurn& operator=(const TTurn&) = delete;

    // The outcome of an earlier run with this name, or null when this turn runs the apply.
    const remote::v1::ApplyUpdatesReply* Remembered() const { return remembered_.get(); }
    // The run's outcome; remembered unless nothing of it was committed.
    void Remember(const remote::v1::ApplyUpdatesReply& reply);

  private:
    TApplyMemory* memory_;  // null once settled, or for a remembered turn
    std::string name_;
    std::unique_ptr<remote::v1::ApplyUpdatesReply> remembered_;
};

// The request's summary for Begin: its provider, object, limit and changes.
std::string ApplyDigest(const remote::v1::ApplyUpdates& request);

}  // namespace kestrow::appserver
