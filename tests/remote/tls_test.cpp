// TLS to an address of this machine that is not loopback: the server's certificate must be
// signed by the CA of the registration (or one the system trusts).
#include <gtest/gtest.h>

#include "host_address.h"
#include "remote_fixture.h"
#include "server_test_classes.h"

namespace kestrow::testing {
namespace {

class TlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        address_ = new std::string(NonLoopbackAddress());
        if (address_->empty()) return;
        certs_ = new TempDir;
        const TAppServerRun run =
            RunAppServer("/bin/bash", {KESTROW_MAKE_TEST_CERTS, certs_->Path().string(), *address_});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete address_;
        certs_ = nullptr;
        address_ = nullptr;
    }

    void SetUp() override {
        if (address_->empty()) GTEST_SKIP() << "this machine has no address but loopback";
    }

    std::string Cert(const std::string& name) const { return certs_->File(name); }

    // Starts a server on the address with the given certificate ("server" or "rogue").
    void StartServer(const std::string& certificate, const std::string& registrationKeys) {
        const std::string config =
            folder_.WriteConfig("server.conf", RegisterTestClasses(folder_, registrationKeys));
        server_ = folder_.Start(config,
                                {"--listen", *address_ + ":0", "--cert", Cert(certificate + ".pem"),
                                 "--key", Cert(certificate + ".key")},
                                folder_.RuntimeHome());
    }

    std::string ConnectAndList(std::vector<std::string>& names) {
        c_.msRemote.SetComputerName(*address_);
        c_.msRemote.SetServerPort(server_->Port());
        c_.msRemote.SetConnectType(TConnectType::ctSockets);
        c_.msRemote.SetServerName("Kestrow.Open");
        return ErrorOf([&] { names = c_.Providers(); });
    }

    static std::string* address_;
    static TempDir* certs_;
    TRemoteFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    TRemoteComponents c_{folder_, TestSettings(folder_)};
};

std::string* TlsTest::address_ = nullptr;
TempDir* TlsTest::certs_ = nullptr;

TEST_F(TlsTest, CertificateSignedByTheRegisteredCaIsAccepted) {
    StartServer("server", "CA FILE=" + Cert("ca.pem") + "\n");
    std::vector<std::string> names;
    EXPECT_EQ(ConnectAndList(names), "");
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Orders"}));
}

TEST_F(TlsTest, CertificateTheCaDidNotSignIsRefused) {
    StartServer("rogue", "CA FILE=" + Cert("ca.pem") + "\n");
    std::vector<std::string> names;
    const std::string error = ConnectAndList(names);
    EXPECT_NE(error.find("Cannot connect to " + *address_), std::string::npos) << error;
    EXPECT_FALSE(c_.rsRemote.Connected());
    EXPECT_TRUE(names.empty());
}

TEST_F(TlsTest, WithoutACaFileTheSystemTrustStoreDecides) {
    // The test CA is not one the system trusts.
    StartServer("server", "");
    std::vector<std::string> names;
    EXPECT_NE(ConnectAndList(names), "");
    EXPECT_FALSE(c_.rsRemote.Connected());
}

TEST_F(TlsTest, PlainServerOffLoopbackIsNotSpokenToInTheClear) {
    // A server with TLS refuses a plain client; here the client refuses a plain server: a
    // plain listener on loopback is reached by TLS when named by a non-loopback name.
    const std::string config = folder_.WriteConfig("server.conf", RegisterTestClasses(folder_));
    server_ = folder_.Start(config, {"--listen", "127.0.0.1:0"}, folder_.RuntimeHome());
    c_.msRemote.SetComputerName("127.0.0.1,localhost.invalid");
    c_.msRemote.SetServerPort(server_->Port());
    c_.msRemote.SetConnectType(TConnectType::ctOLEnterprise);
    c_.msRemote.SetServerName("Kestrow.Open");
    EXPECT_NE(ErrorOf([&] { c_.Providers(); }), "");
}

}  // namespace
}  // namespace kestrow::testing
