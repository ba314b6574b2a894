#include "appserver/password.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "generate/errors.h"

namespace kestrow::appserver {
namespace {

// Moderate limits: a login costs a fraction of a second and 64 MiB, as libsodium's interactive
// level suggests for online use.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void InitSodium() {
    // sodium_init may be called any number of times and from any thread.
    if (sodium_init() < 0) throw EInvalidOp("The cryptography library could not be initialised");
}

// Whether the terminal takes keystrokes from standard input; echo is turned off while reading.
bool ReadQuietly(std::string& password) {
    termios saved{};
    // Returns false when standard input is no terminal, so that the caller reads a plain line
    // instead.
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::cerr << "Password: " << std::flush;
    // TCSAFLUSH also discards input typed before the prompt, so that input is not taken as the
    // password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
    if (!read) throw EInvalidOp("No password given");
    return true;
}

}  // namespace

std::string HashPassword(const std::string& password, TPasswordCost cost) {
    InitSodium();
    const bool minimal = cost == TPasswordCost::Minimal;
    char hash[crypto_pwhash_STRBYTES];
    // Minimal uses libsodium's lowest limits, which make the hash cheap to check.
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                              minimal ? crypto_pwhash_OPSLIMIT_MIN : kOpsLimit,
                              minimal ? crypto_pwhash_MEMLIMIT_MIN : kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw EInvalidOp("Out of memory while hashing the password");
    }
    return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    InitSodium();
    if (hash.rfind("$argon2id$", 0) != 0) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool IsPasswordHash(const std::string& hash) {
    // A NUL inside the text would cut the C string that libsodium reads, so such a text is
    // refused.
    InitSodium();
    // The limits asked about do not matter: -1 says the text does not decode as a hash.
    return hash.rfind("$argon2id$", 0) == 0 && hash.find('\0') == std::string::npos &&
           crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) != -1;
}

TPasswordChecker::TPasswordChecker(int concurrentChecks,
                                   std::chrono::steady_clock::duration rememberFor,
                                   std::size_t rememberedLogins, int queuePerAddress)
    : remembered_(rememberFor, rememberedLogins), queue_(concurrentChecks, queuePerAddress) {}

bool TPasswordChecker::Check(const std::string& user, const std::string* hash,
                             const std::string& password, const std::string* standIn,
                             const std::string& address) {
    // A remembered login skips both the queue and the argon2id work, so it is never refused as
    // busy.
    if (hash != nullptr && remembered_.Recall(user, *hash, password)) return true;
    if (hash == nullptr && standIn == nullptr) {
        // call_once makes the decoy only once, even when several unknown logins arrive together.
        std::call_once(decoyMade_, [this] { decoy_ = HashPassword("decoy"); });
        standIn = &decoy_;
    }
    bool verified = false;
    {
        // The turn is held only for the verification and is freed when the block ends, even if the
        // verification throws.
        const TLoginQueue::TTurn turn = queue_.Wait(address);
        verified = VerifyPassword(hash != nullptr ? *hash : *standIn, password);
        ++verifications_;
    }
    if (hash == nullptr || !verified) return false;
    remembered_.Remember(user, *hash, password);
    return true;
}

std::string ReadPasswordInput() {
    std::string password;
    if (!ReadQuietly(password) && !std::getline(std::cin, password)) {
        throw EInvalidOp("No password given on standard input");
    }
    // A carriage return left by a CRLF line is dropped before the emptiness check.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) throw EInvalidOp("An empty password is refused");
    return password;
}

}  // namespace kestrow::appserver
