/*
 * Reads class registrations from INI-style `.conf` files in a list of folders and answers lookups
 * by ProgID or class identifier. Registrations() walks each folder, sorts its `.conf` files by
 * file name and parses each with ReadRegistration, keeping only files that give a CLSID under a
 * [class] section. No state is kept beyond the folder list: every lookup calls Registrations()
 * again, so the files are read anew for each question. FindProgId and FindClassId return the first
 * match in that reading order.
 */
#include "sources/remote/class_registry.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "sources/engine/aliases.h"
#include "sources/remote/command_line.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/same_text.h"

namespace kestrow {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns from both ends, e.g. "  a=b \r" gives "a=b"; a line
// holding only those characters gives an empty string.
std::string TrimmedLine(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The prefix is compared with SameText; a text shorter than the prefix is never a match.
bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// A value written as a registry export writes numbers and binary data.
bool IsTextValue(const std::string& value) {
    // Only these two export prefixes are checked, so any other value, an empty one included,
    // counts as text.
    return !StartsWithText(value, "dword:") && !StartsWithText(value, "hex:");
}

// Reads one registration file; a file that cannot be read or names no class gives nothing.
std::optional<TClassRegistration> ReadRegistration(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    TClassRegistration registration;
    registration.file = file;
    bool inClass = false;
    // One flag per entry of kKeys, in the same order, so a key that appears again keeps its first
    // value.
    bool seen[5] = {};
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = TrimmedLine(line);
        // Blank lines and lines starting with ';' or '#' are comments.
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[') {
            // Every section header resets the state, so keys count only from a [class] header to
            // the next header; keys before the first header or in other sections are ignored.
            inClass = SameText(text, "[class]");
            continue;
        }
        const auto equals = text.find('=');
        // Lines without '=' are skipped. The key is the text before the first '=', so a value may
        // itself contain '='.
        if (!inClass || equals == std::string::npos) continue;
        const std::string key = TrimmedLine(text.substr(0, equals));
        const std::string value = TrimmedLine(text.substr(equals + 1));
        // The first occurrence of a key counts.
        static const char* const kKeys[] = {"CLSID", "PROGID", "APPSERVER", "COMMAND", "CA FILE"};
        const auto found = std::find_if(std::begin(kKeys), std::end(kKeys),
                                        [&](const char* k) { return SameText(key, k); });
        if (found == std::end(kKeys)) continue;
        // The index picks the case below: 0 CLSID, 1 PROGID, 2 APPSERVER, 3 COMMAND, 4 CA FILE.
        const auto index = found - std::begin(kKeys);
        if (seen[index]) continue;
        seen[index] = true;
        switch (index) {
            case 0:
                registration.classId = value;
                break;
            case 1:
                registration.hasProgId = true;
                // An export-form value is recorded as present but not text and leaves progId
                // empty; ListRegisteredServers throws on it and FindProgId passes it over.
                registration.progIdIsText = IsTextValue(value);
                if (registration.progIdIsText) registration.progId = value;
                break;
            case 2:
                // This is an exact, case-sensitive match, so "Yes" or "true" leave the class
                // unmarked.
                registration.appServer = value == "yes";
                break;
            case 3:
                registration.command = SplitCommandLine(value);
                break;
            case 4:
                registration.caFile = value;
                break;
        }
    }
    // A file with no CLSID key, or an empty CLSID value, is not a registration.
    if (registration.classId.empty()) return std::nullopt;
    return registration;
}

}  // namespace

TClassRegistry::TClassRegistry(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

TClassRegistry TClassRegistry::FromEnvironment() {
    const TUserPaths paths = TUserPaths::FromEnvironment();
    return TClassRegistry({paths.dataHome / "kestrow" / "classes", "/etc/kestrow/classes"});
}

std::vector<TClassRegistration> TClassRegistry::Registrations() const {
    std::vector<TClassRegistration> result;
    for (const fs::path& folder : folders_) {
        std::vector<fs::path> files;
        std::error_code error;
        // A missing or unreadable folder sets `error` and ends the loop, so it adds no files
        // instead of throwing; an error while advancing stops that folder's listing where it is.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".conf" && it->is_regular_file(error))
                files.push_back(it->path());
        }
        // Comparing the native file names byte by byte gives an order that does not depend on how
        // the directory lists its entries.
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().native() < b.filename().native();
        });
        for (const fs::path& file : files) {
            if (auto registration = ReadRegistration(file))
                result.push_back(std::move(*registration));
        }
    }
    return result;
}

void TClassRegistry::ListRegisteredServers(std::vector<std::string>& target) const {
    for (const TClassRegistration& registration : Registrations()) {
        if (!registration.appServer || !registration.hasProgId) continue;
        // The throw leaves the entries already appended in target.
        if (!registration.progIdIsText) throw ERemoteError("Invalid data type for ''");
        target.push_back(registration.progId);
    }
}

TClassRegistration TClassRegistry::FindProgId(const std::string& progId) const {
    // An empty ProgID never matches and goes straight to the throw.
    if (!progId.empty()) {
        for (TClassRegistration& registration : Registrations()) {
            if (registration.hasProgId && registration.progIdIsText &&
                SameText(registration.progId, progId))
                return std::move(registration);
        }
    }
    throw ETransportError("Invalid class string");
}

std::optional<TClassRegistration> TClassRegistry::FindClassId(const std::string& classId) const {
    for (TClassRegistration& registration : Registrations()) {
        // The ProgID is not checked here: the first registration in reading order whose class
        // identifier matches is returned.
        if (SameText(registration.classId, classId)) return std::move(registration);
    }
    return std::nullopt;
}

}  // namespace kestrow
