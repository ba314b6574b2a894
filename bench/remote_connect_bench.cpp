// Connecting to an application server over TLS on this machine: connect, login and listing the
// providers, as the Connect button does. The server is kestrow-appserver started for the run,
// listening with a certificate of a test CA on an address of this machine that is not loopback
// (to loopback the client speaks plain TCP; the traffic still stays on this machine).
// The counter `median_ms` is the median of the measured connects; the first connect (channel
// set-up, the server's first session) is made before them and not counted. `connect_ms`,
// `login_ms` and `list_ms` are the medians of the three steps (the login is the server's
// argon2id check of the password).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "generate/test_support.h"
#include "remote/host_address.h"
#include "sources/remote/remote_server.h"
#include "support/appserver_process.h"

namespace kestrow::bench {
namespace {

using kestrow::testing::NonLoopbackAddress;
using kestrow::testing::RunAppServer;
using kestrow::testing::TAppServerProcess;
using kestrow::testing::TempDir;

constexpr const char* kClsid = "00000000-0000-4000-8000-0000000000be";

// The server of the run with its folder: certificates, configuration, registration.
struct TBenchServer {
    TBenchServer() {
        address = NonLoopbackAddress();
        if (address.empty()) {
            error = "this machine has no address but loopback";
            return;
        }
        const auto certs = RunAppServer("/bin/bash", {KESTROW_MAKE_TEST_CERTS, dir.File("certs"), address});
        const auto hash = RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "secret\n");
        if (certs.exitCode != 0 || hash.exitCode != 0) {
            error = "cannot make the certificates or the password hash: " + certs.err + hash.err;
            return;
        }
        std::ofstream(dir.File("aliases.conf")) << "[DEMO]\nDRIVER=SQLITE\nPATH=" << dir.File("demo.db") << "\n";
        std::ofstream(dir.File("server.conf"))
            << "[server]\nALIASES=" << dir.File("aliases.conf") << "\n\n[class Kestrow.Bench]\nCLSID="
            << kClsid << "\nKIND=appserver\nLOGIN=required\n\n"
            << "[provider Kestrow.Bench/Customers]\nALIAS=DEMO\nTABLE=customers\nKEY=id\n\n"
            << "[provider Kestrow.Bench/Orders]\nALIAS=DEMO\nTABLE=orders\nKEY=id\n\n"
            << "[user Kestrow.Bench/alice]\nPASSWORD=" << hash.out.substr(0, hash.out.find('\n')) << "\n";
        std::filesystem::create_directories(dir.Path() / "classes");
        std::ofstream(dir.File("classes/Kestrow.Bench.conf"))
            << "[class]\nCLSID=" << kClsid << "\nPROGID=Kestrow.Bench\nAPPSERVER=yes\nCA FILE="
            << dir.File("certs/ca.pem") << "\n";
        ::mkdir(dir.File("run").c_str(), 0700);
        server = std::make_unique<TAppServerProcess>(
            KESTROW_APPSERVER,
            std::vector<std::string>{"--config", dir.File("server.conf"), "--listen", address + ":0",
                                     "--cert", dir.File("certs/server.pem"), "--key",
                                     dir.File("certs/server.key")},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.File("run")});
    }

    TempDir dir;
    std::string address;
    std::string error;
    std::unique_ptr<TAppServerProcess> server;
};

void BM_ConnectLoginListProviders(benchmark::State& state) {
    TBenchServer bench;
    if (!bench.error.empty()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    const TClassRegistry registry({bench.dir.Path() / "classes"});
    TMidasConnection msRemote("msRemote", registry);
    TvgRemoteServer rsRemote("rsRemote", msRemote);
    msRemote.SetConnectType(TConnectType::ctSockets);
    msRemote.SetComputerName(bench.address);
    msRemote.SetServerPort(bench.server->Port());
    msRemote.SetServerName("Kestrow.Bench");
    rsRemote.SetUserName("alice");
    rsRemote.SetPassword("secret");
    rsRemote.SetForceAppServer(false);
    std::size_t names = 0;
    // The milliseconds of the whole connect and of its three steps.
    std::vector<double> times[4];
    const auto connect = [&] {
        names = 0;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        rsRemote.SetConnected(true);
        const Clock::time_point connected = Clock::now();
        rsRemote.SetLogged(true);
        const Clock::time_point logged = Clock::now();
        rsRemote.ListProviderNames([&names](const std::string&) { ++names; });
        const Clock::time_point listed = Clock::now();
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        times[0].push_back(ms(listed - start));
        times[1].push_back(ms(connected - start));
        times[2].push_back(ms(logged - connected));
        times[3].push_back(ms(listed - logged));
    };
    connect();
    rsRemote.SetConnected(false);
    for (std::vector<double>& series : times) series.clear();

    for (auto _ : state) {
        connect();
        state.SetIterationTime(times[0].back() / 1000);
        rsRemote.SetConnected(false);
    }
    if (names != 2) state.SkipWithError("the providers were not listed");
    const char* const counters[] = {"median_ms", "connect_ms", "login_ms", "list_ms"};
    for (int i = 0; i < 4; ++i) {
        std::sort(times[i].begin(), times[i].end());
        state.counters[counters[i]] = times[i][times[i].size() / 2];
    }
}
BENCHMARK(BM_ConnectLoginListProviders)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrow::bench
