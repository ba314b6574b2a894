// A kestrow-appserver started for a test: its configuration, alias file and runtime folder in a
// temporary folder, listening on a free loopback port.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appserver/password.h"
#include "broker_client.h"
#include "generate/test_support.h"
#include "support/appserver_process.h"

namespace kestrow::testing {

inline constexpr const char* kOrdersClsid = "5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10";

// The argon2id hash of "secret", made once for the whole test program, cheap to check.
inline const std::string& SecretHash() {
    static const std::string hash =
        appserver::HashPassword("secret", appserver::TPasswordCost::Minimal);
    return hash;
}

class TServerFolder {
  public:
    TServerFolder() { ::mkdir(RuntimeDir().c_str(), 0700); }

    std::string RuntimeDir() const { return dir_.File("run"); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    const TempDir& Dir() const { return dir_; }

    // Writes a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
        return File(name);
    }

    // The environment of a server of this folder.
    std::vector<std::string> Environment() const {
        std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + RuntimeDir(),
                                             "XDG_DATA_HOME=" + File("data"),
                                             "XDG_CONFIG_HOME=" + File("config")};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return environment;
    }

    // More variables for the servers of this folder.
    std::vector<std::string> extraEnvironment;

    // Writes the configuration ("[server]" with a short login delay comes first) and starts the
    // server on it with `extra` arguments.
    std::unique_ptr<TAppServerProcess> Start(
        const std::string& classes, std::vector<std::string> extra = {"--listen", "127.0.0.1:0"},
        const std::string& serverKeys = "LOGIN DELAY MS=50\n") const {
        const std::string config = Write("server.conf", "[server]\n" + serverKeys + classes);
        std::vector<std::string> args{"--config", config};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<TAppServerProcess>(KESTROW_APPSERVER, args, Environment());
    }

  private:
    TempDir dir_;
};

// A class section with its CLSID (a distinct one per ProgID of the tests).
inline std::string ClassSection(const std::string& progId, const std::string& clsid,
                                const std::string& keys) {
    return "[class " + progId + "]\nCLSID=" + clsid + "\n" + keys;
}

}  // namespace kestrow::testing
