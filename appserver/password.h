// Password hashes of the server's users: argon2id as libsodium writes and checks them.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "appserver/login_cache.h"
#include "appserver/login_queue.h"

namespace kestrow::appserver {

// How much work a hash takes to check. Interactive is libsodium's level for online logins, used for
// every hash the program makes for users; Minimal is for tests that log in many times.
enum class TPasswordCost { Interactive, Minimal };

// The argon2id hash of a password, in the "$argon2id$v=19$m=...,t=...,p=...$salt$hash" form.
std::string HashPassword(const std::string& password,
                         TPasswordCost cost = TPasswordCost::Interactive);

// Whether the password matches the hash. A hash that is not argon2id never matches.
bool VerifyPassword(const std::string& hash, const std::string& password);

// Whether the text is a whole argon2id hash (its parameters, salt and hash all readable), one
// that a password can match.
bool IsPasswordHash(const std::string& hash);

// Checks logins against the configured hashes. At most a few checks run at once (each takes tens
// of megabytes for a moment), their turns shared fairly between the addresses the logins come
// from (TLoginQueue). An unknown user name costs the same work as a wrong password, so
// that the answer's timing does not tell which was wrong: the password is checked against another
// user's hash (same cost) and the answer is no.
//
// A login verified within the last `rememberFor` is known good without a new argon2id check (see
// TLoginCache); a login that is not takes the whole way.
class TPasswordChecker {
  public:
    static constexpr std::chrono::minutes kRememberFor{10};
    static constexpr std::size_t kRememberedLogins = 1000;
    static constexpr int kQueuePerAddress = 4;

    explicit TPasswordChecker(int concurrentChecks = 2,
                              std::chrono::steady_clock::duration rememberFor = kRememberFor,
                              std::size_t rememberedLogins = kRememberedLogins,
                              int queuePerAddress = kQueuePerAddress);
    TPasswordChecker(const TPasswordChecker&) = delete;
    TPasswordChecker& operator=(const TPasswordChecker&) = delete;

    // `hash` is the stored hash of `user`, null for an unknown user; `standIn` is then checked
    // instead, or, when it is null too, a decoy made on first use. `address` is where the login
    // comes from (PeerAddress); throws ELoginBusy when too many of its logins wait already.
    bool Check(const std::string& user, const std::string* hash, const std::string& password,
               const std::string* standIn = nullptr, const std::string& address = {});

    // How many argon2id checks have been made, for the tests.
    long Verifications() const { return verifications_; }

  private:
    TLoginCache remembered_;
    std::atomic<long> verifications_{0};
    std::once_flag decoyMade_;
    std::string decoy_;
    TLoginQueue queue_;
};

// Reads a password: from the terminal without echo when standard input is one, otherwise one line
// of standard input. Throws when nothing could be read.
std::string ReadPasswordInput();

}  // namespace kestrow::appserver
