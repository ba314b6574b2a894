/*
 * Writes one registration file per configured class into a user's class folder. Each file names
 * the class's ids and the command that starts this program with its configuration file. Each file
 * is first written under a temporary name and then renamed over its target.
 */
#include "appserver/registration.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "generate/errors.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {
namespace {

namespace fs = std::filesystem;

void CheckPlainPath(const fs::path& path) {
    // Each value sits on one line of the text, so a line break would split it, and a backslash
    // would mix with QuoteCommandArgument's escapes.
    if (path.string().find_first_of("\\\n\r") != std::string::npos) {
        throw EInvalidOp("Cannot register a path holding a backslash or a line break: " +
                         path.string());
    }
}

}  // namespace

fs::path UserClassFolder() {
    return TUserPaths::FromEnvironment().dataHome / "kestrow" / "classes";
}

std::string QuoteCommandArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // Only double quotes are escaped, so a"b becomes "a\"b".
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string RegistrationText(const TClassConfig& cls, const fs::path& program,
                             const fs::path& configFile) {
    CheckPlainPath(program);
    CheckPlainPath(configFile);
    std::string text = "[class]\n";
    text += "CLSID=" + cls.classId + "\n";
    text += "PROGID=" + cls.progId + "\n";
    text += "APPSERVER=yes\n";
    text += "COMMAND=" + QuoteCommandArgument(program.string()) + " " +
            QuoteCommandArgument("--config") + " " + QuoteCommandArgument(configFile.string()) +
            "\n";
    if (!cls.caFile.empty()) {
        CheckPlainPath(cls.caFile);
        // The CA file is written as it is, without quotes.
        text += "CA FILE=" + cls.caFile.string() + "\n";
    }
    return text;
}

std::vector<fs::path> WriteRegistrations(const TServerConfig& config, const fs::path& program,
                                         const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw EInvalidOp("Cannot make " + folder.string() + ": " + error.message());
    std::vector<fs::path> written;
    for (const TClassConfig& cls : config.classes) {
        const fs::path target = folder / (cls.progId + ".conf");
        // The process id keeps two processes that register at the same time from writing the same
        // temporary file.
        const fs::path temporary =
            folder / ("." + cls.progId + ".conf.tmp-" + std::to_string(::getpid()));
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << RegistrationText(cls, program, config.file);
            out.close();
            if (!out)
                throw EInvalidOp("Cannot write " + temporary.string() + ": " +
                                 std::strerror(errno));
        }
        // The rename replaces the target in one step, so a reader sees either the old file or the
        // whole new one.
        fs::rename(temporary, target, error);
        if (error) {
            fs::remove(temporary);
            throw EInvalidOp("Cannot write " + target.string() + ": " + error.message());
        }
        written.push_back(target);
    }
    return written;
}

}  // namespace kestrow::appserver
