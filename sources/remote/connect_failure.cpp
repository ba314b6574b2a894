/*
 * Turns a failed gRPC status into a readable reason: the status message is lower-cased, and the
 * text of the first table entry whose phrase it contains is returned, with a general fallback when
 * none matches.
 */
#include "sources/remote/connect_failure.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kestrow {

namespace {

struct TReason {
    const char* found;  // in the status's message, letter case ignored
    const char* text;
};

// The first that matches wins: a refused handshake mentions the socket's words as well.
constexpr TReason kReasons[] = {
    {"handshake", "the secure connection was refused (the server's certificate was not accepted)"},
    {"certificate", "the secure connection was refused (the server's certificate was not accepted)"},
    {"connection refused", "the connection was refused"},
    {"no such file or directory", "the connection was refused"},
    {"dns resolution failed", "the server's name is not known"},
    {"name or service not known", "the server's name is not known"},
    {"no route to host", "there is no route to the server"},
    {"network is unreachable", "there is no route to the server"},
    {"connection reset", "the server ended the connection"},
    {"timed out", "no server answered in time"},
    {"deadline exceeded", "no server answered in time"},
};

std::string Lower(std::string text) {
    // The unsigned char parameter keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string ConnectFailureText(const grpc::Status& status) {
    const std::string message = Lower(status.error_message());
    for (const TReason& reason : kReasons) {
        // Example: "...last error: UNKNOWN: ...: Connection refused" lowers to contain "connection
        // refused", matches no handshake or certificate entry first, and gives "the connection was
        // refused".
        if (message.find(reason.found) != std::string::npos) return reason.text;
    }
    return "the server could not be reached";
}

}  // namespace kestrow
