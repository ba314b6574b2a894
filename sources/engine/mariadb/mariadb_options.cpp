/*
 * Turns a MariaDB alias into a Connector/C handle that is ready to connect. The constructor
 * rejects any setting holding a NUL byte, reads the server, socket, database and port, and sets a
 * 10-second connect timeout. It then maps each lower-case key through kOptions to one
 * mysql_optionsv call, converted by the option's kind. Connect opens the connection and hands the
 * handle over. The destructor closes the handle only if Connect never succeeded.
 */
#include "sources/engine/mariadb/mariadb_options.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <system_error>

#include "generate/errors.h"
#include "sources/engine/mariadb/mariadb_error.h"

namespace kestrow {

namespace {

// How a value becomes the option's argument: Text is passed as is, Number as a whole number, Truth
// as 1 or 0, Flag as an argument-less switch, and SslMode as MySQL's clients spell it.
enum class TKind { Text, Number, Truth, Flag, SslMode };

struct TOption {
    const char* key;
    mysql_option option;
    TKind kind;
};

// Every lower-case alias key the constructor accepts, with the library option it sets; a key not
// listed here throws.
constexpr TOption kOptions[] = {
    {"ssl-mode", MYSQL_OPT_SSL_ENFORCE, TKind::SslMode},
    {"ssl-ca", MYSQL_OPT_SSL_CA, TKind::Text},
    {"ssl-capath", MYSQL_OPT_SSL_CAPATH, TKind::Text},
    {"ssl-cert", MYSQL_OPT_SSL_CERT, TKind::Text},
    {"ssl-key", MYSQL_OPT_SSL_KEY, TKind::Text},
    {"ssl-cipher", MYSQL_OPT_SSL_CIPHER, TKind::Text},
    {"ssl-crl", MYSQL_OPT_SSL_CRL, TKind::Text},
    {"ssl-crlpath", MYSQL_OPT_SSL_CRLPATH, TKind::Text},
    {"ssl-verify-server-cert", MYSQL_OPT_SSL_VERIFY_SERVER_CERT, TKind::Truth},
    {"tls-version", MARIADB_OPT_TLS_VERSION, TKind::Text},
    {"connect-timeout", MYSQL_OPT_CONNECT_TIMEOUT, TKind::Number},
    {"read-timeout", MYSQL_OPT_READ_TIMEOUT, TKind::Number},
    {"write-timeout", MYSQL_OPT_WRITE_TIMEOUT, TKind::Number},
    {"compress", MYSQL_OPT_COMPRESS, TKind::Flag},
    {"default-auth", MYSQL_DEFAULT_AUTH, TKind::Text},
    {"plugin-dir", MYSQL_PLUGIN_DIR, TKind::Text},
    {"init-command", MYSQL_INIT_COMMAND, TKind::Text},
    {"max-allowed-packet", MYSQL_OPT_MAX_ALLOWED_PACKET, TKind::Number},
};

// True only for a non-empty key with no upper-case letter, so named settings such as "SERVER NAME"
// are skipped by the option loop.
bool LowerCase(const std::string& key) {
    bool lower = !key.empty();
    for (const char c : key) lower = lower && !std::isupper(static_cast<unsigned char>(c));
    return lower;
}

[[noreturn]] void BadValue(const std::string& key, const char* takes) {
    throw EDatabaseError("The connection setting '" + key + "' takes " + takes);
}

// The whole text must be digits that fit an unsigned long: "30" gives 30, while "", "30s", "-1" or
// an overflowing value throw.
unsigned long Number(const std::string& key, const std::string& value) {
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || value.empty())
        BadValue(key, "a whole number");
    return number;
}

// Only all-lower or all-upper spellings match, so "On" or "yes" throws.
bool Truth(const std::string& key, const std::string& value) {
    if (value == "1" || value == "ON" || value == "on" || value == "TRUE" || value == "true")
        return true;
    if (value == "0" || value == "OFF" || value == "off" || value == "FALSE" || value == "false")
        return false;
    BadValue(key, "1 or 0");
}

}  // namespace

TMariaDbOptions::TMariaDbOptions(const TAlias& alias) : conn_(mysql_init(nullptr)) {
    // From here on, every throw must close the handle, so the catch below closes it and rethrows.
    if (conn_ == nullptr) throw EDatabaseError("Out of memory connecting to the server");
    try {
        for (const auto& [key, value] : alias.params) {
            // The library reads each setting up to its first NUL byte: a cut one would connect
            // elsewhere. (The value itself is not shown: it may be a secret.)
            if (value.find('\0') != std::string::npos)
                throw EDatabaseError("The connection setting '" + key + "' holds a NUL byte");
        }
        host_ = alias.Param("SERVER NAME");
        socket_ = alias.Param("SOCKET");
        database_ = alias.Param("DATABASE NAME");
        // An empty PORT leaves 0, which lets the library use its default port; "3307" gives 3307
        // and "70000" throws.
        if (const std::string port = alias.Param("PORT"); !port.empty()) {
            const unsigned long number = Number("PORT", port);
            if (number > 65535) BadValue("PORT", "a port number");
            port_ = static_cast<unsigned>(number);
        }
        // This is set before the loop, so a connect-timeout key later overrides it.
        unsigned int timeout = 10;
        mysql_optionsv(conn_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        for (const auto& [key, value] : alias.params) {
            // Keys with an upper-case letter are skipped; every other key must appear in kOptions.
            if (!LowerCase(key)) continue;
            const TOption* found = nullptr;
            for (const TOption& option : kOptions) {
                if (key == option.key) found = &option;
            }
            if (found == nullptr) {
                throw EDatabaseError("Unknown connection setting '" + key +
                                     "' for a MariaDB alias");
            }
            int failed = 0;
            switch (found->kind) {
                case TKind::Text:
                    failed = mysql_optionsv(conn_, found->option, value.c_str());
                    break;
                case TKind::Number:
                    // The library reads the number through a pointer, so the variable's type must
                    // match: unsigned long for max-allowed-packet, unsigned int for the timeouts.
                    if (found->option == MYSQL_OPT_MAX_ALLOWED_PACKET) {
                        unsigned long number = Number(key, value);
                        failed = mysql_optionsv(conn_, found->option, &number);
                    } else {
                        auto number = static_cast<unsigned int>(Number(key, value));
                        failed = mysql_optionsv(conn_, found->option, &number);
                    }
                    break;
                case TKind::Truth: {
                    my_bool truth = Truth(key, value) ? 1 : 0;
                    failed = mysql_optionsv(conn_, found->option, &truth);
                    break;
                }
                // An empty value counts as on; a false value sets nothing.
                case TKind::Flag:
                    if (Truth(key, value.empty() ? "1" : value))
                        failed = mysql_optionsv(conn_, found->option, nullptr);
                    break;
                case TKind::SslMode: {
                    // As MySQL's clients spell it: DISABLED and PREFERRED ask for nothing,
                    // REQUIRED for TLS, VERIFY_CA and VERIFY_IDENTITY also for the server's
                    // certificate.
                    std::string mode;
                    for (const char c : value)
                        mode.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
                    if (mode == "DISABLED" || mode == "PREFERRED") break;
                    if (mode != "REQUIRED" && mode != "VERIFY_CA" && mode != "VERIFY_IDENTITY")
                        BadValue(key, "DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY");
                    // REQUIRED only sets MYSQL_OPT_SSL_ENFORCE, while VERIFY_CA and
                    // VERIFY_IDENTITY also turn on server-certificate verification, so those two
                    // behave alike here; "required" in lower case is accepted because the mode was
                    // upper-cased.
                    my_bool on = 1;
                    failed = mysql_optionsv(conn_, MYSQL_OPT_SSL_ENFORCE, &on);
                    if (failed == 0 && mode != "REQUIRED")
                        failed = mysql_optionsv(conn_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
                    break;
                }
            }
            if (failed != 0) {
                throw EDatabaseError("The connection setting '" + key +
                                     "' is not taken by this client library");
            }
        }
        // utf8mb4 is asked for on every handle; no key in kOptions sets the character set.
        mysql_optionsv(conn_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    } catch (...) {
        mysql_close(conn_);
        throw;
    }
}

TMariaDbOptions::~TMariaDbOptions() {
    if (conn_ != nullptr) mysql_close(conn_);
}

MYSQL* TMariaDbOptions::Connect(const std::string& user, const std::string& password) {
    if (user.find('\0') != std::string::npos || password.find('\0') != std::string::npos)
        throw EDatabaseError("The login holds a NUL byte");
    // Without a password from the login, the user's option file may hold one.
    if (password.empty()) mysql_optionsv(conn_, MYSQL_READ_DEFAULT_GROUP, "client");
    // An empty host, user, password, database or socket goes as null, so the library falls back to
    // its default for it.
    const auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
    // CLIENT_FOUND_ROWS makes an UPDATE report the rows it matched rather than the rows it
    // changed, and CLIENT_MULTI_RESULTS lets a statement return several result sets.
    if (mysql_real_connect(conn_, text(host_), text(user), text(password), text(database_), port_,
                           text(socket_), CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS) == nullptr) {
        throw MariaDbError(conn_);
    }
    // Ownership passes to the caller; the null left behind keeps the destructor from closing the
    // handle.
    return std::exchange(conn_, nullptr);
}

}  // namespace kestrow
