// A private dbus-daemon that stands in for the system bus, with
// python3-dbusmock's logind template on it (target vespra_test_mock_logind),
// or for the session bus, with its notification_daemon template. The
// processes are started by this object and stopped by their PIDs when it goes
// away. It never touches the environment: a test points
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS at Address() itself.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct sd_bus;

namespace testing_support {

class MockLogind {
public:
    // Starts the bus; throws std::runtime_error when it cannot.
    MockLogind();
    ~MockLogind();
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;

    const std::string& Address() const { return address_; }
    // An address on which nothing listens, in the same private directory.
    std::string MissingAddress() const;

    // Starts the mock org.freedesktop.login1 and returns once it owns its name.
    void StartLogind();
    // From now on PowerOff fails with the D-Bus error `name` and `message`,
    // after `afterSeconds` of real time.
    void RefusePowerOff(const std::string& name, const std::string& message, int afterSeconds = 0);
    // From now on an Inhibit of `what` fails with AccessDenied, as a real
    // logind's policy refuses a block-sleep lock to a session without a seat;
    // locks of other kinds are granted as before.
    void RefuseInhibit(const std::string& what);
    // From now on PowerOff answers only after `seconds` of real time, during
    // which the mock answers nothing else: an hour stands for never.
    void AnswerPowerOffAfter(int seconds);
    // How many PowerOff calls the mock has logged; readable also while it is
    // busy not answering one.
    int LoggedPowerOffCalls() const;
    // The arguments of every PowerOff call the mock received, each written
    // as "true" or "false" for a boolean and as its type code otherwise.
    std::vector<std::vector<std::string>> PowerOffCalls();
    // The inhibitor locks logind holds now, each as "what who why mode",
    // sorted: the order they were taken in is not the mock's to keep.
    std::vector<std::string> Inhibitors();

    // Starts the mock org.freedesktop.Notifications on this bus as the
    // session bus and returns once it owns its name.
    void StartNotifications();
    // The calls of `method` the notification mock received, each as the
    // mock logs its arguments (strings quoted, arrays in brackets).
    std::vector<std::string> NotificationCalls(const std::string& method) const;
    // The desktop reports that the user chose `key` on notification `id`.
    void InvokeAction(unsigned id, const std::string& key);

private:
    // PowerOff runs the Python `code` from now on.
    void ReplacePowerOff(const std::string& code);
    // Starts dbusmock's `templateName` on this bus and waits until it owns `name`.
    pid_t StartMock(const char* name, const std::string& templateName, bool system, const std::string& log);

    std::string directory_;
    std::string address_;
    pid_t busPid_ = -1;
    pid_t logindPid_ = -1;
    pid_t notificationsPid_ = -1;
    sd_bus* connection_ = nullptr;
};

}  // namespace testing_support
