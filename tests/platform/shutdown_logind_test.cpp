// The real ExitWindowsEx against a mock logind on a private bus. Nothing here
// may reach the machine's own system bus: main points DBUS_SYSTEM_BUS_ADDRESS
// at a socket that does not exist before any test runs, and each test points
// it at its own bus. The request goes out at once; its answer comes through
// the descriptor the event loop watches, which these tests poll themselves.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/descriptor_poll.h"
#include "platform/shutdown.h"
#include "tests/support/mock_logind.h"

namespace {

using namespace std::chrono_literals;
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
        if (platform::ShutdownAnswer* answer = platform::PendingShutdownAnswer()) answer->OnAnswer = nullptr;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->MissingAddress().c_str(), 1);
        bus.reset();
    }

    // Sends the request, which must go out; the answer is then pending.
    void Send() {
        ASSERT_EQ(ExitWindowsEx(kPowerOff, 0), platform::TRUE) << LastShutdownError();
        platform::ShutdownAnswer* answer = platform::PendingShutdownAnswer();
        ASSERT_NE(answer, nullptr);
        answer->OnAnswer = [this](bool accepted) { answered = accepted; };
    }
    // Serves the pending answer as an event loop would, until `done` or
    // `limit` of real time has passed.
    template <class Done>
    void Serve(std::chrono::milliseconds limit, Done done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            platform::ShutdownAnswer* answer = platform::PendingShutdownAnswer();
            if (answer == nullptr) return;
            const auto watched = answer->Watched();
            ASSERT_TRUE(watched.has_value());
            const auto ready = platform::PollDescriptors({&*watched, 1}, 50ms);
            if (ready[0] != 0) answer->Ready(ready[0]);
        }
    }
    void ServeUntilAnswered() {
        Serve(20s, [this] { return answered.has_value(); });
    }

    std::unique_ptr<MockLogind> bus;
    std::optional<bool> answered;
};

TEST_F(ShutdownLogindTest, PowerOffArrivesOnceAndNotInteractive) {
    bus->StartLogind();
    Send();
    ServeUntilAnswered();
    EXPECT_EQ(answered, true) << LastShutdownError();
    EXPECT_EQ(LastShutdownError(), "");
    EXPECT_EQ(platform::PendingShutdownAnswer(), nullptr);
    const auto calls = bus->PowerOffCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"false"}) << "interactive = false";
}

TEST_F(ShutdownLogindTest, ARefusalIsALateFalseWithTheServicesReason) {
    bus->StartLogind();
    bus->RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    Send();
    ServeUntilAnswered();
    EXPECT_EQ(answered, false);
    EXPECT_EQ(LastShutdownError(), "Access denied");
    EXPECT_EQ(bus->PowerOffCalls().size(), 1u);
}

// The request goes out and is pending while logind holds it; nothing waits
// for it inside ExitWindowsEx.
TEST_F(ShutdownLogindTest, ALogindThatNeverAnswersLeavesTheRequestPending) {
    bus->StartLogind();
    bus->AnswerPowerOffAfter(3600);
    Send();
    Serve(20s, [this] { return bus->LoggedPowerOffCalls() == 1; });
    EXPECT_EQ(bus->LoggedPowerOffCalls(), 1);
    Serve(200ms, [] { return false; });
    EXPECT_FALSE(answered.has_value());
    EXPECT_NE(platform::PendingShutdownAnswer(), nullptr);
}

TEST_F(ShutdownLogindTest, ALateAnswerArrivesThroughTheWatchedDescriptor) {
    bus->StartLogind();
    bus->AnswerPowerOffAfter(1);
    Send();
    EXPECT_FALSE(answered.has_value());
    ServeUntilAnswered();
    EXPECT_EQ(answered, true) << LastShutdownError();
    EXPECT_EQ(bus->LoggedPowerOffCalls(), 1);
}

// A second request while the first is unanswered has a connection of its
// own; the first keeps its connection and still gets its answer.
TEST_F(ShutdownLogindTest, ASecondRequestLeavesTheFirstOneItsConnectionAndItsAnswer) {
    bus->StartLogind();
    bus->RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied", 1);
    std::vector<platform::ShutdownAnswer*> answers;
    std::vector<std::optional<bool>> results(2);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(ExitWindowsEx(kPowerOff, 0), platform::TRUE) << LastShutdownError();
        answers.push_back(platform::PendingShutdownAnswer());
        ASSERT_NE(answers.back(), nullptr);
        answers.back()->OnAnswer = [&results, i](bool accepted) { results[i] = accepted; };
    }
    EXPECT_NE(answers[0], answers[1]);
    EXPECT_EQ(platform::PendingShutdownAnswer(), answers[1]) << "the newest request is the pending one";
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((!results[0] || !results[1]) && std::chrono::steady_clock::now() < end)
        for (platform::ShutdownAnswer* answer : answers)
            if (const auto watched = answer->Watched())
                if (const auto ready = platform::PollDescriptors({&*watched, 1}, 20ms); ready[0] != 0)
                    answer->Ready(ready[0]);
    for (platform::ShutdownAnswer* answer : answers) answer->OnAnswer = nullptr;
    EXPECT_EQ(results[0], false);
    EXPECT_EQ(results[1], false);
    EXPECT_EQ(bus->LoggedPowerOffCalls(), 2);
}

TEST_F(ShutdownLogindTest, ABusWithoutLogindGivesALateFalseAndAReason) {
    Send();
    ServeUntilAnswered();
    EXPECT_EQ(answered, false);
    EXPECT_NE(LastShutdownError().find("org.freedesktop.login1"), std::string::npos) << LastShutdownError();
}

TEST_F(ShutdownLogindTest, NoBusAtAllGivesFalseAtOnceAndAReason) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->MissingAddress().c_str(), 1);
    EXPECT_EQ(ExitWindowsEx(kPowerOff, 0), platform::FALSE);
    EXPECT_NE(LastShutdownError().find("No such file or directory"), std::string::npos) << LastShutdownError();
    EXPECT_EQ(platform::PendingShutdownAnswer(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: no call may fall back to the real system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vespra-tests-have-no-system-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
