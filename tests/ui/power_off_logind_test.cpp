// The main window on the headless backend with the real power-off request,
// against a mock logind that never answers or answers late. The window's
// clock is virtual; the answer comes from another process in real time, so
// the test waits for the watched descriptor, never for a fixed time.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/shutdown.h"
#include "tests/support/headless_app.h"
#include "tests/support/mock_logind.h"
#include "tests/support/start_time_directory.h"
#include "ui/main_window.h"

namespace {

using namespace testing_support;
using std::chrono::seconds;

constexpr char kNoAnswer[] = "Power-off request sent; no answer from the system yet.";

// Each test gets its own mock bus and start-time file, while the program's code runs in this
// process and finds the bus through the environment.
class PowerOffLogindTest : public HeadlessApp {
protected:
    void SetUp() override {
        bus = std::make_unique<MockLogind>();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().c_str(), 1);
        // The process id keeps test programs running side by side apart; tests within one process
        // reuse the path, one after another.
        configDir = std::filesystem::temp_directory_path() / ("vespra-answer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(configDir);
        UseWindowsDirectory(configDir);
        // The temporary stream closes at the end of this statement, so the two-second start time
        // is on disk before any form is created.
        std::ofstream(configDir / "Vespra.ini", std::ios::binary) << "000002";
        bus->StartLogind();
    }
    void TearDown() override {
        // Runs while the bus object still exists, since it supplies the address that later calls
        // are pointed to.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->MissingAddress().c_str(), 1);
        std::filesystem::remove_all(configDir);
    }

    // Three virtual seconds carry a two-second countdown past zero. A failed ASSERT here leaves
    // only this helper, and the calling test goes on.
    void StartAndRunToTheRequest() {
        app.Title = "Vespra";
        form = &app.CreateForm<ui::TForm1>();
        form->Show();
        Advance(seconds(3));
        ASSERT_EQ(form->Label1.Caption(), "00:00:00");
    }

    std::unique_ptr<MockLogind> bus;
    std::filesystem::path configDir;
    ui::TForm1* form = nullptr;
};

TEST_F(PowerOffLogindTest, ALogindThatNeverAnswersGetsOneRequestAndTheTruthAfter25Seconds) {
    bus->AnswerPowerOffAfter(3600);
    StartAndRunToTheRequest();
    // The call is logged by another process in real time, so it is awaited before the virtual
    // clock moves on: 24 seconds show nothing, and one more makes 25.
    ASSERT_TRUE(ServeUntil([&] { return bus->LoggedPowerOffCalls() == 1; }));
    Advance(seconds(24));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(form->Label1.Caption(), "00:00:00");
    Advance(seconds(1));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    Advance(seconds(60));
    EXPECT_EQ(bus->LoggedPowerOffCalls(), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
}

TEST_F(PowerOffLogindTest, ARefusalThatComesLateIsShown) {
    bus->RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied", 1);
    StartAndRunToTheRequest();
    // The pending answer turns null once it has been dealt with, so the box can be checked right
    // after.
    ASSERT_TRUE(ServeUntil([] { return platform::PendingShutdownAnswer() == nullptr; }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Power-off request failed: Access denied."});
}

TEST_F(PowerOffLogindTest, ARefusalAfterTheWaitChangesNothing) {
    bus->RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied", 1);
    StartAndRunToTheRequest();
    // These 25 seconds are virtual and pass almost at once, ahead of the mock's refusal, which is
    // delayed in real time.
    Advance(seconds(25));
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    // Without this wait the last checks could pass merely because the refusal had not arrived yet.
    ASSERT_TRUE(ServeUntil([] { return platform::PendingShutdownAnswer() == nullptr; })) << "the answer was read";
    Advance(seconds(5));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(bus->LoggedPowerOffCalls(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: no call may fall back to the real buses.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vespra-tests-have-no-system-bus", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vespra-tests-have-no-session-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
