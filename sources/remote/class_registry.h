// The class registry: which application servers are registered on this computer. One file per
// class, `<ProgID>.conf`, in INI form with one [class] section:
//
//   [class]
//   CLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10
//   PROGID=Kestrow.Orders
//   APPSERVER=yes
//   COMMAND="/usr/bin/kestrow-appserver" "--config" "/home/me/orders.conf"
//   CA FILE=/home/me/ca.pem
//
// Folders are read in the order given, the files of a folder in file-name order. The files are
// read anew at every question, so a class registered meanwhile is seen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrow {

// One registered class, as its file gives it.
struct TClassRegistration {
    std::filesystem::path file;
    std::string classId;  // as written in the file
    bool hasProgId = false;
    bool progIdIsText = true;  // false for a registry-export form ("dword:...", "hex:...")
    std::string progId;
    bool appServer = false;            // APPSERVER=yes
    std::vector<std::string> command;  // COMMAND split into its arguments; empty when absent
    std::filesystem::path caFile;      // CA FILE; empty when absent
};

class TClassRegistry {
  public:
    explicit TClassRegistry(std::vector<std::filesystem::path> folders);

    // $XDG_DATA_HOME/kestrow/classes (default ~/.local/share/kestrow/classes), then
    // /etc/kestrow/classes.
    static TClassRegistry FromEnvironment();

    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

    // Every registration, in reading order. Missing folders and unreadable files count as empty.
    std::vector<TClassRegistration> Registrations() const;

    // Appends the ProgIDs of the registered application servers to `target`: every class marked
    // APPSERVER=yes that has a PROGID key appends its value (an empty value an empty entry); the
    // target is not emptied first, not sorted, not cleaned of duplicates. A marked class whose
    // PROGID is not text throws ERemoteError "Invalid data type for ''"; what was appended stays.
    void ListRegisteredServers(std::vector<std::string>& target) const;

    // The registration of a ProgID (letter case ignored; the first in reading order wins).
    // Throws ETransportError "Invalid class string" when no class has that ProgID.
    TClassRegistration FindProgId(const std::string& progId) const;

    // The registration of a class identifier (letter case ignored), if any.
    std::optional<TClassRegistration> FindClassId(const std::string& classId) const;

  private:
    std::vector<std::filesystem::path> folders_;
};

}  // namespace kestrow
