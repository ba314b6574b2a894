#include "program_exit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "output_file.h"

namespace kestrow {

namespace {

std::string SystemReason(int errnum) {
    return std::error_code(errnum, std::generic_category()).message();
}

// Reached when an exception leaves a thread's function or a function that may not throw: the
// program ends with its message and status 1 rather than an abort. Without an exception in flight
// it is a fault of the program itself, which aborts as before.
[[noreturn]] void ExitOnEscapedException() {
    if (const std::exception_ptr error = std::current_exception()) {
        const std::string text = EscapedErrorText(error);
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    std::abort();
}

}  // namespace

std::string EscapedErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& escaped) {
        return escaped.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string FileFailureText(const EInOutError& error) {
    std::string text = error.FileName().empty() ? "standard output" : error.FileName();
    text += ": " + error.Message();
    if (error.SystemError() != 0) text += " (" + SystemReason(error.SystemError()) + ")";
    return text;
}

bool CloseStandardOutput(const std::string& program) {
    const bool failedBefore = std::ferror(stdout) != 0;
    int errnum = 0;
    if (std::fflush(stdout) != 0) errnum = errno;
    // A standard output that was never open fails to close; that loses nothing when nothing
    // was written, and anything written would have failed the flush.
    if (std::fclose(stdout) != 0 && errnum == 0 && errno != EBADF) errnum = errno;
    if (errnum == 0 && !failedBefore) return true;
    // A write that failed earlier, with its errno gone, is told without a code.
    const std::string text =
        errnum == 0 ? std::string("standard output: write error")
                    : FileFailureText(InOutError(InOutErrorCode(errnum, ""), "", errnum));
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
    return false;
}

int RunProgram(const std::string& program, const std::function<int()>& work) {
    std::set_terminate(ExitOnEscapedException);
    int status = 1;
    try {
        status = work();
    } catch (...) {
        const std::string text = EscapedErrorText(std::current_exception());
        std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
        status = 1;
    }
    if (!CloseStandardOutput(program) && status == 0) status = 1;
    return status;
}

}  // namespace kestrow
