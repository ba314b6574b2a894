/*
 * Places each class's Unix-domain socket in a per-user folder that is checked before use, and
 * probes an existing socket file by connecting to it.
 */
#include "appserver/local_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "appserver/text_util.h"
#include "generate/errors.h"

namespace kestrow::appserver {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const fs::path& folder, const std::string& why) {
    throw EInvalidOp("Cannot use the socket folder " + folder.string() + ": " + why);
}

// Makes the folder with mode 0700, or checks an existing one: ours and closed to others.
void PrepareFolder(const fs::path& folder) {
    // EEXIST is let through so that an existing folder is checked below; any other mkdir failure
    // refuses it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Refuse(folder, std::strerror(errno));
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder fails the S_ISDIR
    // test.
    if (::lstat(folder.c_str(), &info) != 0) Refuse(folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) Refuse(folder, "not a folder");
    if (info.st_uid != ::geteuid()) Refuse(folder, "it belongs to another user");
    // Any group or other permission bit, mode 0750 for example, refuses the folder.
    if ((info.st_mode & 077) != 0) Refuse(folder, "it is open to other users");
}

}  // namespace

fs::path LocalSocketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder = runtime != nullptr && *runtime != '\0'
                          ? fs::path(runtime) / "kestrow"
                          : fs::path("/tmp") / ("kestrow-" + std::to_string(::geteuid()));
    PrepareFolder(folder);
    return folder;
}

fs::path LocalSocketPath(const fs::path& folder, const std::string& classId) {
    return folder / (ToLowerAscii(classId) + ".sock");
}

void CheckSocketPathLength(const fs::path& path) {
    // sun_path needs room for the terminating NUL, so a path of exactly its size is refused too.
    if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
        throw EInvalidOp("The socket path " + path.string() +
                         " is too long for a Unix-domain socket");
    }
}

TSocketState ProbeLocalSocket(const fs::path& path) {
    struct stat info {};
    // Any lstat failure, not only a missing file, counts as Absent.
    if (::lstat(path.c_str(), &info) != 0) return TSocketState::Absent;
    if (!S_ISSOCK(info.st_mode))
        throw EInvalidOp(path.string() + " is in the way: it is not a socket");
    CheckSocketPathLength(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw EInvalidOp(std::string("Cannot make a socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the length checked above, so the copied path stays
    // NUL-terminated.
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    // Any failed connect reads as Stale; the descriptor is closed either way.
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered ? TSocketState::Live : TSocketState::Stale;
}

}  // namespace kestrow::appserver
