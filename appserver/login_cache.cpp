/*
 * Keeps keyed BLAKE2b digests of verified (user, stored hash, password) triples in a map from
 * digest to expiry, under one mutex. The key is drawn in the constructor and wiped in the
 * destructor. Recall counts an entry only while its expiry lies after now. Remember inserts or
 * refreshes an entry, making room when full. Digests and hash state are wiped after use.
 */
#include "appserver/login_cache.h"

#include <algorithm>
#include <cstdint>

#include "generate/errors.h"

namespace kestrow::appserver {
namespace {

// Feeds a text with its length in front, so that no two (user, hash, password) triples run
// together into the same bytes.
void AddField(crypto_generichash_state& state, const std::string& text) {
    // The length goes in as 8 bytes, lowest first: "ab" gives 02 00 00 00 00 00 00 00, then the
    // bytes a and b.
    const std::uint64_t size = text.size();
    unsigned char length[sizeof size];
    for (std::size_t i = 0; i < sizeof size; ++i)
        length[i] = static_cast<unsigned char>(size >> (8 * i));
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
}

}  // namespace

TLoginCache::TLoginCache(Clock::duration lifetime, std::size_t capacity)
    : lifetime_(lifetime), capacity_(capacity) {
    if (sodium_init() < 0) throw EInvalidOp("The cryptography library could not be initialised");
    crypto_generichash_keygen(key_.data());
}

TLoginCache::~TLoginCache() {
    sodium_memzero(key_.data(), key_.size());
}

TLoginCache::TDigest TLoginCache::Digest(const std::string& user, const std::string& storedHash,
                                         const std::string& password) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, key_.data(), key_.size(), crypto_generichash_BYTES);
    AddField(state, user);
    AddField(state, storedHash);
    AddField(state, password);
    TDigest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    sodium_memzero(&state, sizeof state);
    return digest;
}

void TLoginCache::DropExpired(Clock::time_point now) {
    // Expired means an expiry at or before now, the same boundary at which Recall treats an entry
    // as dead.
    std::erase_if(entries_, [now](const auto& entry) { return entry.second <= now; });
}

bool TLoginCache::Recall(const std::string& user, const std::string& storedHash,
                         const std::string& password) {
    TDigest digest = Digest(user, storedHash, password);
    const auto now = Clock::now();
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(digest);
        if (found != entries_.end()) {
            live = found->second > now;
            // A stale entry is removed as soon as it is looked up, so it no longer takes room from
            // the capacity.
            if (!live) entries_.erase(found);
        }
    }
    sodium_memzero(digest.data(), digest.size());
    return live;
}

void TLoginCache::Remember(const std::string& user, const std::string& storedHash,
                           const std::string& password) {
    // A capacity of zero turns remembering off, and Recall then never finds anything.
    if (capacity_ == 0) return;
    TDigest digest = Digest(user, storedHash, password);
    const auto now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        // Room is made only for a new digest, since a known one just gets a new expiry below.
        // Expired entries go first, and then, if the map is still full, the one expiring soonest.
        // With capacity 2 and expiries at now+5s and now+9s, the now+5s entry makes way.
        if (entries_.size() >= capacity_ && entries_.count(digest) == 0) {
            DropExpired(now);
            if (entries_.size() >= capacity_) {
                entries_.erase(std::min_element(
                    entries_.begin(), entries_.end(),
                    [](const auto& a, const auto& b) { return a.second < b.second; }));
            }
        }
        entries_[digest] = now + lifetime_;
    }
    sodium_memzero(digest.data(), digest.size());
}

std::size_t TLoginCache::Size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace kestrow::appserver
