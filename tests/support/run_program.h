// Running a program of the build through the shell, as a user would from a terminal, and what it
// left: its exit code, its standard output and its standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "generate/test_support.h"

namespace kestrow::testing {

// `text` in single quotes for /bin/sh.
inline std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// How a program ended and what it printed.
struct TProgramRun {
    int exitCode = -1;  // -1 when it did not end normally
    std::string out;    // empty when standard output went to a device
    std::string err;
};

// Runs a shell command line in the C locale, standard input from `input`, standard output to `out`
// (a file of `dir` when empty) and standard error to a file of `dir`. The command's own
// redirections and pipes take precedence. Standard output is read back unless it went to a
// device (/dev/null, /dev/full, ...).
inline TProgramRun RunProgram(const TempDir& dir, const std::string& command,
                              const std::string& out = {},
                              const std::string& input = "/dev/null") {
    const std::string outFile = out.empty() ? dir.File("program.out") : out;
    const std::string errFile = dir.File("program.err");
    const std::string line = "LC_ALL=C; export LC_ALL; (" + command + ") <" + ShellQuote(input) +
                             " >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile);
    const int status = std::system(line.c_str());
    TProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::filesystem::is_regular_file(outFile)) run.out = ReadBytes(outFile);
    run.err = ReadBytes(errFile);
    return run;
}

}  // namespace kestrow::testing
