// The main window on the headless backend with the real inhibitor lock and
// warning, against python3-dbusmock's logind on a private system bus and its
// notification daemon on a private session bus. The window's clock is
// virtual; the mocks answer in real time, so the test waits for conditions,
// never for a fixed time.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/power_off_warning.h"
#include "platform/sleep_block.h"
#include "tests/support/headless_app.h"
#include "tests/support/mock_logind.h"
#include "tests/support/start_time_directory.h"
#include "tests/support/window_points.h"
#include "ui/main_window.h"

namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A lock of each kind on its own: the pair "sleep:idle" is refused to
// inactive and seatless sessions.
const std::vector<std::string> kLocks{"idle Vespra Counting down to power-off block",
                                      "sleep Vespra Counting down to power-off block"};
constexpr char kNoSystemBus[] = "unix:path=/nonexistent/vespra-tests-have-no-system-bus";
constexpr char kNoSessionBus[] = "unix:path=/nonexistent/vespra-tests-have-no-session-bus";

// The window and both buses, for one run of the program.
struct CountdownRun : HeadlessDriver {
    CountdownRun(MockLogind& system, const std::string& startTime) : system(system) {
        configDir = std::filesystem::temp_directory_path() / ("vespra-guards-" + std::to_string(::getpid()));
        std::filesystem::create_directories(configDir);
        UseWindowsDirectory(configDir);
        std::ofstream(configDir / "Vespra.ini", std::ios::binary) << startTime;
        app.Title = "Vespra";
        form = &app.CreateForm<ui::TForm1>();
        form->Show();
        Pump();
    }
    ~CountdownRun() override { std::filesystem::remove_all(configDir); }

    bool Locked() {
        return ServeUntil([&] { return system.Inhibitors() == kLocks; });
    }
    bool Unlocked() {
        return ServeUntil([&] { return system.Inhibitors().empty(); });
    }
    void ClickInWindow(platform::Point p) {
        MoveTo(form->Left() + p.X, form->Top() + p.Y);
        Press();
        Release();
        Advance(milliseconds(600));
    }

    MockLogind& system;
    std::filesystem::path configDir;
    ui::TForm1* form = nullptr;
};

class PowerOffSafeguardsDbusTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_unique<MockLogind>();
        session = std::make_unique<MockLogind>(MockLogind::Kind::Session);
        system->StartLogind();
        session->StartNotifications();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", system->Address().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", session->Address().c_str(), 1);
    }
    void TearDown() override {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoSystemBus, 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
    }
    std::vector<std::string> Notified() const { return session->NotificationCalls("Notify"); }
    std::vector<std::string> Closed() const { return session->NotificationCalls("CloseNotification"); }
    template <class Done>
    static bool WaitFor(Done done) {
        const auto end = std::chrono::steady_clock::now() + seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(20));
        return done();
    }

    std::unique_ptr<MockLogind> system;
    std::unique_ptr<MockLogind> session;
};

TEST_F(PowerOffSafeguardsDbusTest, TheLockIsHeldWhileCountingOnly) {
    CountdownRun run(*system, "000004");
    EXPECT_TRUE(run.Locked());
    run.ClickInWindow(kNewOrOk);
    EXPECT_TRUE(run.Unlocked()) << "edit mode releases it";
    run.ClickInWindow(kNewOrOk);
    EXPECT_TRUE(run.Locked()) << "OK takes it again";
    run.Advance(seconds(5));
    ASSERT_TRUE(run.ServeUntil([&] { return system->LoggedPowerOffCalls() == 1; }));
    EXPECT_TRUE(run.Unlocked()) << "the request releases it";
}

// The program starts loading libsystemd beside the display's answers. A lock
// asked for while it still loads holds up nothing: the countdown's rounds go
// on, and the lock is taken once the library is in. Here the loader is kept
// busy by a library of the test's own until the test lets it end.
TEST_F(PowerOffSafeguardsDbusTest, ALockAskedForWhileTheLibraryLoadsHoldsUpNothingAndIsTakenOnceItIsIn) {
    // A first run leaves the glyphs and the picture in a cache of the test's
    // own, which no other test rewrites: the second run then loads no library
    // of its own, which would wait for the loader.
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("vespra-guards-cache-" + std::to_string(::getpid()));
    const char* const cacheBefore = std::getenv("XDG_CACHE_HOME");
    const std::string cacheHome = cacheBefore != nullptr ? cacheBefore : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    {
        CountdownRun warm(*system, "000004");
        ASSERT_TRUE(warm.Locked());
        warm.Advance(seconds(1));
    }
    ASSERT_TRUE(WaitFor([&] { return system->Inhibitors().empty(); }));
    int began[2];
    int go[2];
    ASSERT_EQ(pipe(began), 0);
    ASSERT_EQ(pipe(go), 0);
    setenv("VESPRA_SLOW_LIBRARY_FDS", (std::to_string(began[1]) + "," + std::to_string(go[0])).c_str(), 1);
    std::thread slow([] { dlopen(VESPRA_SLOW_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
    char byte = 0;
    ASSERT_EQ(read(began[0], &byte, 1), 1);
    // libsystemd is linked into this test, but its dlopen still waits for the loader.
    platform::SystemSleepBlock().Prepare();
    const auto asked = std::chrono::steady_clock::now();
    CountdownRun run(*system, "000004");
    run.Advance(seconds(1));
    const auto served = std::chrono::steady_clock::now() - asked;
    const bool lockedMeanwhile = !system->Inhibitors().empty();
    byte = 1;
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    slow.join();
    for (const int fd : {began[0], began[1], go[0], go[1]}) close(fd);
    unsetenv("VESPRA_SLOW_LIBRARY_FDS");
    if (cacheBefore != nullptr) setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(cache);
    EXPECT_LT(served, seconds(2)) << "the rounds waited for the loader";
    EXPECT_FALSE(lockedMeanwhile);
    EXPECT_TRUE(run.Locked());
}

// A session without a seat: logind's policy refuses it the sleep lock, and
// the idle lock alone keeps the machine from sleeping on its own, unremarked.
TEST_F(PowerOffSafeguardsDbusTest, ARefusedSleepLockLeavesTheIdleLockHeldWithoutAComplaint) {
    system->RefuseInhibit("sleep");
    testing::internal::CaptureStderr();
    CountdownRun run(*system, "000004");
    const bool idleHeld = run.ServeUntil(
        [&] { return system->Inhibitors() == std::vector<std::string>{kLocks.front()}; });
    run.Advance(seconds(1));
    const std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(idleHeld);
    EXPECT_EQ(complaints, "");
    run.Advance(seconds(4));
    ASSERT_TRUE(run.ServeUntil([&] { return system->LoggedPowerOffCalls() == 1; }));
    EXPECT_TRUE(run.Unlocked()) << "the request releases it";
}

TEST_F(PowerOffSafeguardsDbusTest, TheLockGoesWithTheProgram) {
    {
        CountdownRun run(*system, "000100");
        ASSERT_TRUE(run.Locked());
        run.ClickInWindow(kClose);
        ASSERT_TRUE(run.app.Terminated());
    }
    EXPECT_TRUE(WaitFor([&] { return system->Inhibitors().empty(); }));
}

TEST_F(PowerOffSafeguardsDbusTest, TheWarningComesWithItsFieldsWhenAMinuteIsLeftAndGoesInEditMode) {
    CountdownRun run(*system, "000102");
    run.Advance(seconds(1));
    EXPECT_FALSE(platform::SystemPowerOffWarning().Watched()) << "no session bus before the warning";
    run.Advance(seconds(1));
    ASSERT_EQ(run.form->Label1.Caption(), "00:01:00");
    ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
    EXPECT_EQ(Notified().front(),
              "\"Vespra\" 0 \"vespra\" \"Vespra\" \"The computer will power off in 1 minute\" "
              "[\"default\", \"Show\", \"show\", \"Show\", \"cancel\", \"Cancel power-off\"] "
              "{\"urgency\": 2} 65000");
    run.ClickInWindow(kNewOrOk);
    EXPECT_TRUE(run.ServeUntil([&] { return Closed() == std::vector<std::string>{"1"}; }));
    EXPECT_FALSE(platform::SystemPowerOffWarning().Watched()) << "the connection went with the warning";
}

TEST_F(PowerOffSafeguardsDbusTest, ACountdownOfHalfAMinuteIsNeverWarned) {
    CountdownRun run(*system, "000030");
    for (int tick = 0; tick < 31; ++tick) {
        run.Advance(seconds(1));
        ASSERT_FALSE(platform::SystemPowerOffWarning().Watched()) << "connected at tick " << tick;
    }
    ASSERT_TRUE(run.ServeUntil([&] { return system->LoggedPowerOffCalls() == 1; }));
    EXPECT_TRUE(Notified().empty());
}

TEST_F(PowerOffSafeguardsDbusTest, TheWarningGoesWithTheProgram) {
    {
        CountdownRun run(*system, "000101");
        run.Advance(seconds(1));
        ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
        run.ClickInWindow(kClose);
        ASSERT_TRUE(run.app.Terminated());
    }
    // A real end would wait a moment for an id still on its way (the
    // warning's destructor); this process goes on, so the test serves the
    // warning's connection in the loop's place.
    EXPECT_TRUE(WaitFor([&] {
        platform::SystemPowerOffWarning().Ready(platform::kReadable);
        return Closed() == std::vector<std::string>{"1"};
    }));
}

TEST_F(PowerOffSafeguardsDbusTest, CancelOnTheWarningEndsTheProgramWithoutARequest) {
    CountdownRun run(*system, "000101");
    run.Advance(seconds(1));
    ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
    session->InvokeAction(1, "cancel");
    EXPECT_TRUE(run.ServeUntil([&] { return run.app.Terminated(); }));
    EXPECT_EQ(system->LoggedPowerOffCalls(), 0);
}

// "default" is the click on the notification itself.
TEST_F(PowerOffSafeguardsDbusTest, ShowAndDefaultBringAHiddenWindowBackActive) {
    for (const char* key : {"show", "default"}) {
        SCOPED_TRACE(key);
        const std::size_t before = Notified().size();
        CountdownRun run(*system, "000101");
        run.ClickInWindow(kBackgroundMode);
        ASSERT_FALSE(run.backend.Find(run.form->Id())->Visible);
        run.Advance(seconds(1));
        ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == before + 1; }));
        session->InvokeAction(static_cast<unsigned>(before + 1), key);
        EXPECT_TRUE(run.ServeUntil([&] { return run.backend.Find(run.form->Id())->Visible; }));
        EXPECT_EQ(run.backend.ActiveWindow(), run.form->Id());
        EXPECT_TRUE(run.form->Tmr1.Enabled());
    }
}

// A peer that is not the notification service can send the program signals
// of that interface directly; none of them may act, and the service's own
// click that follows still does.
TEST_F(PowerOffSafeguardsDbusTest, SignalsFromAnyoneButTheServiceChangeNothing) {
    struct Case {
        const char* name;
        const char* member;
        const char* spoofedKey;
        const char* realKey;
        bool terminated;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"a stranger's cancel", "ActionInvoked", "cancel", "show", false, true},
        {"a stranger's show", "ActionInvoked", "show", "cancel", true, false},
        {"a stranger's close, then the user's cancel", "NotificationClosed", "", "cancel", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->RestartNotifications();
        CountdownRun run(*system, "000101");
        run.ClickInWindow(kBackgroundMode);
        run.Advance(seconds(1));
        ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
        const auto visible = [&] { return run.backend.Find(run.form->Id())->Visible; };
        const auto acted = [&] { return run.app.Terminated() || visible(); };
        ASSERT_GE(session->SpoofNotificationSignal(c.member, 1, c.spoofedKey), 1);
        EXPECT_FALSE(run.ServeUntil(acted, milliseconds(1000)));
        session->InvokeAction(1, c.realKey);
        EXPECT_TRUE(run.ServeUntil(acted));
        EXPECT_EQ(run.app.Terminated(), c.terminated);
        EXPECT_EQ(visible(), c.visible);
    }
}

// With Debian's session policy a peer may answer a call it never got; the
// id it makes up must not become the warning's.
TEST_F(PowerOffSafeguardsDbusTest, AForgedAnswerToTheWarningIsIgnored) {
    session->AnswerNotifyAfter(0.5, 7);
    NotifyForger forger(session->Address(), 4242);
    bool forged = false;
    std::thread forging([&] { forged = forger.Answer(20); });
    {
        CountdownRun run(*system, "000101");
        run.Advance(seconds(1));
        ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
        forging.join();
        ASSERT_TRUE(forged);
        session->InvokeAction(7, "cancel");
        EXPECT_TRUE(run.ServeUntil([&] { return run.app.Terminated(); })) << "the real id was not taken";
    }
    EXPECT_TRUE(WaitFor([&] { return Closed() == std::vector<std::string>{"7"}; }));
}

// Edit mode entered while the service is slow to answer: the warning goes as
// soon as its id comes, and the loop never waits for it.
TEST_F(PowerOffSafeguardsDbusTest, AWarningWithdrawnBeforeItsIdCameIsClosedWhenItComes) {
    session->AnswerNotifyAfter(1.0, 7);
    CountdownRun run(*system, "000101");
    run.Advance(seconds(1));
    ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    run.ClickInWindow(kNewOrOk);
    EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(400)) << "the loop waited for the id";
    EXPECT_TRUE(run.ServeUntil([&] { return Closed() == std::vector<std::string>{"7"}; }));
    EXPECT_TRUE(run.ServeUntil([] { return !platform::SystemPowerOffWarning().Watched(); }));
}

// A restarted service counts its ids from 1 again, for other programs: the
// warning ended with the service that showed it.
TEST_F(PowerOffSafeguardsDbusTest, AfterTheServiceRestartsItsIdsAreNotTheWarnings) {
    CountdownRun run(*system, "000101");
    run.Advance(seconds(1));
    ASSERT_TRUE(run.ServeUntil([&] { return Notified().size() == 1; }));
    session->RestartNotifications();
    ASSERT_EQ(session->NotifyAsAnotherProgram(), 1u);
    session->InvokeAction(1, "cancel");
    EXPECT_FALSE(run.ServeUntil([&] { return run.app.Terminated(); }, milliseconds(500)));
    run.ClickInWindow(kNewOrOk);
    run.ServeUntil([] { return false; }, milliseconds(300));
    EXPECT_TRUE(Closed().empty()) << "another program's notification was closed";
}

// Without the services the countdown goes on as before: no error box, one
// line on stderr at most for each, and no connection left open.
TEST_F(PowerOffSafeguardsDbusTest, WithoutTheServicesTheCountdownGoesOnQuietly) {
    struct Case {
        const char* name;
        std::string systemBus, sessionBus;
    };
    const std::vector<Case> cases = {
        {"buses without the services", session->Address(), system->Address()},
        {"no buses at all", kNoSystemBus, kNoSessionBus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", c.systemBus.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", c.sessionBus.c_str(), 1);
        ::testing::internal::CaptureStderr();
        {
            CountdownRun run(*system, "000101");
            run.Advance(seconds(1));
            EXPECT_TRUE(run.ServeUntil([] {
                return !platform::SystemPowerOffWarning().Watched() && !platform::SystemSleepBlock().Watched();
            }));
            run.Advance(seconds(59));
            EXPECT_EQ(run.form->Label1.Caption(), "00:00:01");
            EXPECT_TRUE(run.app.ErrorBoxes().empty());
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: no call may fall back to the real buses.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoSystemBus, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
    // The warning in its English source texts, whatever the user's language.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
