// A second start of the real program while one runs: the running one shows
// its window and takes the focus, the second ends at once with status 0, and
// there is still one countdown with one request at zero.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using testing_support::kBackgroundMode;

class SecondLaunch : public ::testing::TestWithParam<bool> {
public:
    Journey journey{GetParam()};

    // The selection the program holds for this user and screen.
    static Atom InstanceSelection(Display* d) {
        const std::string name = "_VESPRA_INSTANCE_S0_U" + std::to_string(getuid());
        return XInternAtom(d, name.c_str(), False);
    }

    int VespraWindows() const {
        int count = 0;
        journey.FindWindow([&](::Window w) {
            if (journey.Probe().Read(w, "_NET_WM_NAME").Bytes == "Vespra" && journey.IsMapped(w)) ++count;
            return false;
        });
        return count;
    }
};

TEST_P(SecondLaunch, TheRunningOneShowsAndTheSecondEndsWithZero) {
    journey.WriteStartTimeFile("000006");
    journey.Launch();
    const ::Window main = journey.MainWindow();
    // The program focuses its window once it learns of the map, which can
    // be after the test saw it mapped: the focus moves away only after that.
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 3000ms));
    // Another client takes the focus; without a window manager nothing would
    // give it one, so the focus goes to the pointer's window instead.
    if (GetParam()) {
        journey.LaunchOther({"xcalc", "-geometry", "+600+400"});
    } else {
        XSetInputFocus(journey.Probe().Connection(), PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(journey.Probe().Connection(), False);
    }
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() != main && journey.ActiveWindow() != None; },
                                   3000ms));

    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 2000ms));
    EXPECT_EQ(VespraWindows(), 1);
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.PowerOffRequests() > 0; }, 9000ms));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(journey.PowerOffRequests(), 1);
}

TEST_P(SecondLaunch, AWindowHiddenInBackgroundModeShowsAgain) {
    journey.Launch();
    journey.Click(kBackgroundMode);
    ASSERT_TRUE(Journey::WaitUntil([&] { return !journey.IsMapped(journey.MainWindow()); }, 3000ms));

    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.IsMapped(journey.MainWindow()); }, 2000ms));
    if (GetParam()) {
        EXPECT_TRUE(Journey::WaitUntil([&] { return journey.InClientList(journey.MainWindow()); }, 2000ms));
    }
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == journey.MainWindow(); }, 2000ms));
    EXPECT_EQ(VespraWindows(), 1);
}

TEST_P(SecondLaunch, AKilledFirstDoesNotBlockTheNextStart) {
    journey.Launch();
    journey.KillProgram();
    journey.Launch();  // throws when no window appears
    EXPECT_EQ(VespraWindows(), 1);
}

// A client that only holds the selection (hung, or not Vespra at all) must
// not make every start end silently: the start says so and fails.
TEST_P(SecondLaunch, AnOwnerThatDoesNotAnswerIsReported) {
    Display* d = journey.Probe().Connection();
    const ::Window pretender = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, InstanceSelection(d), pretender, CurrentTime);
    XSync(d, False);
    const std::optional<int> status = journey.LaunchAnother(5000ms);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_NE(*status, 0);
    std::ifstream log(journey.ConfigDir() / "another.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "vespra: another Vespra on this display does not answer\n");
    EXPECT_EQ(VespraWindows(), 0);
}

// A client that takes the selection from the running one and lets it go
// must not let a second countdown start beside the first.
TEST_P(SecondLaunch, ASelectionTakenAwayIsTakenBack) {
    journey.WriteStartTimeFile("000100");
    journey.Launch();
    Display* d = journey.Probe().Connection();
    const Atom selection = InstanceSelection(d);
    const ::Window running = XGetSelectionOwner(d, selection);
    ASSERT_NE(running, static_cast<::Window>(None));
    const ::Window thief = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, thief, CurrentTime);
    XSetSelectionOwner(d, selection, None, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(Journey::WaitUntil([&] { return XGetSelectionOwner(d, selection) == running; }, 2000ms));
    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    EXPECT_EQ(VespraWindows(), 1);
}

// A client that asks the owner for the selection's contents, as clipboard
// tools do with any selection, is told there are none instead of waiting
// for an answer that never comes.
TEST_P(SecondLaunch, AClientAskingForTheSelectionIsRefused) {
    journey.Launch();
    Display* d = journey.Probe().Connection();
    const ::Window asker = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom property = XInternAtom(d, "_VESPRA_TEST_CONTENTS", False);
    XConvertSelection(d, InstanceSelection(d), targets, property, asker, CurrentTime);
    XFlush(d);
    XEvent answer{};
    const bool answered = Journey::WaitUntil(
        [&] { return XCheckTypedWindowEvent(d, asker, SelectionNotify, &answer) == True; }, 2000ms);
    ASSERT_TRUE(answered) << "no SelectionNotify";
    EXPECT_EQ(answer.xselection.selection, InstanceSelection(d));
    EXPECT_EQ(answer.xselection.target, targets);
    EXPECT_EQ(answer.xselection.property, static_cast<Atom>(None));
    // Still the owner, and still answering a later start.
    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
}

INSTANTIATE_TEST_SUITE_P(, SecondLaunch, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
});

}  // namespace
