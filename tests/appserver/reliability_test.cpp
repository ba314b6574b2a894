// The server under load: many sessions opened and dropped (some by killing the client process)
// leave its memory and open files flat, and 50 clients at once are all served.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <thread>

#include "server_fixture.h"
#include "support/address_sanitizer.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow::testing {
namespace {

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

int OpenFiles(pid_t pid) {
    int count = 0;
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return -1;
    while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class ReliabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
#ifdef KESTROW_ADDRESS_SANITIZER
        // The address sanitizer keeps freed memory back to catch late uses; its quarantine would
        // read as growth here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        folder_.extraEnvironment.push_back(
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
            ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
#endif
        server_ = folder_.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                                    "[provider Kestrow.Orders/Items]\nALIAS=T\nTABLE=items\n",
                                {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        target_ = "127.0.0.1:" + std::to_string(server_->Port());
    }

    // One session: create, the names, now and then the records; then closed or just dropped.
    void Session(int i) {
        TBrokerStream stream(target_);
        ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
        ASSERT_TRUE(stream.ProviderNames().has_result());
        if (i % 3 == 0) {
            v1::ClientMessage records;
            records.mutable_get_records()->set_provider("Items");
            records.mutable_get_records()->set_packet_records(-1);
            records.set_call_id(stream.NextCallId());
            stream.Send(records);
            v1::ServerMessage reply;
            do reply = stream.Read();
            while (!reply.has_records_end() && !reply.has_error());
            ASSERT_TRUE(reply.has_records_end()) << reply.DebugString();
        }
        if (i % 2 == 0) stream.Close();  // otherwise the stream is cancelled on the way out
    }

    // `sessions` sessions from `threads` threads.
    void Sessions(int sessions, int threads) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = next++; i < sessions; i = next++) Session(i);
            });
        }
        for (std::thread& worker : workers) worker.join();
    }

    // A client process holding `count` objects, killed once they are all made.
    void KilledClient(int count) {
        using namespace appserver_process_detail;
        TChild child = StartChild(KESTROW_HOLD_SESSIONS,
                                  {target_, "Kestrow.Orders", std::to_string(count)}, {});
        ::close(child.in);
        std::string out;
        char buffer[64];
        ssize_t n;
        while (out.find("ready\n") == std::string::npos &&
               (n = ::read(child.out, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        ::kill(child.pid, SIGKILL);
        int status = 0;
        WaitForExit(child.pid, std::chrono::seconds(10), status);
        ::close(child.out);
        ::close(child.err);
        EXPECT_EQ(out, "ready\n");
    }

    // Waits until the server has ended every session it opened (it logs both).
    void WaitAllClosed(std::size_t atLeast) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            const std::string log = server_->Stderr();
            const std::size_t opened = Count(log, ": opened\n");
            if (opened >= atLeast && Count(log, ": closed\n") == opened) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "sessions still open";
    }

    SqliteFixture db_{
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c');"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::string target_;
};

TEST_F(ReliabilityTest, ThousandSessionsOpenedAndDroppedLeaveMemoryAndFilesFlat) {
    // Warm up: the server's threads, allocator arenas and the engine reach their working size.
    Sessions(300, 4);
    KilledClient(25);
    WaitAllClosed(325);
    const long rssBefore = ResidentKb(server_->Pid());
    const int filesBefore = OpenFiles(server_->Pid());

    Sessions(900, 4);
    for (int i = 0; i < 4; ++i) KilledClient(25);
    WaitAllClosed(325 + 1000);
    const long rssAfter = ResidentKb(server_->Pid());
    const int filesAfter = OpenFiles(server_->Pid());

    EXPECT_LE(filesAfter, filesBefore + 2)
        << "open files before " << filesBefore << ", after " << filesAfter;
    EXPECT_LE(rssAfter, rssBefore + rssBefore / 10 + 3072)
        << "resident kB before " << rssBefore << ", after " << rssAfter;
    EXPECT_TRUE(server_->Running());
}

TEST_F(ReliabilityTest, FiftyClientsAtOnceAreAllServed) {
    constexpr int kClients = 50;
    std::latch allCreated(kClients);
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            TBrokerStream stream(target_);
            const bool created = stream.Create("Kestrow.Orders").has_created();
            allCreated.count_down();
            allCreated.wait();  // every client holds its object before any goes on
            if (!created) return;
            int ok = 0;
            for (int call = 0; call < 20; ++call) {
                const v1::ServerMessage names = stream.ProviderNames();
                ok += names.has_result() && names.result().array().items_size() == 1;
            }
            if (ok == 20 && stream.Close().ok()) ++served;
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(served.load(), kClients);
}

}  // namespace
}  // namespace kestrow::testing
