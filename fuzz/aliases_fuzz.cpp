// The alias file parser: whatever the text, it either refuses it with EDatabaseError or yields
// aliases whose names, keys and values are single trimmed lines without NUL bytes, with distinct
// names, a known driver and an absolute PATH wherever SQLITE needs one.
#include <algorithm>
#include <cctype>
#include <set>

#include "fuzz/fuzz_support.h"
#include "generate/errors.h"
#include "sources/engine/aliases.h"
#include "sources/engine/drivers.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

// An upper-cased copy makes names and keys compare without case, so "Db" and "DB" count as the
// same name.
std::string Upper(std::string text) {
    // The cast to unsigned char keeps bytes above 127 valid for toupper.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Only values may be empty, so `mayBeEmpty` is true just for them.
void CheckItem(const std::string& item, bool mayBeEmpty) {
    Check(mayBeEmpty || !item.empty(), "names and keys are not empty");
    // The string_view of length 3 keeps the NUL in the set; the literal alone would end before it.
    Check(item.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "no line break or NUL in a name, key or value", item);
    if (!item.empty()) {
        Check(item.front() != ' ' && item.front() != '\t' && item.back() != ' ' &&
                  item.back() != '\t',
              "names, keys and values are trimmed", item);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TAlias> aliases;
    try {
        aliases = ParseAliasText("/fuzz/aliases.conf", text);
    } catch (const EDatabaseError& error) {
        // A refusal must mention the path given to the parser.
        Check(error.Message().find("/fuzz/aliases.conf") != std::string::npos,
              "a refusal names the file", error.Message());
        return 0;
    }
    // Text without a '[' must yield no aliases.
    Check(aliases.empty() || text.find('[') != std::string_view::npos, "aliases come from sections");
    std::set<std::string> names;
    for (const TAlias& alias : aliases) {
        CheckItem(alias.name, false);
        // insert's second member is false when the upper-cased name is already present.
        Check(names.insert(Upper(alias.name)).second, "alias names are distinct", alias.name);
        std::set<std::string> keys;
        for (const auto& [key, value] : alias.params) {
            CheckItem(key, false);
            CheckItem(value, true);
            Check(keys.insert(Upper(key)).second, "keys of an alias are distinct", key);
            Check(key.find('=') == std::string::npos, "a key holds no \"=\"", key);
        }
        const std::string driver = alias.Driver();
        Check(FindDriver(driver) != nullptr, "the driver is a known one", driver);
        const std::string path = alias.Param("PATH");
        Check(driver != "SQLITE" || !path.empty(), "SQLITE has a PATH", alias.name);
        // An empty PATH passes this check; only a given PATH must begin with '/'.
        Check(path.empty() || path.front() == '/', "a PATH is absolute", path);
    }
    return 0;
}
