/*
 * Remembers apply outcomes by name, so that a request sent again under the same name and with the
 * same digest gets the first reply rather than a second apply. Begin looks the name up under the
 * mutex. A new name yields a TTurn that owns the run. A repeat either waits for the run in
 * progress or gets a TTurn holding a copy of the remembered reply, and a different digest is
 * refused. The owning TTurn either settles the entry with its reply through Remember or drops it
 * when destroyed. Only finished replies count toward the capacity, with the oldest dropped first.
 */
#include "appserver/apply_memory.h"

#include <sodium.h>

#include <chrono>

#include "appserver/apply_updates.h"

namespace kestrow::appserver {

namespace {
// How often a wait for a running apply of the same name looks whether its client is gone.
constexpr std::chrono::milliseconds kWaitStep{100};
}  // namespace

std::unique_ptr<TApplyMemory::TTurn> TApplyMemory::Begin(const std::string& name,
                                                         const std::string& digest,
                                                         const std::function<bool()>& clientGone) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto found = entries_.find(name);
        if (found == entries_.end()) {
            // The new entry is marked running with no outcome. The turn returned points back at
            // this memory, so its Remember or destructor will settle the entry.
            entries_.emplace(name, TEntry{digest, true, nullptr});
            return std::make_unique<TTurn>(this, name, nullptr);
        }
        // The same name with a different digest carries other changes, so it cannot be treated as
        // a repeat.
        if (found->second.digest != digest) {
            throw EBadDelta("The apply was sent before with other changes under the same name");
        }
        if (!found->second.running) {
            // For a finished run the turn gets no memory, so its Remember and destructor do
            // nothing. It holds a copy of the reply made while the lock is still held.
            return std::make_unique<TTurn>(nullptr, name, found->second.outcome.get());
        }
        if (clientGone()) throw EClientGone("The client left while its apply was still running");
        // Each wait lasts at most kWaitStep before the loop looks again, so a departed client is
        // noticed within about 100 ms even without a notification. If the running entry was
        // dropped meanwhile, this caller claims the name itself.
        settled_.wait_for(lock, kWaitStep);
    }
}

std::size_t TApplyMemory::Size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void TApplyMemory::Settle(const std::string& name, const remote::v1::ApplyUpdatesReply* outcome) {
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(name);
        if (found == entries_.end()) return;
        if (outcome == nullptr) {
            // Dropping the entry lets a waiting or later caller with the same name run it afresh.
            entries_.erase(found);
        } else {
            found->second.running = false;
            found->second.outcome = std::make_unique<remote::v1::ApplyUpdatesReply>(*outcome);
            order_.push_back(name);
            // With a capacity of 2 and finished names a, b and c, settling c drops a.
            while (order_.size() > capacity_) {
                entries_.erase(order_.front());
                order_.pop_front();
            }
        }
    }
    // Every waiter is notified after the lock is released, so each one in Begin looks at the entry
    // again at once.
    settled_.notify_all();
}

TApplyMemory::TTurn::TTurn(TApplyMemory* memory, std::string name,
                           const remote::v1::ApplyUpdatesReply* outcome)
    : memory_(memory), name_(std::move(name)) {
    if (outcome != nullptr)
        remembered_ = std::make_unique<remote::v1::ApplyUpdatesReply>(*outcome);
}

TApplyMemory::TTurn::~TTurn() {
    // A turn that still owns its entry when destroyed removes it, so waiters stop waiting and the
    // name can run again.
    if (memory_ != nullptr) memory_->Settle(name_, nullptr);
}

void TApplyMemory::TTurn::Remember(const remote::v1::ApplyUpdatesReply& reply) {
    if (memory_ == nullptr) return;
    // Nothing committed: running it again is safe, and may now succeed.
    memory_->Settle(name_, reply.rolled_back() ? nullptr : &reply);
    // Cleared so that the destructor does not settle the entry a second time.
    memory_ = nullptr;
}

std::string ApplyDigest(const remote::v1::ApplyUpdates& request) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    const auto add = [&state](const std::string& bytes) {
        // Each part is preceded by its length and a colon, so different splits of the same bytes
        // hash differently: the parts "ab" and "c" give "2:ab1:c", while "a" and "bc" give
        // "1:a2:bc".
        const std::string length = std::to_string(bytes.size()) + ":";
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(length.data()),
                                  length.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
    };
    add(request.provider());
    add(std::to_string(request.object()));
    add(std::to_string(request.max_errors()));
    add(request.delta().SerializeAsString());
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash_final(&state, digest, sizeof digest);
    // These are the raw digest bytes, crypto_generichash_BYTES long, not hex text; Begin only
    // compares them for equality.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace kestrow::appserver
