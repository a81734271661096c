// A private dbus-daemon that stands in for the system bus, with
// python3-dbusmock's logind template on it (target vespra_test_mock_logind),
// or for the session bus, with its notification_daemon template. The daemon
// runs under Debian's own policy for that bus (the shipped system.conf or
// session.conf and the files they include), so a test sees what a user's bus
// lets through; only its socket is private, and nothing is ever activated.
// The processes are started by this object and stopped by their PIDs when it
// goes away. It never touches the environment: a test points
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS at Address() itself.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <systemd/sd-bus.h>


namespace testing_support {

class MockLogind {
public:
    enum class Kind { System, Session };

    // Starts the bus; throws std::runtime_error when it cannot.
    explicit MockLogind(Kind kind = Kind::System);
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
    // From now on Notify answers `id` after `seconds` of real time.
    void AnswerNotifyAfter(double seconds, unsigned id);
    // The notification daemon ends and a fresh one takes the name, counting
    // its ids from 1 again.
    void RestartNotifications();
    // Another program on the bus shows a notification; returns its id.
    unsigned NotifyAsAnotherProgram();

    // A peer that is not the service sends the signal `member` of the
    // notification interface with `id` and then `key` (ActionInvoked) or a
    // reason (NotificationClosed), addressed to every other connection on the
    // bus. Returns how many it reached.
    int SpoofNotificationSignal(const std::string& member, unsigned id, const std::string& key = {});

private:
    // PowerOff runs the Python `code` from now on.
    void ReplacePowerOff(const std::string& code);
    // Starts dbusmock's `templateName` on this bus and waits until it owns `name`.
    pid_t StartMock(const char* name, const std::string& templateName, bool system, const std::string& log);
    // Writes the shipped policy for `kind` with a private socket; returns its path.
    std::string WritePolicy(Kind kind) const;
    // The unique name that owns `name` now.
    std::string OwnerOf(const char* name) const;

    std::string directory_;
    std::string address_;
    pid_t busPid_ = -1;
    pid_t logindPid_ = -1;
    pid_t notificationsPid_ = -1;
    sd_bus* connection_ = nullptr;
};

// A peer on the bus at `address` that is not the notification service and
// answers the next Notify call itself, with `id`, before the service can.
// It listens from construction; Answer may then run on another thread while
// the program's loop runs on the test's.
class NotifyForger {
public:
    NotifyForger(const std::string& address, unsigned id);
    ~NotifyForger();
    NotifyForger(const NotifyForger&) = delete;
    NotifyForger& operator=(const NotifyForger&) = delete;

    // True once the forged answer went out, within `seconds`.
    bool Answer(double seconds);

private:
    static int OnMessage(sd_bus_message* message, void* userdata, sd_bus_error* unused);

    sd_bus* bus_ = nullptr;
    unsigned id_;
    bool answered_ = false;
};

}  // namespace testing_support
