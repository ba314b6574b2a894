/*
 * Reads and writes the alias file, a text of [NAME] sections each followed by KEY=VALUE lines,
 * with ";" and "#" comment lines. ParseAliasText checks the text line by line, and FinishAlias
 * checks each alias against its driver once its section is over. SaveAliasFile first makes sure
 * every alias would read back the same, then writes a temporary file beside the target and renames
 * it over. LoadUserAliases finds the file under the XDG folders or HOME, writes a DEMO alias when
 * there is no file, and creates the demo SQLite database when an alias points at it.
 */
#include "aliases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "generate/errors.h"
#include "sources/engine/drivers.h"
#include "sources/engine/sqlite/sqlite_create.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;

// Only spaces and tabs are trimmed; TakeLine removes the line breaks.
constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return UpperAscii(c); });
    return result;
}

[[noreturn]] void ThrowFileError(int code, const std::string& action, const fs::path& file) {
    throw EInOutError(code, "Cannot " + action + " '" + file.string() + "': " + strerror(code));
}

// Owns a stdio file and closes it on the way out, whatever happens.
struct TFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

// The bytes of a file; false when it does not exist. The file is read in pieces and refused once
// it holds more than kMaxAliasFileBytes, so that a device or a pipe without end (/dev/zero) cannot
// use up the memory.
bool ReadWholeFile(const fs::path& file, std::string& bytes) {
    TFilePtr in(std::fopen(file.c_str(), "rb"));
    if (!in) {
        // A missing file is no error: LoadAliasFile turns it into an empty list.
        if (errno == ENOENT) return false;
        ThrowFileError(errno, "read", file);
    }
    const auto tooLarge = [&] {
        throw EDatabaseError("The alias file " + file.string() + " is larger than " +
                             std::to_string(kMaxAliasFileBytes / (1024 * 1024)) +
                             " MB: not an alias file");
    };
    struct stat status {};
    // The size is relied on only for a regular file; for a device or pipe st_size says nothing, so
    // the loop below counts the bytes instead.
    if (fstat(fileno(in.get()), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) > kMaxAliasFileBytes) {
        tooLarge();
    }
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        // Checked before appending, so bytes never grows past the limit.
        if (bytes.size() + count > kMaxAliasFileBytes) tooLarge();
        bytes.append(buffer, count);
    }
    // fread returning 0 means either end of file or an error; ferror tells them apart.
    if (std::ferror(in.get())) ThrowFileError(errno, "read", file);
    return true;
}

// A temporary file next to `target` (same folder, so a rename moves it into place atomically).
fs::path MakeTemporaryNextTo(const fs::path& target) {
    std::string pattern = target.string() + ".tmp-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) ThrowFileError(errno, "create a file next to", target);
    // Only the name is kept; the empty file stays, holding the name until it is reopened for
    // writing.
    close(fd);
    return pattern;
}

// Removes a temporary file unless it was moved into place.
class TTemporaryFile {
  public:
    explicit TTemporaryFile(const fs::path& target) : path_(MakeTemporaryNextTo(target)) {}
    ~TTemporaryFile() {
        // An empty path_ means MoveTo succeeded; otherwise the temporary file is removed, also
        // when an exception leaves the scope.
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // Without copies no two objects can remove the same file.
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    const fs::path& Path() const { return path_; }
    void MoveTo(const fs::path& target) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            // path_ is kept on failure, so the destructor still removes the temporary file.
            ThrowFileError(errno, "replace", target);
        }
        path_.clear();
    }

  private:
    fs::path path_;
};

void CreateFolderOf(const fs::path& file) {
    std::error_code error;
    const fs::path folder = file.parent_path();
    // A bare file name has no folder to make, and create_directories reports no error for a folder
    // that already exists.
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) ThrowFileError(error.value(), "create the folder of", file);
}

[[noreturn]] void LineError(const fs::path& file, int line, const std::string& message) {
    // Line numbers count from 1.
    throw EDatabaseError(file.string() + " line " + std::to_string(line) + ": " + message);
}

[[noreturn]] void AliasError(const fs::path& file, const TAlias& alias,
                             const std::string& message) {
    throw EDatabaseError("Alias '" + alias.name + "' in " + file.string() + ": " + message);
}

std::pair<std::string, std::string>* FindParam(TAlias& alias, std::string_view key) {
    for (auto& param : alias.params) {
        // The pointer is into alias.params and holds only while that vector is not changed.
        if (SameAliasKey(param.first, key)) return &param;
    }
    return nullptr;
}

// Checks an alias once all its lines are read; writes the driver in upper case and turns a
// relative PATH into one under the alias file's folder.
void FinishAlias(const fs::path& file, TAlias& alias) {
    auto* driver = FindParam(alias, "DRIVER");
    if (!driver || driver->second.empty()) AliasError(file, alias, "missing DRIVER");
    // The driver is looked up in upper case, so "sqlite" and "SQLite" both match; it is stored in
    // upper case only once known.
    const auto engine = FindDriver(UpperAscii(driver->second));
    if (!engine) AliasError(file, alias, "unknown driver '" + driver->second + "'");
    driver->second = UpperAscii(driver->second);
    for (const std::string& key : engine->RequiredParams()) {
        const auto* required = FindParam(alias, key);
        // A required key present with an empty value counts as missing.
        if (!required || required->second.empty()) {
            AliasError(file, alias, "missing " + key + " for driver " + driver->second);
        }
    }
    auto* path = FindParam(alias, "PATH");
    // Example: in "/etc/k/aliases", PATH=a/../b.db becomes "/etc/k/b.db"; fs::absolute first
    // resolves a relative alias file against the current folder.
    if (path && !path->second.empty() && fs::path(path->second).is_relative()) {
        path->second =
            (fs::absolute(file).parent_path() / path->second).lexically_normal().string();
    }
}

}  // namespace

std::string_view TakeLine(std::string_view& text) {
    const auto end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    size_t skip = text.size();
    if (end != std::string_view::npos) {
        // "\r\n" counts as one break and a lone "\r" or "\n" as one each, so "a\r\nb" yields "a"
        // then "b", and "a\n\nb" yields "a", "" and "b". With no break the rest is taken and text
        // is left empty.
        skip = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    text.remove_prefix(skip);
    return line;
}

std::vector<TAlias> ParseAliasText(const fs::path& file, std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
    std::vector<TAlias> aliases;
    std::unordered_set<std::string> names;  // upper case, to find a duplicate alias at once
    std::unordered_set<std::string> keys;   // upper case, of the alias being read
    int lineNumber = 0;
    // A final break leaves text empty, so no empty line is read after it.
    while (!text.empty()) {
        std::string_view line = TakeLine(text);
        ++lineNumber;
        // A NUL would cut the name or value short wherever it is handed on as a C string.
        if (line.find('\0') != std::string_view::npos) {
            LineError(file, lineNumber, "NUL byte in the line");
        }
        line = Trim(line);
        // A comment needs ";" or "#" as the first non-blank byte; one after a value is part of the
        // value.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        if (line.front() == '[') {
            // "[" fails the ']' test; "[]" and "[ ]" give an empty name.
            if (line.back() != ']') LineError(file, lineNumber, "missing ']' after alias name");
            const std::string name(Trim(line.substr(1, line.size() - 2)));
            if (name.empty()) LineError(file, lineNumber, "empty alias name");
            // Names are compared in upper case, so [Demo] after [DEMO] is a duplicate; this is
            // checked before the previous alias is finished.
            if (!names.insert(UpperAscii(name)).second) {
                LineError(file, lineNumber, "duplicate alias '" + name + "'");
            }
            // The previous alias is complete once a new section starts, so its driver checks run
            // here; the last one is checked after the loop.
            if (!aliases.empty()) FinishAlias(file, aliases.back());
            aliases.push_back({name, {}});
            keys.clear();
            continue;
        }

        const auto equals = line.find('=');
        // The key ends at the first "=", so "A=b=c" gives key A and value "b=c"; with no "=" the
        // whole line becomes the key and the error below follows.
        const std::string key(Trim(line.substr(0, equals)));
        if (equals == std::string_view::npos || key.empty()) {
            LineError(file, lineNumber, "expected [ALIAS] or KEY=VALUE");
        }
        if (aliases.empty()) LineError(file, lineNumber, "KEY=VALUE before the first [ALIAS]");
        TAlias& alias = aliases.back();
        if (!keys.insert(UpperAscii(key)).second) {
            LineError(file, lineNumber,
                      "duplicate key '" + key + "' in alias '" + alias.name + "'");
        }
        // A value may be empty; the key keeps its case as written.
        alias.params.emplace_back(key, Trim(line.substr(equals + 1)));
    }
    if (!aliases.empty()) FinishAlias(file, aliases.back());
    return aliases;
}

namespace {

// Refuses what could not be read back the same: the file has one line per item and trims blanks.
void CheckWritable(const fs::path& file, const TAlias& alias) {
    const auto bad = [&](const std::string& what) {
        throw EDatabaseError("Cannot write alias '" + alias.name + "' to " + file.string() + ": " +
                             what);
    };
    const auto oneLine = [](const std::string& text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
               Trim(text) == text;
    };
    // The parser trims a name and takes it from '[' to the line's last byte, so a name with blanks
    // at either end, a break, a NUL or a ']' is refused.
    if (alias.name.empty() || !oneLine(alias.name) || alias.name.find(']') != std::string::npos) {
        bad("unusable alias name");
    }
    for (const auto& [key, value] : alias.params) {
        if (key.empty() || !oneLine(key) || key.find('=') != std::string::npos ||
            std::string_view(";#[").find(key.front()) != std::string_view::npos) {
            bad("unusable key '" + key + "'");
        }
        // A value may hold "=" and may be empty; only breaks, NUL or blanks at either end would
        // change it on reading back.
        if (!oneLine(value)) bad("value of " + key + " does not fit on one line");
    }
}

std::string AliasFileText(const std::vector<TAlias>& aliases) {
    // The header line begins with ";", which ParseAliasText skips as a comment.
    std::string text = "; Kestrow database aliases: one [ALIAS] section each.\n";
    for (const TAlias& alias : aliases) {
        text += "\n[" + alias.name + "]\n";
        for (const auto& [key, value] : alias.params) text += key + "=" + value + "\n";
    }
    return text;
}

void WriteWholeFile(const fs::path& file, const std::string& bytes) {
    CreateFolderOf(file);
    TTemporaryFile temporary(file);
    {
        TFilePtr out(std::fopen(temporary.Path().c_str(), "wb"));
        if (!out) ThrowFileError(errno, "write", file);
        // fflush hands stdio's buffer to the file and fsync puts it on disk, so the bytes are
        // written before the rename replaces the old file.
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
            std::fflush(out.get()) != 0 || fsync(fileno(out.get())) != 0) {
            ThrowFileError(errno, "write", file);
        }
    }
    // A throw before this leaves the target as it was and removes the temporary file.
    temporary.MoveTo(file);
}

bool IsDemoAlias(const TAlias& alias, const fs::path& demoDatabase) {
    // Paths are compared after lexical normalisation only: "a/./b" matches "a/b", but a symbolic
    // link to the same file does not.
    return alias.Driver() == "SQLITE" &&
           fs::path(alias.Param("PATH")).lexically_normal() == demoDatabase.lexically_normal();
}

fs::path FromEnvironmentOr(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    // A relative XDG value is not valid and is to be ignored.
    if (value && *value && fs::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    // HOME is the fallback; with neither set there is no folder to use.
    if (!home || !*home) {
        throw EDatabaseError(std::string("Neither ") + variable +
                             " nor HOME is set: cannot find the program's files");
    }
    return fs::path(home) / homeRelative;
}

}  // namespace

std::vector<TAlias> LoadAliasFile(const fs::path& file) {
    std::string text;
    if (!ReadWholeFile(file, text)) return {};
    return ParseAliasText(file, text);
}

void SaveAliasFile(const fs::path& file, const std::vector<TAlias>& aliases) {
    // Every alias is checked before anything is written, so one bad alias leaves the file as it
    // was.
    for (const TAlias& alias : aliases) CheckWritable(file, alias);
    WriteWholeFile(file, AliasFileText(aliases));
}

TUserPaths TUserPaths::FromEnvironment() {
    // The config root comes from XDG_CONFIG_HOME or HOME/.config, the data root from XDG_DATA_HOME
    // or HOME/.local/share.
    return {FromEnvironmentOr("XDG_CONFIG_HOME", ".config"),
            FromEnvironmentOr("XDG_DATA_HOME", ".local/share")};
}

std::vector<TAlias> LoadUserAliases(const TUserPaths& paths) {
    const fs::path file = paths.AliasFile();
    const fs::path demo = paths.DemoDatabase();
    std::error_code error;
    // Only a file known not to exist is seeded; when exists() fails, error is set and no file is
    // written.
    if (!fs::exists(file, error) && !error) {
        SaveAliasFile(file, {{"DEMO", {{"DRIVER", "SQLITE"}, {"PATH", demo.string()}}}});
    }
    std::vector<TAlias> aliases = LoadAliasFile(file);
    const bool demoWanted = std::any_of(aliases.begin(), aliases.end(), [&](const TAlias& alias) {
        return IsDemoAlias(alias, demo);
    });
    // The demo database is made only when an alias still points at it and it is missing, so
    // removing or redirecting the DEMO alias means none is created.
    if (demoWanted && !fs::exists(demo, error) && !error) CreateDemoDatabase(demo);
    return aliases;
}

void CreateDemoDatabase(const fs::path& file) {
    CreateFolderOf(file);
    TTemporaryFile temporary(file);
    // The database is built under the temporary name and moved into place only when complete, so a
    // failure leaves no half-made file at the demo path.
    try {
        CreateSqliteDatabase(temporary.Path(), DemoScript());
    } catch (const EDatabaseError& error) {
        // Only EDatabaseError is rethrown with the path added; other exceptions pass unchanged.
        throw EDatabaseError("Cannot create the demo database '" + file.string() +
                             "': " + error.Message());
    }
    temporary.MoveTo(file);
}

}  // namespace kestrow
