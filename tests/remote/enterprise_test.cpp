// OLEnterprise: several servers on one port; the first that answers serves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "remote_fixture.h"
#include "server_test_classes.h"

namespace kestrow::testing {
namespace {

class EnterpriseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string config = folder_.WriteConfig("server.conf", RegisterTestClasses(folder_));
        // Two servers on two loopback addresses and one port, each with its own runtime folder
        // (one instance per class and folder).
        const std::string runA = folder_.File("run-a");
        const std::string runB = folder_.File("run-b");
        ::mkdir(runA.c_str(), 0700);
        ::mkdir(runB.c_str(), 0700);
        // Port 0 lets the system choose; the second server reuses whatever port the first one got.
        first_ = folder_.Start(config, {"--listen", "127.0.0.2:0"}, runA);
        port_ = first_->Port();
        // Must run after port_ is read from the first server, or the second would listen on port
        // 0.
        second_ = folder_.Start(config, {"--listen", "127.0.0.3:" + std::to_string(port_)}, runB);
        c_.msRemote.SetConnectType(TConnectType::ctOLEnterprise);
        c_.msRemote.SetServerPort(port_);
        c_.msRemote.SetServerName("Kestrow.Open");
    }

    TRemoteFolder folder_;
    std::unique_ptr<TAppServerProcess> first_;
    std::unique_ptr<TAppServerProcess> second_;
    int port_ = 0;
    // Declared after folder_ so that folder_ is already constructed when TestSettings reads it.
    TRemoteComponents c_{folder_, TestSettings(folder_)};
};

TEST_F(EnterpriseTest, NamesSeparatedByCommasWithTheFirstServerStopped) {
    first_->Stop();
    c_.msRemote.SetComputerName("127.0.0.2, 127.0.0.3");
    EXPECT_EQ(c_.Providers(), (std::vector<std::string>{"Customers", "Orders"}));
}

TEST_F(EnterpriseTest, NamesSeparatedByCommasWithTheSecondServerStopped) {
    second_->Stop();
    c_.msRemote.SetComputerName("127.0.0.2,127.0.0.3");
    EXPECT_EQ(c_.Providers(), (std::vector<std::string>{"Customers", "Orders"}));
}

TEST_F(EnterpriseTest, AllServersStoppedFailsTheConnect) {
    first_->Stop();
    second_->Stop();
    c_.msRemote.SetComputerName("127.0.0.2,127.0.0.3");
    const std::string error = ErrorOf([&] { c_.rsRemote.SetConnected(true); });
    // Only the start is checked; the error names the list exactly as it was given.
    EXPECT_NE(error.find("Cannot connect to 127.0.0.2,127.0.0.3"), std::string::npos) << error;
    EXPECT_FALSE(c_.msRemote.Connected());
}

}  // namespace
}  // namespace kestrow::testing
