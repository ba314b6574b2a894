// Remote data over loopback, side by side with psql in one run:
//   open   all rows of a provider over table TABLE of a PostgreSQL database into the client
//          dataset (socket transport), against `psql -c 'copy (select * from TABLE order by id)
//          to stdout'`; prints both times, the COPY text's size and the client's memory;
//   apply  ROWS modified rows sent in one ApplyUpdates, against `psql -1 -f` running the same
//          UPDATE statements.
//
//   kestrow-remote-data-bench PGHOST PGPORT DATABASE TABLE [ROWS]
//
// The server is kestrow-appserver, started for the run on 127.0.0.1 with the database as its
// alias; the table needs an integer key `id` and a text column `name`.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "generate/test_support.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/remote_server.h"
#include "support/appserver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrow::testing::TAppServerProcess;
using kestrow::testing::TempDir;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs a shell command line of the benchmark's own making; returns its time in ms.
double Timed(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double ms = Since(start);
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PGHOST PGPORT DATABASE TABLE [ROWS]\n", argv[0]);
        return 2;
    }
    const std::string host = argv[1], port = argv[2], database = argv[3], table = argv[4];
    const int rows = argc > 5 ? std::atoi(argv[5]) : 10000;
    const std::string psql = "PGHOST='" + host + "' PGPORT=" + port + " psql -X -q -d " + database;
    try {
        TempDir dir;
        std::ofstream(dir.File("aliases.conf"))
            << "[BENCH]\nDRIVER=POSTGRES\nSERVER NAME=" << host << "\nPORT=" << port
            << "\nDATABASE NAME=" << database << "\nUSER NAME=postgres\n";
        std::ofstream(dir.File("server.conf"))
            << "[server]\nALIASES=" << dir.File("aliases.conf")
            << "\n\n[class Kestrow.Bench]\nCLSID=00000000-0000-4000-8000-0000000000bd\nKIND=appserver\n"
               "LOGIN=none\n\n[provider Kestrow.Bench/T]\nALIAS=BENCH\nTABLE="
            << table << "\nKEY=id\nUPDATE MODE=key\n";
        std::ofstream(dir.File("Kestrow.Bench.conf"))
            << "[class]\nCLSID=00000000-0000-4000-8000-0000000000bd\nPROGID=Kestrow.Bench\n"
               "APPSERVER=yes\n";
        TAppServerProcess server(KESTROW_APPSERVER,
                                 {"--config", dir.File("server.conf"), "--listen", "127.0.0.1:0"},
                                 {"XDG_RUNTIME_DIR=" + dir.Path().string()});

        const double copyMs = Timed(psql + " -c 'copy (select * from " + table +
                                    " order by id) to stdout' > " + dir.File("t.copy"));
        const auto copyBytes = std::filesystem::file_size(dir.File("t.copy"));
        std::filesystem::remove(dir.File("t.copy"));

        const kestrow::TClassRegistry registry({dir.Path()});
        kestrow::TMidasConnection msRemote("msRemote", registry);
        kestrow::TvgRemoteServer rsRemote("rsRemote", msRemote);
        msRemote.SetConnectType(kestrow::TConnectType::ctSockets);
        msRemote.SetComputerName("127.0.0.1");
        msRemote.SetServerPort(server.Port());
        msRemote.SetServerName("Kestrow.Bench");
        kestrow::TvgClientDataSet cdClient("cdClient");
        cdClient.SetRemoteServer([&]() -> kestrow::TAppServer& { return rsRemote.AppServer(); });
        cdClient.SetProviderName("T");
        rsRemote.SetConnected(true);

        const long rssBefore = MaxRssKb();
        auto start = Clock::now();
        cdClient.Open();
        const double openMs = Since(start);
        const long rssAfter = MaxRssKb();
        std::printf("copy: %.1f ms, %.1f MB\n", copyMs, copyBytes / 1e6);
        std::printf("open: %.1f ms (%.2f x copy), %lld rows, store %.1f MB (%.2f x copy text), "
                    "max RSS growth %.1f MB (%.2f x copy text)\n",
                    openMs, openMs / copyMs, static_cast<long long>(cdClient.RecordCount()),
                    cdClient.MemoryBytes() / 1e6,
                    static_cast<double>(cdClient.MemoryBytes()) / static_cast<double>(copyBytes),
                    (rssAfter - rssBefore) / 1e3,
                    (rssAfter - rssBefore) * 1e3 / static_cast<double>(copyBytes));

        // The same change both ways: every name of the first ROWS rows gets a suffix.
        std::ofstream script(dir.File("updates.sql"));
        start = Clock::now();
        cdClient.MoveFirst();
        for (int i = 0; i < rows && !cdClient.AtEnd(); ++i, cdClient.MoveNext()) {
            const std::string id = cdClient.FieldNamed("id").TextValue();
            std::string name = cdClient.FieldNamed("name").TextValue() + " x";
            cdClient.Edit();
            cdClient.FieldNamed("name").SetValue(name);
            cdClient.Post();
            std::string quoted;
            for (char c : name + " y") quoted += c == '\'' ? std::string("''") : std::string(1, c);
            script << "UPDATE " << table << " SET name = '" << quoted << "' WHERE id = " << id << ";\n";
        }
        script.close();
        const double editMs = Since(start);
        start = Clock::now();
        const int refused = cdClient.ApplyUpdates(-1);
        const double applyMs = Since(start);
        const double psqlMs = Timed(psql + " -v ON_ERROR_STOP=1 -1 -f " + dir.File("updates.sql") +
                                    " > /dev/null");
        std::printf("edit: %.1f ms for %d rows\n", editMs, rows);
        std::printf("apply: %.1f ms, %d refused; psql -1 -f: %.1f ms (%.2f x psql)\n", applyMs,
                    refused, psqlMs, applyMs / psqlMs);
        std::printf("max RSS %ld KB\n", MaxRssKb());
        return refused == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrow-remote-data-bench: %s\n", error.what());
        return 1;
    }
}
