// A folder for the client tests against kestrow-appserver: the class registry the client reads,
// the server's configuration and alias file, a runtime folder, and the two components.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/remote/class_registry.h"
#include "sources/remote/midas_connection.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/remote_server.h"
#include "support/appserver_process.h"

namespace kestrow::testing {

// The argon2id hash of "secret", made once by the server program itself.
inline const std::string& SecretHash() {
    static const std::string hash = [] {
        const TAppServerRun run = RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "secret\n");
        if (run.exitCode != 0) throw std::runtime_error("passwd failed: " + run.err);
        return run.out.substr(0, run.out.find('\n'));
    }();
    return hash;
}

// A class of the test configuration: its section with the two providers and the user alice.
inline std::string ClassConfig(const std::string& progId, const std::string& clsid,
                               const std::string& keys) {
    return "[class " + progId + "]\nCLSID=" + clsid + "\n" + keys + "\n[provider " + progId +
           "/Customers]\nALIAS=DEMO\nTABLE=customers\nKEY=id\n\n[provider " + progId +
           "/Orders]\nALIAS=DEMO\nTABLE=orders\nKEY=id\n\n[user " + progId +
           "/alice]\nPASSWORD=" + SecretHash() + "\n\n";
}

class TRemoteFolder {
  public:
    TRemoteFolder() {
        std::filesystem::create_directories(ClassesFolder());
        ::mkdir(RuntimeHome().c_str(), 0700);
        WriteBytes(dir_.File("aliases.conf"),
                   "[DEMO]\nDRIVER=SQLITE\nPATH=" + dir_.File("demo.db") + "\n");
    }

    std::filesystem::path ClassesFolder() const { return dir_.Path() / "classes"; }
    // What XDG_RUNTIME_DIR is for the servers of this folder.
    std::string RuntimeHome() const { return dir_.File("run"); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // Registers a class for the client (marked as an application server).
    void Register(const std::string& progId, const std::string& clsid,
                  const std::string& extraKeys = {}) const {
        WriteBytes((ClassesFolder() / (progId + ".conf")).string(),
                   "[class]\nCLSID=" + clsid + "\nPROGID=" + progId + "\nAPPSERVER=yes\n" +
                       extraKeys);
    }

    // Writes a server configuration and returns its path.
    std::string WriteConfig(const std::string& name, const std::string& classes,
                            const std::string& serverKeys = {}) const {
        const std::string file = dir_.File(name);
        WriteBytes(file, "[server]\nALIASES=" + dir_.File("aliases.conf") +
                             "\nLOGIN DELAY MS=50\n" + serverKeys + "\n" + classes);
        return file;
    }

    // Starts a server on a configuration with `extra` arguments and its own runtime folder;
    // `environment` adds variables ("KEY=VALUE") for the server.
    std::unique_ptr<TAppServerProcess> Start(const std::string& config,
                                             std::vector<std::string> extra,
                                             const std::string& runtimeHome,
                                             std::vector<std::string> environment = {}) const {
        std::vector<std::string> args{"--config", config};
        args.insert(args.end(), extra.begin(), extra.end());
        environment.push_back("XDG_RUNTIME_DIR=" + runtimeHome);
        environment.push_back("XDG_DATA_HOME=" + dir_.File("data"));
        return std::make_unique<TAppServerProcess>(KESTROW_APPSERVER, args, environment);
    }

  private:
    TempDir dir_;
};

// The two components over the folder's registry, with the test's transport settings.
struct TRemoteComponents {
    TRemoteComponents(const TRemoteFolder& folder, TTransportSettings settings)
        : registry({folder.ClassesFolder()}),
          msRemote("msRemote", registry, std::move(settings)),
          rsRemote("rsRemote", msRemote) {}

    // The provider names as ListProviderNames gives them.
    std::vector<std::string> Providers() {
        std::vector<std::string> names;
        rsRemote.ListProviderNames([&names](const std::string& name) { names.push_back(name); });
        return names;
    }

    TClassRegistry registry;
    TMidasConnection msRemote;
    TvgRemoteServer rsRemote;
};

inline TTransportSettings TestSettings(const TRemoteFolder& folder) {
    TTransportSettings settings;
    settings.runtimeFolder = std::filesystem::path(folder.RuntimeHome()) / "kestrow";
    settings.hostName = "kestrow-test-host";
    return settings;
}

// Runs `action` and gives back the message of the kestrow::Exception it throws ("" if none).
template <typename Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

}  // namespace kestrow::testing
