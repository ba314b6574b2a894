// Turns for password checks, fair between the addresses logins come from. A check takes tens of
// megabytes for a moment, so only a few run at once; the turns go round the addresses that have
// logins waiting, one each, so that a flood of logins from one address delays the others by at most
// one check per round. Each address has a bounded queue: a login beyond it is not queued but
// refused (ELoginBusy), and the flood cannot pile up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "generate/errors.h"

namespace kestrow::appserver {

// Too many logins of the address are waiting for their check.
class ELoginBusy : public Exception {
  public:
    using Exception::Exception;
};

// The address part of a gRPC peer ("ipv4:127.0.0.1:5555" -> "ipv4:127.0.0.1", "ipv6:[::1]:5" ->
// "ipv6:[::1]"); a peer without a port (a local socket) is its own address.
std::string PeerAddress(std::string_view peer);

class TLoginQueue {
  public:
    // `concurrent` checks at once; at most `perAddress` logins of one address waiting or checked.
    TLoginQueue(int concurrent, int perAddress);
    TLoginQueue(const TLoginQueue&) = delete;
    TLoginQueue& operator=(const TLoginQueue&) = delete;

    // A turn to check, held until it goes out of scope.
    class TTurn {
      public:
        TTurn(TTurn&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)),
                                        address_(std::move(other.address_)) {}
        TTurn& operator=(TTurn&&) = delete;
        ~TTurn();

      private:
        friend class TLoginQueue;
        TTurn(TLoginQueue* queue, std::string address)
            : queue_(queue), address_(std::move(address)) {}
        TLoginQueue* queue_;
        std::string address_;
    };

    // Waits for a turn of `address`; throws ELoginBusy when its queue is full.
    TTurn Wait(const std::string& address);

  private:
    struct TAddressQueue {
        std::deque<std::uint64_t> waiting;
        int held = 0;  // waiting and checking
    };

    void Release(const std::string& address);
    // Hands free turns round the addresses; under the lock.
    void Dispatch();

    const int perAddress_;
    std::mutex mutex_;
    std::condition_variable granted_;
    int free_;
    std::uint64_t nextTicket_ = 0;
    std::map<std::string, TAddressQueue> addresses_;
    std::deque<std::string> round_;  // addresses with logins waiting, in the order of their turn
    std::set<std::uint64_t> grantedTickets_;
};

}  // namespace kestrow::appserver
