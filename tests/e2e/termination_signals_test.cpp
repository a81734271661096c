// The real program asked to end by a signal ends by that signal, as its
// parent expects, and sends no power-off request; a hangup ignored at start
// (nohup) stays ignored.
#include <csignal>

#include <sys/wait.h>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;

class TerminationSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignals, TheProgramEndsByTheSignalWithoutARequest) {
    Journey journey(false);
    journey.WriteStartTimeFile("000002");
    journey.Launch();
    journey.Signal(GetParam());
    const std::optional<int> status = journey.WaitForStatus(5000ms);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), GetParam());
    EXPECT_FALSE(WCOREDUMP(*status));
    EXPECT_EQ(journey.PowerOffRequests(), 0);
}

// The signal ends the program without its destructors; the warning, whose
// buttons would be dead, must not stay behind.
TEST_P(TerminationSignals, TheWarningIsWithdrawnFirst) {
    Journey journey(false);
    testing_support::MockLogind& session = journey.StartNotifications();
    journey.WriteStartTimeFile("000101");
    journey.Launch();
    ASSERT_TRUE(Journey::WaitUntil([&] { return session.NotificationCalls("Notify").size() == 1; }, 5000ms));
    journey.Signal(GetParam());
    const std::optional<int> status = journey.WaitForStatus(5000ms);
    ASSERT_TRUE(status.has_value() && WIFSIGNALED(*status));
    EXPECT_TRUE(Journey::WaitUntil(
        [&] { return session.NotificationCalls("CloseNotification") == std::vector<std::string>{"1"}; }, 3000ms));
}

INSTANTIATE_TEST_SUITE_P(, TerminationSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(TerminationSignal, AHangupIgnoredAtStartStaysIgnored) {
    Journey journey(false);
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previous);
    journey.Launch();
    sigaction(SIGHUP, &previous, nullptr);
    journey.Signal(SIGHUP);
    EXPECT_FALSE(journey.WaitForStatus(500ms).has_value()) << "a hangup ended a program started under nohup";
    journey.Signal(SIGTERM);
    const std::optional<int> status = journey.WaitForStatus(5000ms);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

}  // namespace
