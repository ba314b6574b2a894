// Aliases: named database configurations kept in an INI-style file, one section per alias.
//
//   [DEMO]
//   DRIVER=SQLITE
//   PATH=/home/me/.local/share/kestrow/demo.db
//
//   [SALES]
//   DRIVER=POSTGRES
//   SERVER NAME=db.example.org
//   USER NAME=sales
//
// Keys are upper case words as the engine writes them; values run to the end of the line with
// surrounding blanks removed. Lines starting with ';' or '#' are comments.
#pragma once

#include <filesystem>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrow {

struct TAlias {
    std::string name;
    // Keys in file order, as written ("DRIVER", "PATH", "USER NAME", ...).
    std::vector<std::pair<std::string, std::string>> params;

    // The value of a key (compared without regard to case); empty when missing.
    std::string Param(const std::string& key) const;
    bool HasParam(const std::string& key) const;
    std::string Driver() const { return Param("DRIVER"); }
};

// Whether two alias keys are the same: ASCII letters match whatever their case.
bool SameAliasKey(std::string_view a, std::string_view b);

// The most bytes an alias file may hold; a larger one (or a device without end) is refused.
inline constexpr std::size_t kMaxAliasFileBytes = 16 * 1024 * 1024;

// Reads an alias file. A missing file is an empty list. A malformed line, a NUL byte, a duplicate
// alias, an unknown driver (drivers.h) or a missing key its driver requires (PATH for SQLITE)
// throws EDatabaseError naming the file and the line or the alias; so does a file over
// kMaxAliasFileBytes. Lines end at LF, CR LF or CR.
std::vector<TAlias> LoadAliasFile(const std::filesystem::path& file);

// Takes the next line off `text`, as settings files of this form are read: a line ends at LF,
// CR LF or a CR alone.
std::string_view TakeLine(std::string_view& text);

// The aliases of alias file text; `file` names it in messages and anchors relative paths.
std::vector<TAlias> ParseAliasText(const std::filesystem::path& file, std::string_view text);

// Writes the aliases to the file (creating its folder), replacing what was there.
void SaveAliasFile(const std::filesystem::path& file, const std::vector<TAlias>& aliases);

// Where the program keeps its files, taken from the environment as the XDG rules say.
struct TUserPaths {
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share

    static TUserPaths FromEnvironment();
    std::filesystem::path AliasFile() const { return configHome / "kestrow" / "aliases.conf"; }
    std::filesystem::path DemoDatabase() const { return dataHome / "kestrow" / "demo.db"; }
};

// The alias list of the user at the default place. On first start (no alias file yet) the file is
// made with the demo alias "DEMO". Whenever an alias points at the demo database and that file is
// missing, the demo database is made again from its script. An alias the user removed is not
// brought back.
std::vector<TAlias> LoadUserAliases(const TUserPaths& paths);

// Creates (or recreates) the demo SQLite database at `file` from the script kept with the program.
void CreateDemoDatabase(const std::filesystem::path& file);

// The demo database's SQL script.
const std::string& DemoScript();

}  // namespace kestrow
