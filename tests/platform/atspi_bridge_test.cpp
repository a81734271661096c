// The AT-SPI bridge against at-spi2-core's own launcher and registry on a
// private session bus, read by pyatspi as a screen reader reads it.
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/atspi_bridge.h"
#include "tests/support/atspi_desktop.h"

namespace {

using platform::AccessibleId;
using platform::AccessibleNode;
using platform::AccessibleRole;

// A window with a clock and one button, as the toolkit would describe them.
class FakeContent : public platform::AccessibleContent {
public:
    // Each row starts with the node's own id and its parent's, and ends with the ids of its
    // children. The two must agree when a node is added: frame 1 lists 2 and 3, and both of those
    // name 1 as parent. The rows are built anew on each call, so a change to Clock shows in the
    // next one.
    std::vector<AccessibleNode> Nodes() override {
        const unsigned shown = platform::asShowing | platform::asVisible | platform::asSensitive;
        return {
            {0, 0, AccessibleRole::Application, "Fake", "", 0, {}, false, {1}},
            {1, 0, AccessibleRole::Frame, "Fake", "", shown | platform::asActive, {100, 100, 350, 225}, false, {2, 3}},
            {2, 1, AccessibleRole::Label, Clock, Clock, shown, {145, 155, 306, 206}, false, {}},
            {3, 1, AccessibleRole::PushButton, "Ввести новое время", "", shown, {110, 110, 135, 135}, true, {}},
        };
    }
    // The id is kept so that a test can check which node was pressed and how often; returning true
    // reports the press as carried out.
    bool Press(AccessibleId id) override {
        Pressed.push_back(id);
        return true;
    }

    // Used as both name and text of the label, which is why the reader's output shows the same
    // time twice.
    std::string Clock = "01:00:00";
    std::vector<AccessibleId> Pressed;
};

// The bridge runs in the test's own thread, so it can answer the client process only while one of
// the serving loops below is turning. A plain blocking wait for the client would leave its calls
// unanswered.
class AtspiBridgeTest : public testing::Test {
protected:
    // The bridge reads the session bus from the environment, as the program does.
    void UseDesktop(testing_support::AtspiDesktop& desktop) {
        for (const std::string& entry : desktop.Environment()) {
            // Split at the first equals sign only, since a bus address contains more of them:
            // "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus" must give the value
            // "unix:path=/tmp/bus".
            const std::size_t equals = entry.find('=');
            const std::string name = entry.substr(0, equals);
            if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_RUNTIME_DIR" || name == "DBUS_SYSTEM_BUS_ADDRESS")
                ::setenv(name.c_str(), entry.substr(equals + 1).c_str(), 1);
        }
    }

    // Serves the bridge's connections as the event loop would, until `done`
    // or `limit` of real time.
    template <typename Done>
    bool Serve(platform::AccessibilityBridge& bridge, Done done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the deadline, so one that already holds succeeds whatever
        // the limit. It is not called again once true, which matters for a condition that reaps a
        // process.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            // Both lists are rebuilt on every turn because handling an event may change what is
            // watched. Sources that watch nothing are skipped, and sources[i] stays the owner of
            // fds[i]. The short poll below lets `done` be tested again even when no descriptor
            // stirs, or when there is none.
            std::vector<pollfd> fds;
            std::vector<platform::DescriptorSource*> sources;
            for (platform::DescriptorSource* source : bridge.Sources())
                if (const auto watched = source->Watched()) {
                    short events = 0;
                    if (watched->Events & platform::kReadable) events |= POLLIN;
                    if (watched->Events & platform::kWritable) events |= POLLOUT;
                    fds.push_back({watched->Descriptor, events, 0});
                    sources.push_back(source);
                }
            ::poll(fds.data(), fds.size(), 20);
            // Errors and hang-ups also set revents, though they were not asked for, so a closed
            // connection reaches its source too.
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0) sources[i]->Ready(platform::kReadable | platform::kWritable);
        }
        return true;
    }

    // Serves until the client `pid` ends; its exit status.
    int ServeClient(platform::AccessibilityBridge& bridge, pid_t pid) {
        int status = -1;
        const bool ended = Serve(bridge, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                 std::chrono::seconds(60));
        // A client that outlasts the limit is ended and reaped here, so no process is left behind.
        // Ended by the signal, it has no exit status and the result is -1, which cannot be
        // mistaken for a real one.
        if (!ended) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The bridge is given this object and is a local of each test body, so it is destroyed before
    // the content is.
    FakeContent content_;
};

TEST_F(AtspiBridgeTest, AReaderSeesTheTreeAndPressesAButton) {
    testing_support::AtspiDesktop desktop(true);
    UseDesktop(desktop);
    const auto bridge = platform::CreateAtspiBridge(content_);
    // The client looks for the application by name, so the bridge has to be serving before the
    // client starts; without that the rest of the test means nothing.
    ASSERT_TRUE(Serve(*bridge, [&] { return bridge->Serving(); }, std::chrono::seconds(10)));

    const pid_t client =
        desktop.StartClient({"app", "Fake", "tree", "text", "01:00:00", "press", "Ввести новое время"});
    EXPECT_EQ(ServeClient(*bridge, client), 0) << desktop.ClientOutput();
    const std::string output = desktop.ClientOutput();
    // The output is indented by two spaces for each level, so the leading spaces in the strings
    // below also check that the label and button lie inside the frame.
    EXPECT_NE(output.find("application \"Fake\""), std::string::npos) << output;
    EXPECT_NE(output.find("  frame \"Fake\" [showing visible sensitive active]"), std::string::npos) << output;
    EXPECT_NE(output.find("    label \"01:00:00\" text=01:00:00 [showing visible sensitive]"), std::string::npos)
        << output;
    EXPECT_NE(output.find("    push button \"Ввести новое время\" [showing visible sensitive] actions=click"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("press Ввести новое время -> True"), std::string::npos) << output;
    // Comparing the whole list proves that there was exactly one press, and that it reached the
    // button's id.
    EXPECT_EQ(content_.Pressed, std::vector<AccessibleId>{3});
}

TEST_F(AtspiBridgeTest, JoinsOnlyWhileAssistiveTechnologyIsOn) {
    testing_support::AtspiDesktop desktop(false);
    UseDesktop(desktop);
    const auto bridge = platform::CreateAtspiBridge(content_);
    // Off: the answer comes, nothing is joined, and the connection goes with it.
    const auto unwatched = [&] {
        // An empty list of sources satisfies this as well as sources that watch nothing.
        const auto sources = bridge->Sources();
        return std::none_of(sources.begin(), sources.end(), [](auto* s) { return s->Watched().has_value(); });
    };
    EXPECT_TRUE(Serve(*bridge, unwatched, std::chrono::seconds(10)));
    EXPECT_FALSE(bridge->Serving());

    // Turned on: nothing until asked again, as when the program takes the focus.
    desktop.SetEnabled(true);
    // This is expected to run out its time, so it always costs the full 300 ms when it passes.
    EXPECT_FALSE(Serve(*bridge, [&] { return bridge->Serving(); }, std::chrono::milliseconds(300)));
    bridge->Reconsider();
    ASSERT_TRUE(Serve(*bridge, [&] { return bridge->Serving(); }, std::chrono::seconds(10)));
    const pid_t client = desktop.StartClient({"app", "Fake", "wait", "label", "01:00:00"});
    EXPECT_EQ(ServeClient(*bridge, client), 0) << desktop.ClientOutput();

    desktop.SetEnabled(false);
    // Leaving needs no Reconsider, unlike joining: serving the connection is enough for the bridge
    // to notice the change.
    EXPECT_TRUE(Serve(*bridge, [&] { return !bridge->Serving(); }, std::chrono::seconds(10)));
}

// Both variables are put out of reach because a session bus is commonly looked for at
// $XDG_RUNTIME_DIR/bus when no address is set.
TEST_F(AtspiBridgeTest, WithoutASessionBusNothingIsWatched) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    const auto bridge = platform::CreateAtspiBridge(content_);
    for (platform::DescriptorSource* source : bridge->Sources()) EXPECT_FALSE(source->Watched());
    EXPECT_FALSE(bridge->Serving());
}

}  // namespace
