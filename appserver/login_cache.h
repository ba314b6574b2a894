// Logins verified a short while ago, so that a client that connects again and again with the same
// user and password is not made to wait for an argon2id check each time.
//
// An entry is a keyed hash (BLAKE2b under a random key made when the cache is made, so it means
// nothing outside this process) of the user name, the user's stored hash and the password, with
// the time it expires. The password itself is never kept. A login whose keyed hash is a live entry
// is known good; anything else takes the normal way (argon2id, and the delay when it fails).
#pragma once

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kestrow::appserver {

class TLoginCache {
  public:
    using Clock = std::chrono::steady_clock;

    // `lifetime` is how long a verified login is remembered; at most `capacity` are (the one
    // closest to expiring makes room for a new one).
    TLoginCache(Clock::duration lifetime, std::size_t capacity);
    ~TLoginCache();
    TLoginCache(const TLoginCache&) = delete;
    TLoginCache& operator=(const TLoginCache&) = delete;

    // Whether this user logged in with this password against this stored hash within the
    // lifetime.
    bool Recall(const std::string& user, const std::string& storedHash,
                const std::string& password);
    // Notes a login that argon2id has just verified.
    void Remember(const std::string& user, const std::string& storedHash,
                  const std::string& password);

    std::size_t Size();

  private:
    using TDigest = std::array<unsigned char, crypto_generichash_BYTES>;

    TDigest Digest(const std::string& user, const std::string& storedHash,
                   const std::string& password) const;
    void DropExpired(Clock::time_point now);

    Clock::duration lifetime_;
    std::size_t capacity_;
    std::array<unsigned char, crypto_generichash_KEYBYTES> key_{};
    std::mutex mutex_;
    std::map<TDigest, Clock::time_point> entries_;
};

}  // namespace kestrow::appserver
