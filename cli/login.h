// Logins without a window: the user name from the command line, the password from the
// environment variable KESTROW_PASSWORD or typed on the terminal without echo.
#pragma once

#include <optional>
#include <string>

#include "sources/engine/database.h"

namespace kestrow::cli {

TLoginPrompt ConsoleLogin(std::optional<std::string> userName);

// The login of an alias: the user named by `userName` (--user), else by the alias's USER NAME;
// the password as ConsoleLogin reads it. A login that gets no password fails saying how to give
// one, instead of only that the database cannot be reached.
TLoginPrompt AliasLogin(std::optional<std::string> userName, const TSession& session,
                        const std::string& alias);

}  // namespace kestrow::cli
