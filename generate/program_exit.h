// How the programs end: an exception that escapes all the rest becomes a message and status 1,
// and standard output is checked, so that output lost on the way counts as a failure.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "errors.h"

namespace kestrow {

// The message of an exception that escaped a program's work: its own text, or "out of memory".
std::string EscapedErrorText(const std::exception_ptr& error);

// "FILE: MESSAGE (REASON)" for a failure of the output file layer: the file's name ("standard
// output" for an empty one), the message, and the system's own words for its errno when known.
std::string FileFailureText(const EInOutError& error);

// Writes out what standard output holds and closes it. On failure prints
// "PROGRAM: standard output: ..." on standard error and returns false. A standard output that was
// never open counts as a failure only when something was written to it.
bool CloseStandardOutput(const std::string& program);

// The whole of a program's main: runs `work`; an exception that escapes it (std::bad_alloc
// included), also from a thread or a destructor, is printed as "PROGRAM: MESSAGE" and gives
// status 1 instead of an abort; then standard output is closed as above, and a failure there
// turns a status of 0 into 1.
int RunProgram(const std::string& program, const std::function<int()>& work);

}  // namespace kestrow
