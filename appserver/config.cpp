/*
 * Parses the server's configuration text into a TServerConfig. TConfigReader first splits the text
 * into sections of KEY=VALUE entries, checking only the syntax: known section types, names and no
 * key given twice in one section. Build then reads their meaning in passes: the single [server]
 * section, every [class], then providers and users, each attached to the class its PROGID/NAME
 * section name gives. Every error throws EConfigError prefixed with the file and the line.
 * LoadServerConfig reads the file with a size bound, and ParseServerConfig refuses a configuration
 * with no class.
 */
#include "appserver/config.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "appserver/password.h"
#include "appserver/text_util.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {
namespace {

namespace fs = std::filesystem;

// One KEY=VALUE line of a section.
struct TEntry {
    // Upper-cased on reading, so keys match in any case; the value keeps its case and loses only
    // surrounding blanks.
    std::string key;  // upper case
    std::string value;
    int line = 0;
};

// One section as read, before its meaning is checked.
struct TSection {
    std::string type;  // "server", "class", "provider", "user"
    std::string name;  // what follows the type word
    int line = 0;
    std::vector<TEntry> entries;
};

class TConfigReader {
  public:
    TConfigReader(const std::string& text, const fs::path& file) : file_(file) { Split(text); }

    TServerConfig Build() {
        TServerConfig config;
        config.file = file_;
        bool serverSeen = false;
        // The server's CA file; the server pass runs first so that every class, wherever its
        // section stands, can take it as its default.
        std::filesystem::path serverCaFile;
        for (const TSection& section : sections_) {
            if (section.type != "server") continue;
            if (serverSeen) Fail(section.line, "a second [server] section");
            serverSeen = true;
            ReadServer(section, config, serverCaFile);
        }
        for (const TSection& section : sections_) {
            if (section.type == "class") ReadClass(section, config, serverCaFile);
        }
        // Providers and users after every class, so that their sections may come in any order.
        for (const TSection& section : sections_) {
            if (section.type == "provider") ReadProvider(section, config);
            if (section.type == "user") ReadUser(section, config);
        }
        return config;
    }

  private:
    // Marked noreturn so that callers can use it as the last statement of a function that must
    // return a value, as ReadChoice and SplitMemberName do.
    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw EConfigError(file_.string() + ":" + std::to_string(line) + ": " + message);
    }

    void Split(const std::string& text) {
        int line = 0;
        // Lines are counted from 1, so error messages give the line as an editor shows it.
        for (std::string_view rest = text; !rest.empty();) {
            const std::string_view raw = TakeLine(rest);
            ++line;
            // Whatever reads the value would stop at the NUL: a path would name another file.
            if (raw.find('\0') != std::string_view::npos) Fail(line, "NUL byte in the line");
            const std::string_view content = TrimBlanks(raw);
            // A comment marker counts only at the start of a line; after a key it is part of the
            // value, as the semicolons of KEY=id;line are.
            if (content.empty() || content.front() == ';' || content.front() == '#') continue;
            if (content.front() == '[') {
                StartSection(content, line);
                continue;
            }
            // The key ends at the first '=', so a value may hold more: SQL=select * from t where
            // a=1 gives key SQL and the whole statement as its value.
            const auto equals = content.find('=');
            if (equals == std::string_view::npos) Fail(line, "expected KEY=VALUE or [section]");
            if (sections_.empty()) Fail(line, "a key before the first [section]");
            TEntry entry{ToUpperAscii(TrimBlanks(content.substr(0, equals))),
                         std::string(TrimBlanks(content.substr(equals + 1))), line};
            if (entry.key.empty()) Fail(line, "a value without a key");
            // Duplicates are refused within a section only; the same key in two sections is
            // allowed.
            for (const TEntry& earlier : sections_.back().entries) {
                if (earlier.key == entry.key) Fail(line, "key " + entry.key + " given twice");
            }
            sections_.back().entries.push_back(std::move(entry));
        }
    }

    void StartSection(std::string_view content, int line) {
        // The content is already trimmed, so a lone "[" fails here and "[]" fails below as an
        // unknown section.
        if (content.back() != ']') Fail(line, "a section header must end with ']'");
        const std::string_view inner = TrimBlanks(content.substr(1, content.size() - 2));
        const auto blank = inner.find_first_of(" \t");
        TSection section;
        section.line = line;
        // The type word matches in any case and the name keeps its own, so [Class My.App] gives
        // type class and name My.App.
        section.type = ToLowerAscii(inner.substr(0, blank));
        if (blank != std::string_view::npos) section.name = TrimBlanks(inner.substr(blank));
        if (section.type == "server") {
            if (!section.name.empty()) Fail(line, "[server] takes no name");
        } else if (section.type == "class" || section.type == "provider" ||
                   section.type == "user") {
            if (section.name.empty()) Fail(line, "[" + section.type + "] needs a name");
        } else {
            Fail(line, "unknown section [" + std::string(inner) +
                           "] (expected server, class, provider or user)");
        }
        sections_.push_back(std::move(section));
    }

    // Checks that every key of the section is one of `known`.
    void CheckKeys(const TSection& section, std::initializer_list<const char*> known) const {
        for (const TEntry& entry : section.entries) {
            bool found = false;
            // Keys are compared exactly, which works because entry keys are upper-cased and every
            // known list is written in upper case.
            for (const char* key : known) found = found || entry.key == key;
            if (!found) Fail(entry.line, "unknown key " + entry.key + " in [" + section.type + "]");
        }
    }

    static const TEntry* Find(const TSection& section, const char* key) {
        for (const TEntry& entry : section.entries) {
            if (entry.key == key) return &entry;
        }
        return nullptr;
    }

    // from_chars takes no leading '+' or blanks; trailing text such as "12x" fails through ptr !=
    // end, and a number too large for int fails through ec.
    int ReadNumber(const TEntry& entry, int max, int min = 0) const {
        int value = -1;
        const char* end = entry.value.data() + entry.value.size();
        const auto [ptr, ec] = std::from_chars(entry.value.data(), end, value);
        if (ec != std::errc() || ptr != end || value < min || value > max) {
            Fail(entry.line, entry.key + " must be a whole number from " + std::to_string(min) +
                                 " to " + std::to_string(max));
        }
        return value;
    }

    // One of the words of a choice, by its index.
    int ReadChoice(const TEntry& entry, std::initializer_list<const char*> words) const {
        int index = 0;
        std::string list;
        for (const char* word : words) {
            if (EqualIgnoringCase(entry.value, word)) return index;
            list += (index == 0 ? "" : ", ") + std::string(word);
            ++index;
        }
        Fail(entry.line, entry.key + " must be one of " + list + ", not '" + entry.value + "'");
    }

    // A relative path is taken from the folder of the configuration file: with /etc/k/server.conf,
    // ALIASES=aliases.ini becomes /etc/k/aliases.ini.
    fs::path ReadPath(const TEntry& entry) const {
        if (entry.value.empty()) Fail(entry.line, entry.key + " must name a file");
        fs::path path(entry.value);
        return path.is_relative() ? file_.parent_path() / path : path;
    }

    void ReadServer(const TSection& section, TServerConfig& config, fs::path& caFile) const {
        CheckKeys(section, {"ALIASES", "LOGIN DELAY MS", "IDLE SECONDS", "CA FILE",
                            "MAX DELTA CHANGES", "MAX DELTA BYTES", "MAX SESSIONS",
                            "MAX SESSIONS PER CONNECTION", "SESSION IDLE SECONDS",
                            "LOGIN QUEUE PER ADDRESS"});
        // A key left out keeps the default the config struct already holds.
        if (const TEntry* e = Find(section, "ALIASES")) config.aliases = ReadPath(*e);
        if (const TEntry* e = Find(section, "LOGIN DELAY MS"))
            config.loginDelayMs = ReadNumber(*e, 60000);
        // The limit is 86400 * 365 = 31,536,000 seconds, one year.
        if (const TEntry* e = Find(section, "IDLE SECONDS"))
            config.idleSeconds = ReadNumber(*e, 86400 * 365);
        if (const TEntry* e = Find(section, "CA FILE")) caFile = ReadPath(*e);
        ReadLimits(section, config.limits);
    }

    void ReadLimits(const TSection& section, TServerLimits& limits) const {
        if (const TEntry* e = Find(section, "MAX DELTA CHANGES"))
            limits.maxDeltaChanges = ReadNumber(*e, 100000000, 1);
        if (const TEntry* e = Find(section, "MAX DELTA BYTES"))
            limits.maxDeltaBytes = ReadNumber(*e, 1 << 30, 1024);
        if (const TEntry* e = Find(section, "MAX SESSIONS"))
            limits.maxSessions = ReadNumber(*e, 100000, 1);
        if (const TEntry* e = Find(section, "MAX SESSIONS PER CONNECTION"))
            limits.maxSessionsPerConnection = ReadNumber(*e, 100000, 1);
        if (const TEntry* e = Find(section, "SESSION IDLE SECONDS"))
            limits.sessionIdleSeconds = ReadNumber(*e, 86400 * 365, 1);
        if (const TEntry* e = Find(section, "LOGIN QUEUE PER ADDRESS"))
            limits.loginQueuePerAddress = ReadNumber(*e, 10000, 1);
    }

    // ASCII ranges only, whatever the locale.
    static bool IsProgIdChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    }

    void ReadClass(const TSection& section, TServerConfig& config, const fs::path& caFile) const {
        CheckKeys(section, {"CLSID", "KIND", "LOGIN", "NAMES REPLY", "CA FILE"});
        TClassConfig cls;
        cls.progId = section.name;
        for (char c : cls.progId) {
            if (!IsProgIdChar(c)) {
                Fail(section.line,
                     "a ProgID holds only letters, digits, '.', '_' and '-': '" + cls.progId + "'");
            }
        }
        // front() is safe: StartSection refuses a class without a name.
        if (cls.progId.front() == '.') Fail(section.line, "a ProgID must not start with '.'");
        for (const TClassConfig& other : config.classes) {
            // Compared ignoring case, as FindClass and SplitMemberName look up ProgIDs.
            if (EqualIgnoringCase(other.progId, cls.progId)) {
                Fail(section.line, "class " + cls.progId + " configured twice");
            }
        }
        const TEntry* clsid = Find(section, "CLSID");
        if (clsid == nullptr) Fail(section.line, "class " + cls.progId + " has no CLSID");
        if (!IsUuid(clsid->value))
            Fail(clsid->line, "CLSID must be a UUID, not '" + clsid->value + "'");
        // Lower-cased so that the duplicate check below can compare exactly.
        cls.classId = ToLowerAscii(clsid->value);
        for (const TClassConfig& other : config.classes) {
            if (other.classId == cls.classId)
                Fail(clsid->line, "CLSID " + cls.classId + " used twice");
        }
        if (const TEntry* e = Find(section, "KIND")) {
            cls.kind =
                static_cast<TClassKind>(ReadChoice(*e, {"appserver", "provider", "dispatch"}));
        }
        if (const TEntry* e = Find(section, "LOGIN")) {
            cls.login = static_cast<TLoginMode>(ReadChoice(*e, {"required", "none", "absent"}));
        }
        if (const TEntry* e = Find(section, "NAMES REPLY")) {
            cls.namesReply = static_cast<TNamesReply>(ReadChoice(*e, {"array", "null", "single"}));
        }
        // A class's own CA FILE replaces the server's default.
        cls.caFile = caFile;
        if (const TEntry* e = Find(section, "CA FILE")) cls.caFile = ReadPath(*e);
        config.classes.push_back(std::move(cls));
    }

    // The class and the member name of a "PROGID/NAME" section name.
    std::pair<TClassConfig*, std::string> SplitMemberName(const TSection& section,
                                                          TServerConfig& config) const {
        // The class name ends at the first slash, so App/a/b names member a/b of class App; a
        // slash at either end is refused.
        const auto slash = section.name.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == section.name.size()) {
            Fail(section.line, "[" + section.type + "] must be named PROGID/NAME");
        }
        const std::string progId = section.name.substr(0, slash);
        for (TClassConfig& cls : config.classes) {
            // The ProgID matches ignoring case, while the member name is later compared exactly by
            // FindProvider and FindUser.
            if (EqualIgnoringCase(cls.progId, progId))
                return {&cls, section.name.substr(slash + 1)};
        }
        Fail(section.line,
             "no [class " + progId + "] for [" + section.type + " " + section.name + "]");
    }

    void ReadProvider(const TSection& section, TServerConfig& config) const {
        CheckKeys(section, {"ALIAS", "TABLE", "SQL", "KEY", "UPDATE MODE", "READ ONLY"});
        auto [cls, name] = SplitMemberName(section, config);
        if (cls->FindProvider(name) != nullptr) {
            Fail(section.line, "provider " + section.name + " configured twice");
        }
        TProviderConfig provider;
        provider.name = name;
        provider.line = section.line;
        const TEntry* alias = Find(section, "ALIAS");
        if (alias == nullptr || alias->value.empty()) {
            Fail(section.line, "provider " + section.name + " has no ALIAS");
        }
        provider.alias = alias->value;
        const TEntry* table = Find(section, "TABLE");
        const TEntry* sql = Find(section, "SQL");
        // Exactly one of TABLE and SQL must be given: both, or neither, fails.
        if ((table == nullptr) == (sql == nullptr)) {
            Fail(section.line, "provider " + section.name + " needs either TABLE or SQL");
        }
        if (table != nullptr) {
            if (table->value.empty()) Fail(table->line, "TABLE must name a table");
            provider.table = table->value;
        } else {
            if (sql->value.empty()) Fail(sql->line, "SQL must hold a statement");
            provider.sql = sql->value;
        }
        if (const TEntry* key = Find(section, "KEY")) {
            // "id; line" gives the fields id and line; an empty piece such as the one after "id;"
            // fails.
            std::string_view rest = key->value;
            while (true) {
                const auto semicolon = rest.find(';');
                const std::string_view field = TrimBlanks(rest.substr(0, semicolon));
                if (field.empty()) Fail(key->line, "KEY names an empty field");
                provider.keyFields.emplace_back(field);
                if (semicolon == std::string_view::npos) break;
                rest = rest.substr(semicolon + 1);
            }
        }
        if (const TEntry* e = Find(section, "UPDATE MODE")) {
            provider.updateMode =
                static_cast<TUpdateMode>(ReadChoice(*e, {"key", "changed", "all"}));
        }
        if (const TEntry* e = Find(section, "READ ONLY"))
            provider.readOnly = ReadChoice(*e, {"no", "yes"}) == 1;
        cls->providers.push_back(std::move(provider));
    }

    void ReadUser(const TSection& section, TServerConfig& config) const {
        CheckKeys(section, {"PASSWORD"});
        auto [cls, name] = SplitMemberName(section, config);
        if (cls->FindUser(name) != nullptr)
            Fail(section.line, "user " + section.name + " configured twice");
        const TEntry* password = Find(section, "PASSWORD");
        if (password == nullptr) Fail(section.line, "user " + section.name + " has no PASSWORD");
        // The prefix test gives a plain-text password its own message before the full check of the
        // hash.
        if (password->value.rfind("$argon2id$", 0) != 0) {
            Fail(password->line,
                 "PASSWORD must be an argon2id hash (make one with kestrow-appserver passwd)");
        }
        if (!IsPasswordHash(password->value)) {
            Fail(password->line,
                 "PASSWORD is a broken argon2id hash: no password could match it (make a new one "
                 "with kestrow-appserver passwd)");
        }
        cls->users.push_back(TUserConfig{name, password->value});
    }

    fs::path file_;
    std::vector<TSection> sections_;
};

}  // namespace

// Names are compared exactly, with case.
const TProviderConfig* TClassConfig::FindProvider(const std::string& name) const {
    for (const TProviderConfig& provider : providers) {
        if (provider.name == name) return &provider;
    }
    return nullptr;
}

const TUserConfig* TClassConfig::FindUser(const std::string& name) const {
    for (const TUserConfig& user : users) {
        if (user.name == name) return &user;
    }
    return nullptr;
}

const TClassConfig* TServerConfig::FindClass(const std::string& classId,
                                             const std::string& progId) const {
    for (const TClassConfig& cls : classes) {
        // A given class id decides alone; the ProgID is looked at only when the class id is empty,
        // and with both empty nothing matches.
        if (!classId.empty() ? EqualIgnoringCase(cls.classId, classId)
                             : !progId.empty() && EqualIgnoringCase(cls.progId, progId)) {
            return &cls;
        }
    }
    return nullptr;
}

bool IsUuid(const std::string& text) {
    // The 8-4-4-4-12 hex form, as 0f8fad5b-d9cb-469f-a165-70867728950e; braces and any other
    // length fail.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

TServerConfig ParseServerConfig(const std::string& text, const std::filesystem::path& file) {
    TServerConfig config = TConfigReader(text, file).Build();
    // Checked after the reader, so syntax errors, which carry a line number, are reported first.
    if (config.classes.empty()) {
        throw EConfigError(file.string() + ": no [class] section: the server would serve nothing");
    }
    return config;
}

TServerConfig LoadServerConfig(const std::filesystem::path& file) {
    // Made absolute so that ReadPath resolves relative paths against a fixed folder, whatever the
    // working directory is later.
    const fs::path absolute = fs::absolute(file);
    std::error_code error;
    // A failure to check is ignored here; opening the file below then reports it.
    if (fs::is_directory(absolute, error)) {
        throw EConfigError(absolute.string() + ": is a folder, not a configuration file");
    }
    std::ifstream in(absolute, std::ios::binary);
    if (!in) throw EConfigError(absolute.string() + ": cannot read: " + std::strerror(errno));
    // Read in pieces up to the limit, so that a device without end (/dev/zero) is refused.
    std::string text;
    char buffer[65536];
    // A short final read clears the stream's state but still holds data, so gcount keeps the loop
    // going for that last piece.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto count = static_cast<std::size_t>(in.gcount());
        // Checked before appending, so no more than the limit is ever held in memory.
        if (text.size() + count > kMaxConfigBytes) {
            throw EConfigError(absolute.string() + ": larger than " +
                               std::to_string(kMaxConfigBytes / (1024 * 1024)) +
                               " MB: not a configuration file");
        }
        text.append(buffer, count);
    }
    // bad() marks a read error; the end of the file alone leaves it false.
    if (in.bad()) throw EConfigError(absolute.string() + ": cannot read: " + std::strerror(errno));
    return ParseServerConfig(text, absolute);
}

}  // namespace kestrow::appserver
