#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrow {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int OpenNamelessFile(const std::string& folder) {
    // A file without a name where the file system offers it; otherwise a fresh name, removed at
    // once.
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor >= 0) return descriptor;
    std::string name = folder + "/kestrow-spill-XXXXXX";
    descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return -1;
    if (::unlink(name.c_str()) != 0 || ::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

}  // namespace kestrow
