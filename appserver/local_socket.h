// The local-activation sockets: one Unix-domain socket per class in a folder of the user's own,
// `$XDG_RUNTIME_DIR/kestrow/<clsid>.sock`, or `/tmp/kestrow-<uid>/<clsid>.sock` without
// XDG_RUNTIME_DIR.
#pragma once

#include <filesystem>
#include <string>

namespace kestrow::appserver {

// The folder of the sockets, created with mode 0700 when missing. Throws when it exists but
// belongs to someone else or is open to others, or cannot be made.
std::filesystem::path LocalSocketFolder();

// The socket of a class in `folder`.
std::filesystem::path LocalSocketPath(const std::filesystem::path& folder,
                                      const std::string& classId);

enum class TSocketState {
    Absent,  // no file there
    Stale,   // a file that nobody answers on
    Live,    // another process serves on it
};

// Looks at the socket file by connecting to it.
TSocketState ProbeLocalSocket(const std::filesystem::path& path);

// Throws when the path does not fit a Unix-domain socket address.
void CheckSocketPathLength(const std::filesystem::path& path);

}  // namespace kestrow::appserver
