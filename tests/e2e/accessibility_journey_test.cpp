// The program as a screen reader and a keyboard-only user meet it: the real
// program under Xvfb and openbox, at-spi2-core's launcher and registry on a
// private session bus, pyatspi reading and pressing; and keys alone.
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <sys/wait.h>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/support/atspi_desktop.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using testing_support::AtspiDesktop;

// Runs the client to its end (a minute at most) and returns its output.
std::string Read(AtspiDesktop& desktop, const std::vector<std::string>& commands, int& status) {
    const pid_t client = desktop.StartClient(commands);
    int wait = -1;
    const bool ended = Journey::WaitUntil([&] { return ::waitpid(client, &wait, WNOHANG) == client; }, 60'000ms);
    if (!ended) {
        ::kill(client, SIGTERM);
        ::waitpid(client, &wait, 0);
    }
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return desktop.ClientOutput();
}

bool Has(const std::string& output, const std::string& pattern) {
    return std::regex_search(output, std::regex(pattern));
}

TEST(AccessibilityJourney, AReaderReadsTheWindowAndSetsANewTimeThroughActions) {
    AtspiDesktop desktop(true);
    Journey journey(true);
    journey.UseDesktop(desktop.Environment());
    journey.Launch();
    int status = 0;
    const std::string output =
        Read(desktop,
             {"app", "Vespra", "tree", "press", "Ввести новое время", "wait", "text", "Час", "press", "1", "press", "2",
              "wait", "text", "Мин", "tree", "press", "Принять новое время", "gone", "text", "tree"},
             status);
    EXPECT_EQ(status, 0) << output;
    // Counting: the frame, the clock named by its text, the buttons.
    EXPECT_TRUE(Has(output, "\n  frame \"Vespra\" \\[showing visible sensitive( active)?\\]\n")) << output;
    EXPECT_TRUE(Has(output, "\n    label \"(01:00:00|00:59:[0-5][0-9])\" text=(01:00:00|00:59:[0-5][0-9]) "
                            "\\[showing visible sensitive\\]\n"))
        << output;
    for (const char* button : {"Закрыть", "Фоновый режим", "Ввести новое время"})
        EXPECT_TRUE(Has(output, std::string("\n    push button \"") + button +
                                    "\" \\[showing visible sensitive\\] actions=click\n"))
            << button << "\n" << output;
    // The keypad lies outside the collapsed window: there, but not showing.
    EXPECT_TRUE(Has(output, "\n    push button \"7\" \\[visible\\] actions=click\n")) << output;
    // Editing: the fields with their values, hours selected and typed into.
    EXPECT_TRUE(Has(output, "\n    text \"Час\" text=12 \\[showing visible sensitive selectable selected\\] "
                            "actions=click\n"))
        << output;
    EXPECT_TRUE(Has(output, "\n    text \"Мин\" text=00 \\[showing visible sensitive selectable\\] actions=click\n"))
        << output;
    EXPECT_TRUE(Has(output, "\n    push button \"7\" \\[showing visible sensitive\\] actions=click\n")) << output;
    // Background mode is refused while editing, and reads so.
    EXPECT_TRUE(Has(output, "\n    push button \"Фоновый режим\" \\[showing visible\\] actions=click\n")) << output;
    EXPECT_TRUE(Has(output, "press Принять новое время -> True")) << output;
    // Accepted: counting from the new time, which is stored.
    EXPECT_TRUE(Has(output, "\n    label \"(12:00:00|11:59:[0-5][0-9])\"")) << output;
    EXPECT_EQ(journey.StoredBytes(), "120000");
}

TEST(AccessibilityJourney, AReaderReadsTheErrorBoxAndClosesIt) {
    AtspiDesktop desktop(true);
    Journey journey(true);
    journey.WriteStartTimeFile("$A0000");
    journey.UseDesktop(desktop.Environment());
    journey.Launch();
    int status = 0;
    const std::string output = Read(desktop,
                                    {"app", "Vespra", "press", "Ввести новое время", "wait", "text", "Час", "press",
                                     "1", "press", "Принять новое время", "wait", "alert", "Vespra", "tree", "press",
                                     "OK", "gone", "alert"},
                                    status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(Has(output, "\n  alert \"Vespra\" text='A1' is not a valid integer value. \\[showing visible sensitive"))
        << output;
    EXPECT_TRUE(Has(output, "\n    push button \"OK\" \\[showing visible sensitive\\] actions=click\n")) << output;
    EXPECT_TRUE(Has(output, "gone alert")) << output;
    EXPECT_FALSE(journey.WaitForExit(0ms).has_value());
}

TEST(AccessibilityJourney, TheProgramJoinsOnlyWhileAssistiveTechnologyIsOn) {
    AtspiDesktop desktop(false);
    Journey journey(true);
    journey.UseDesktop(desktop.Environment());
    journey.Launch();
    const ::Window main = journey.MainWindow();
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 5000ms));
    int status = 0;
    // Long enough for the status's answer to have come; then nothing stays.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(Has(Read(desktop, {"apps"}, status), "Vespra"));
    EXPECT_FALSE(journey.Maps("libsystemd.so"));
    // A reader comes; the user goes to another window and back.
    desktop.SetEnabled(true);
    journey.LaunchOther({"xcalc", "-geometry", "+700+400"});
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() != main && journey.ActiveWindow() != None; },
                                   5000ms));
    journey.Click({125, 115});  // the background: activates it again
    const std::string on = Read(desktop, {"app", "Vespra"}, status);
    EXPECT_EQ(status, 0) << on;
    desktop.SetEnabled(false);
    EXPECT_TRUE(Journey::WaitUntil(
        [&] { return !Has(Read(desktop, {"apps"}, status), "Vespra"); }, 10'000ms));
}

// Only the accessibility bus launcher says whether assistive technology is on;
// another program on the session bus cannot take the window from a reader.
TEST(AccessibilityJourney, NoOtherProgramCanSayAssistiveTechnologyIsOff) {
    AtspiDesktop desktop(true);
    Journey journey(true);
    journey.UseDesktop(desktop.Environment());
    journey.Launch();
    int status = 0;
    const std::string forged = Read(desktop, {"app", "Vespra", "forge-off", std::to_string(journey.Pid())}, status);
    ASSERT_EQ(status, 0) << forged;
    // Time for the program to have heard it; then it is still there.
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(Has(Read(desktop, {"apps"}, status), "Vespra"));
}

TEST(AccessibilityJourney, ANewTimeIsSetAcceptedAndStoredWithTheKeyboardAlone) {
    Journey journey(true);
    journey.Launch();
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == journey.MainWindow(); }, 10'000ms));
    const auto key = [&](KeySym symbol, KeySym held = NoSymbol) {
        if (held != NoSymbol) journey.Probe().KeyEvent(held, true);
        journey.Probe().KeyEvent(symbol, true);
        journey.Probe().KeyEvent(symbol, false);
        if (held != NoSymbol) journey.Probe().KeyEvent(held, false);
    };
    key(XK_n, XK_Control_L);
    for (KeySym symbol : {XK_0, XK_2, XK_Tab, XK_3, XK_0, XK_Tab, XK_1, XK_5, XK_Return}) key(symbol);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.StoredBytes() == "023015"; }, 10'000ms))
        << journey.StoredBytes().value_or("nothing stored");
    key(XK_q, XK_Control_L);
    EXPECT_EQ(journey.WaitForExit(10'000ms), 0);
}

}  // namespace
