/*
 * Builds the login callbacks (TLoginPrompt) that fill in the user name and password when a
 * database connection asks for them. ConsoleLogin's callback sets the user from the name it
 * captured. It then takes the password from KESTROW_PASSWORD, or else asks
 * ReadPasswordFromTerminal, which reads it from /dev/tty with echo off. AliasLogin picks the user
 * name first (the given one, else the alias's USER NAME), wraps ConsoleLogin's callback, and turns
 * its false result into an EDatabaseError.
 */
#include "login.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "generate/errors.h"
#include "sources/engine/aliases.h"
#include "sources/engine/session.h"

namespace kestrow::cli {

namespace {

// Reads a line from the controlling terminal with echo off; false when there is no terminal.
bool ReadPasswordFromTerminal(const std::string& prompt, std::string& password) {
    // The controlling terminal is opened directly, so the prompt and the password bypass standard
    // input and output even when a script is piped in.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return false;
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved{};
    // When the device is not a terminal, echo is left as it is and nothing is restored afterwards.
    const bool isTerminal = tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    password.clear();
    char c = 0;
    bool read = false;
    // Reads one byte at a time and stops at LF, at CR, or at end of file or a read error.
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r') {
        password.push_back(c);
        read = true;
    }
    // Enter alone still counts as a password: c is '\n', the password is empty and the result is
    // true. End of file before any byte leaves c at 0, so the result is false.
    read = read || c == '\n' || c == '\r';
    if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return read;
}

}  // namespace

TLoginPrompt ConsoleLogin(std::optional<std::string> userName) {
    return [userName](const std::string& databaseName, std::string& user, std::string& password) {
        // Without a captured name, `user` keeps the caller's value.
        if (userName) user = *userName;
        if (const char* fromEnvironment = std::getenv("KESTROW_PASSWORD")) {
            password = fromEnvironment;
            return true;
        }
        return ReadPasswordFromTerminal("Password for " + user + " on " + databaseName + ": ",
                                        password);
    };
}

TLoginPrompt AliasLogin(std::optional<std::string> userName, const TSession& session,
                        const std::string& alias) {
    // An explicit --user wins; the alias's USER NAME is used only when it is not empty.
    if (!userName) {
        if (const TAlias* found = session.FindAlias(alias)) {
            if (std::string named = found->Param("USER NAME"); !named.empty()) userName = named;
        }
    }
    return [ask = ConsoleLogin(userName)](const std::string& databaseName, std::string& user,
                                          std::string& password) {
        if (ask(databaseName, user, password)) return true;
        throw EDatabaseError("Cannot connect to database '" + databaseName +
                             "': no password for the login of " + user +
                             " (set KESTROW_PASSWORD or run on a terminal)");
    };
}

}  // namespace kestrow::cli
