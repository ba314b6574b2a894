// The server's log on standard error: sessions, logins and failures, one line each. Passwords are
// never handed to it; a client's texts go in through LoggedText (log_text.h), and every entry is
// cut at kLoggedEntryBytes with its control bytes escaped.
#pragma once

#include <mutex>
#include <string>

namespace kestrow::appserver {

class TServerLog {
  public:
    // Writes "<UTC time> kestrow-appserver: <text>" as one line.
    void Write(const std::string& text);

  private:
    std::mutex mutex_;
};

}  // namespace kestrow::appserver
