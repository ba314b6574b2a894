/*
 * Cuts the port off a gRPC peer and hands out check turns round the addresses. Wait takes a
 * ticket, queues it under its address and blocks until Dispatch grants it. The returned TTurn
 * calls Release when it dies, which frees the turn and dispatches the next one.
 */
#include "appserver/login_queue.h"

#include <utility>

namespace kestrow::appserver {

std::string PeerAddress(std::string_view peer) {
    if (peer.rfind("ipv4:", 0) != 0 && peer.rfind("ipv6:", 0) != 0) return std::string(peer);
    const auto colon = peer.rfind(':');
    const auto bracket = peer.rfind(']');
    // A last colon at index 4 is the prefix's own ("ipv4:host"), and one before ']' lies inside an
    // IPv6 address, so neither marks a port.
    if (colon <= 4 || (bracket != std::string_view::npos && colon < bracket))
        return std::string(peer);
    return std::string(peer.substr(0, colon));
}

TLoginQueue::TLoginQueue(int concurrent, int perAddress)
    : perAddress_(perAddress), free_(concurrent) {}

TLoginQueue::TTurn::~TTurn() {
    if (queue_ != nullptr) queue_->Release(address_);
}

TLoginQueue::TTurn TLoginQueue::Wait(const std::string& address) {
    std::unique_lock lock(mutex_);
    TAddressQueue& queue = addresses_[address];
    if (queue.held >= perAddress_) {
        throw ELoginBusy("Too many logins from this address are waiting; try again later");
    }
    ++queue.held;
    const std::uint64_t ticket = nextTicket_++;
    // An address joins the round only when nothing of it was waiting, so it is in the round at
    // most once.
    if (queue.waiting.empty()) round_.push_back(address);
    queue.waiting.push_back(ticket);
    Dispatch();
    // Every grant wakes all waiters, and each one goes on only once its own ticket is among the
    // granted.
    granted_.wait(lock, [&] { return grantedTickets_.count(ticket) != 0; });
    grantedTickets_.erase(ticket);
    return TTurn(this, address);
}

void TLoginQueue::Dispatch() {
    bool any = false;
    while (free_ > 0 && !round_.empty()) {
        const std::string address = std::move(round_.front());
        round_.pop_front();
        TAddressQueue& queue = addresses_[address];
        grantedTickets_.insert(queue.waiting.front());
        queue.waiting.pop_front();
        --free_;
        any = true;
        if (!queue.waiting.empty()) round_.push_back(address);
    }
    if (any) granted_.notify_all();
}

void TLoginQueue::Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    ++free_;
    const auto found = addresses_.find(address);
    // Held counts waiting logins too, so an address is dropped only when the round no longer holds
    // it.
    if (found != addresses_.end() && --found->second.held == 0) addresses_.erase(found);
    Dispatch();
}

}  // namespace kestrow::appserver
