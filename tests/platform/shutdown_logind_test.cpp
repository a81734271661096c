// The real ExitWindowsEx against a mock logind on a private bus. Nothing here
// may reach the machine's own system bus: main points DBUS_SYSTEM_BUS_ADDRESS
// at a socket that does not exist before any test runs, and each test points
// it at its own bus.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/shutdown.h"
#include "tests/support/mock_logind.h"

namespace {

using platform::ExitWindowsEx;
using platform::LastShutdownError;
using testing_support::MockLogind;

constexpr unsigned kPowerOff = platform::EWX_SHUTDOWN | platform::EWX_FORCE | platform::EWX_POWEROFF;

class ShutdownLogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_unique<MockLogind>();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().c_str(), 1);
    }
    void TearDown() override {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->MissingAddress().c_str(), 1);
        bus.reset();
    }

    std::unique_ptr<MockLogind> bus;
};

TEST_F(ShutdownLogindTest, PowerOffArrivesOnceAndNotInteractive) {
    bus->StartLogind();
    EXPECT_EQ(ExitWindowsEx(kPowerOff, 0), platform::TRUE) << LastShutdownError();
    EXPECT_EQ(LastShutdownError(), "");
    const auto calls = bus->PowerOffCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"false"}) << "interactive = false";
}

TEST_F(ShutdownLogindTest, ARefusalGivesFalseAndTheServicesReason) {
    bus->StartLogind();
    bus->RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    EXPECT_EQ(ExitWindowsEx(kPowerOff, 0), platform::FALSE);
    EXPECT_EQ(LastShutdownError(), "Access denied");
    EXPECT_EQ(bus->PowerOffCalls().size(), 1u);
}

TEST_F(ShutdownLogindTest, ABusWithoutLogindGivesFalseAndAReason) {
    EXPECT_EQ(ExitWindowsEx(kPowerOff, 0), platform::FALSE);
    EXPECT_NE(LastShutdownError().find("org.freedesktop.login1"), std::string::npos) << LastShutdownError();
}

TEST_F(ShutdownLogindTest, NoBusAtAllGivesFalseAndAReason) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->MissingAddress().c_str(), 1);
    EXPECT_EQ(ExitWindowsEx(kPowerOff, 0), platform::FALSE);
    EXPECT_NE(LastShutdownError().find("No such file or directory"), std::string::npos) << LastShutdownError();
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: no call may fall back to the real system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vespra-tests-have-no-system-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
