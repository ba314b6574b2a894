// Logins without a window: the user name from the command line, the password from the
// environment variable KESTROW_PASSWORD or typed on the terminal without echo.
#pragma once

#include <optional>
#include <string>

#include "sources/engine/database.h"

namespace kestrow::cli {

TLoginPrompt ConsoleLogin(std::optional<std::string> userName);

}  // namespace kestrow::cli
