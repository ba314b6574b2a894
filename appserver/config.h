// The configuration of kestrow-appserver: an INI file whose sections name the server, a class, a
// provider of a class or a user of a class.
//
//   [server]
//   ALIASES=/path/to/aliases.conf
//
//   [class Kestrow.Orders]
//   CLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10
//   KIND=appserver
//   LOGIN=required
//
//   [provider Kestrow.Orders/Customers]
//   ALIAS=DEMO
//   TABLE=CUSTOMERS
//   KEY=id
//
//   [user Kestrow.Orders/alice]
//   PASSWORD=$argon2id$v=19$m=65536,t=2,p=1$...
//
// Keys are upper case words (compared without regard to case); values run to the end of the line
// with surrounding blanks removed; lines starting with ';' or '#' are comments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "appserver/server_limits.h"
#include "generate/errors.h"

namespace kestrow::appserver {

// A configuration that cannot be used; the message names the file and, where there is one, the
// line.
class EConfigError : public Exception {
  public:
    using Exception::Exception;
};

// What the server object of a class offers.
enum class TClassKind {
    Appserver,  // IAppServer
    Provider,   // an older server: "GetProviderNames", "GetProvider" and IProvider objects
    Dispatch,   // late-bound members only
};

enum class TLoginMode {
    Required,  // every call but "Login" fails until a login succeeded
    None,      // no login needed; "Login" still checks the user and password
    Absent,    // the class has no "Login" member
};

// How the provider names are answered (some servers answer with null or a single value).
enum class TNamesReply { Array, Null, Single };

enum class TUpdateMode { Key, Changed, All };

struct TProviderConfig {
    std::string name;
    std::string alias;
    std::string table;                   // a table provider, or
    std::string sql;                     // a statement provider
    std::vector<std::string> keyFields;  // KEY, fields separated by ';'
    // How a change finds its row: by default by every value it was read with, so that a change
    // another user made meanwhile is never overwritten unseen.
    TUpdateMode updateMode = TUpdateMode::All;
    bool readOnly = false;
    int line = 0;  // where its section starts
};

struct TUserConfig {
    std::string name;
    std::string passwordHash;  // argon2id, as libsodium writes it
};

struct TClassConfig {
    std::string progId;
    std::string classId;  // a UUID in lower case
    TClassKind kind = TClassKind::Appserver;
    TLoginMode login = TLoginMode::Required;
    TNamesReply namesReply = TNamesReply::Array;
    std::filesystem::path caFile;            // for the registration; may be empty
    std::vector<TProviderConfig> providers;  // in file order
    std::vector<TUserConfig> users;

    const TProviderConfig* FindProvider(const std::string& name) const;
    const TUserConfig* FindUser(const std::string& name) const;
};

struct TServerConfig {
    std::filesystem::path file;     // the configuration file, absolute
    std::filesystem::path aliases;  // empty: the user's alias file
    int loginDelayMs = 1000;
    int idleSeconds = 30;
    TServerLimits limits;
    std::vector<TClassConfig> classes;  // in file order

    // The class with this identifier (case ignored) or, when the identifier is empty, ProgID.
    const TClassConfig* FindClass(const std::string& classId, const std::string& progId) const;
};

// The largest configuration file read: more is no configuration (a device, a wrong file).
inline constexpr std::size_t kMaxConfigBytes = 16 * 1024 * 1024;

// Reads and checks a configuration file; throws EConfigError naming the file and the line, or
// saying that it is a folder or larger than kMaxConfigBytes.
TServerConfig LoadServerConfig(const std::filesystem::path& file);

// Parses configuration text; `file` only names it in messages and anchors relative paths.
TServerConfig ParseServerConfig(const std::string& text, const std::filesystem::path& file);

// Whether text is a UUID in its usual form (8-4-4-4-12 hexadecimal digits).
bool IsUuid(const std::string& text);

}  // namespace kestrow::appserver
