/*
 * Runs a private bus for a test and puts scripted services on it. The constructor writes a
 * configuration into a fresh temporary directory, starts the daemon from it and opens one sd-bus
 * connection; the methods that wait for a mock or talk to it share that connection, while the
 * logged calls are read from files in the directory. StartLogind or StartNotifications has to come
 * before the methods that address the respective service. Behaviour is changed by sending Python
 * source to the mock's AddMethod, which replaces a method in the running process. NotifyForger and
 * SpoofNotificationSignal open connections of their own, because the bus must see them as
 * different peers.
 */
#include "tests/support/mock_logind.h"

#include "tests/support/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(30);
constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kMockInterface[] = "org.freedesktop.DBus.Mock";
constexpr char kNotificationsName[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

// This process's environment with DBUS_SYSTEM_BUS_ADDRESS (or, for a
// stand-in of the session bus, DBUS_SESSION_BUS_ADDRESS) set to `address` and
// no other bus, so the child can reach nothing but the private bus.
std::vector<std::string> ChildEnvironment(const std::string& address, bool system = true) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Both variables are dropped, though only one is set again below. The "=" in each prefix
        // keeps a variable whose name merely begins the same way.
        if (entry.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0 || entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) continue;
        environment.push_back(entry);
    }
    environment.push_back((system ? "DBUS_SYSTEM_BUS_ADDRESS=" : "DBUS_SESSION_BUS_ADDRESS=") + address);
    return environment;
}

// sd-bus calls return a negative errno on failure and zero or more on success, so -ENOENT becomes
// "what: No such file or directory". When the call also filled an sd_bus_error, the text the peer
// sent is appended, which is why callers pass the error before freeing it.
void Check(int result, const char* what, const sd_bus_error* error = nullptr) {
    if (result >= 0) return;
    std::string message = std::string(what) + ": " + std::strerror(-result);
    if (error != nullptr && error->message != nullptr) message += " (" + std::string(error->message) + ")";
    throw std::runtime_error(message);
}

// Only a new owner counts: the end of an earlier one may still be on its way.
int OnNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    // The signal carries the name, its old owner and its new owner; an empty new owner means the
    // name was released. The userdata is the `owned` flag on StartMock's stack.
    if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after != nullptr && after[0] != '\0')
        *static_cast<bool*>(userdata) = true;
    return 0;
}

// Debian's shipped configuration of each bus.
constexpr char kSystemPolicy[] = "/usr/share/dbus-1/system.conf";
constexpr char kSessionPolicy[] = "/usr/share/dbus-1/session.conf";

// The lines of the shipped configuration that would make the daemon a
// system service (its user, fork, pid file, syslog) or let it start
// services; the policies and the files they include stay as they are.
bool KeepsDaemonOutOfTheHost(const std::string& line) {
    // Plain substrings, each dropping the whole line it is found in. "servicedirs" has no
    // brackets, so it also matches inside longer element names. This relies on the shipped files
    // keeping such an element on a line of its own.
    for (const char* element : {"<user>", "<fork/>", "<pidfile>", "<syslog/>", "servicedirs",
                                "<servicehelper>", "<servicedir>"})
        if (line.find(element) != std::string::npos) return true;
    return false;
}

// The caller owns the returned connection and releases it with sd_bus_flush_close_unref.
sd_bus* Connect(const std::string& address) {
    sd_bus* bus = nullptr;
    try {
        Check(sd_bus_new(&bus), "sd_bus_new");
        Check(sd_bus_set_address(bus, address.c_str()), "sd_bus_set_address");
        // Makes sd-bus introduce itself with Hello on connecting; a message bus gives out a unique
        // name and accepts other calls only after that.
        Check(sd_bus_set_bus_client(bus, 1), "sd_bus_set_bus_client");
        Check(sd_bus_start(bus), "connecting to the private bus");
    } catch (...) {
        // Accepts null too, which is what `bus` still is when sd_bus_new itself fails.
        sd_bus_flush_close_unref(bus);
        throw;
    }
    return bus;
}

}  // namespace

MockLogind::MockLogind(Kind kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-bus-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so `pattern` holds the real directory
    // name only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory for the bus");
    directory_ = pattern;

    try {
        // The daemon's own environment names a system bus address where nothing listens, so it
        // cannot reach the host's bus. address_ is empty until this call fills it, and Connect
        // below depends on it.
        busPid_ = StartBusDaemon({"--config-file=" + WritePolicy(kind)}, ChildEnvironment(MissingAddress()),
                                 directory_ + "/dbus-daemon.log", address_);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so each failure
        // undoes by hand what exists so far: the directory here, the daemon as well further down.
        std::filesystem::remove_all(directory_);
        throw;
    }

    try {
        connection_ = Connect(address_);
    } catch (...) {
        Stop(busPid_);
        std::filesystem::remove_all(directory_);
        throw;
    }
}

MockLogind::~MockLogind() {
    // The order is the reverse of the start: our connection, the mocks, the bus they are connected
    // to, and last the directory that holds the socket and the logs. A mock that was not started
    // still has PID -1 here, so Stop has to accept that value.
    sd_bus_flush_close_unref(connection_);
    Stop(notificationsPid_);
    Stop(logindPid_);
    Stop(busPid_);
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, which in
    // a destructor would end the test program.
    std::filesystem::remove_all(directory_, ignored);
}

std::string MockLogind::WritePolicy(Kind kind) const {
    const bool system = kind == Kind::System;
    const char* shippedPath = system ? kSystemPolicy : kSessionPolicy;
    if (!std::filesystem::is_regular_file(shippedPath))
        throw std::runtime_error(std::string("no ") + shippedPath + " (Debian: " +
                                 (system ? "dbus-system-bus-common" : "dbus-session-bus-common") + ")");
    std::istringstream shipped(ReadAll(shippedPath));
    const std::string path = directory_ + "/bus.conf";
    std::ofstream policy(path);
    for (std::string line; std::getline(shipped, line);) {
        if (KeepsDaemonOutOfTheHost(line)) continue;
        // The whole line is replaced, so the daemon listens on a socket in our directory whatever
        // address was shipped.
        if (line.find("<listen>") != std::string::npos) line = "<listen>unix:path=" + directory_ + "/bus_socket</listen>";
        // The shipped file names its drop-in directory relative to itself.
        for (const char* folder : {"system.d", "session.d"}) {
            // The copy lies in the temporary directory, where a relative folder would be looked up
            // in vain. The closing "<" makes sure the whole folder name matched, and the
            // replacement stops one character short to leave it in place:
            // "<includedir>system.d</includedir>" becomes
            // "<includedir>/usr/share/dbus-1/system.d</includedir>".
            const std::string relative = std::string("<includedir>") + folder + "<";
            if (const std::size_t at = line.find(relative); at != std::string::npos)
                line.replace(at, relative.size() - 1, std::string("<includedir>/usr/share/dbus-1/") + folder);
        }
        // The real logind runs as root, which alone may own its name; a test
        // run by another user (a package build) stands in for it as itself,
        // and may drive the mock through the mock's own interface. Who may
        // send what else to it stays as Debian has it.
        if (system && ::geteuid() != 0 && line.find("</busconfig>") != std::string::npos)
            policy << "<policy user=\"" << ::geteuid() << "\"><allow own=\"" << kLogindName
                   << "\"/><allow send_destination=\"" << kLogindName << "\" send_interface=\"" << kMockInterface
                   << "\"/></policy>\n";
        policy << line << '\n';
    }
    if (!policy) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string MockLogind::MissingAddress() const { return "unix:path=" + directory_ + "/no_bus_here"; }

void MockLogind::StartLogind() {
    // Under the shipped policy only what systemd's own policy file allows may
    // own logind's name.
    constexpr char kLogindPolicy[] = "/usr/share/dbus-1/system.d/org.freedesktop.login1.conf";
    // Checked before the start, so that a missing package is named outright and need not be
    // guessed from a mock that fails to take its name.
    if (!std::filesystem::is_regular_file(kLogindPolicy))
        throw std::runtime_error(std::string("no ") + kLogindPolicy + " (Debian: systemd)");
    // LoggedPowerOffCalls reads this same path; the two have to change together.
    logindPid_ = StartMock(kLogindName, "logind", true, directory_ + "/logind-calls.log");
}

void MockLogind::StartNotifications() {
    notificationsPid_ =
        StartMock(kNotificationsName, "notification_daemon", false, directory_ + "/notifications-calls.log");
}

// Subscribes to the name's owner changes, spawns the mock and processes the bus until one of four
// things happens: the name has an owner, the connection fails, the process exits or the deadline
// passes. The last three throw with the mock's output in the message. On success the caller keeps
// the PID and has to stop the process.
pid_t MockLogind::StartMock(const char* name, const std::string& templateName, bool system, const std::string& log) {
    bool owned = false;
    sd_bus_slot* slot = nullptr;
    const std::string rule = std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                             name + "'";
    // The match has to be in place before the mock is spawned; otherwise the mock could take its
    // name before anyone listens, and the loop would wait until the deadline.
    Check(sd_bus_add_match(connection_, &slot, rule.c_str(), OnNameOwnerChanged, &owned), "watching for the mock");
    const std::string output = directory_ + "/" + templateName + ".log";
    pid_t pid = Spawn({"/usr/bin/python3", "-m", "dbusmock", system ? "--system" : "--session", "--template",
                       templateName, "--logfile", log},
                      ChildEnvironment(address_, system), output, -1);
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    std::string failure;
    while (!owned && failure.empty()) {
        const int processed = sd_bus_process(connection_, nullptr);
        if (processed < 0) failure = std::string("bus failed: ") + std::strerror(-processed);
        // A positive result means a message was handled and more may be queued, so the loop goes
        // round again without sleeping. A negative one has set `failure`, which ends the loop at
        // its condition.
        if (processed != 0 || owned) continue;
        int status = 0;
        // With WNOHANG this returns 0 while the mock still runs. Once it returns the PID, the
        // process has been reaped and the number may be given to another one, so `pid` becomes -1
        // and Stop below cannot hit a stranger.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            failure = "the mock " + templateName + " exited";
        } else if (std::chrono::steady_clock::now() >= deadline) {
            failure = "the mock " + templateName + " did not take its name in time";
        } else {
            // Wakes on the bus; the bound lets us notice a mock that died.
            sd_bus_wait(connection_, 200'000);
        }
    }
    // The match callback writes to the local `owned`, so it must be gone before this function
    // returns.
    sd_bus_slot_unref(slot);
    if (!failure.empty()) {
        // Stopping comes before ReadAll, so the output quoted in the exception is all the mock
        // will write.
        Stop(pid);
        throw std::runtime_error(failure + ": " + ReadAll(output));
    }
    return pid;
}

void MockLogind::RefusePowerOff(const std::string& name, const std::string& message, int afterSeconds) {
    // Both strings are pasted into Python literals in single quotes, so they must not contain a
    // single quote, a backslash or a line break. With "no", "a.b.Error" and 2 the code reads:
    // time.sleep(2); raise dbus.exceptions.DBusException('no', name='a.b.Error').
    ReplacePowerOff("time.sleep(" + std::to_string(afterSeconds) + "); raise dbus.exceptions.DBusException('" + message + "', name='" + name + "')");
}

// The code assigns no `ret`, which fits the empty return signature: after the sleep PowerOff
// simply succeeds.
void MockLogind::AnswerPowerOffAfter(int seconds) { ReplacePowerOff("time.sleep(" + std::to_string(seconds) + ")"); }

// Installs a complete new Inhibit, since AddMethod cannot extend the template's. `what` is
// compared with the caller's whole first argument, so refusing "sleep" still grants
// "shutdown:sleep"; it must not contain a quote. A granted lock is the write end of a pipe: the
// caller gets a duplicate, the mock closes its own copy when idle, and once the caller closes the
// last one the read end reports a hangup and `dropped` removes the entry. Without the idle close
// the lock would outlive its holder.
void MockLogind::RefuseInhibit(const std::string& what) {
    // The template's Inhibit with a refusal first; the lock list is the
    // template's own, so ListInhibitors goes on seeing the granted locks.
    const std::string code =
        "if args[0] == '" + what + "':\n"
        "    raise dbus.exceptions.DBusException('Permission denied', name='org.freedesktop.DBus.Error.AccessDenied')\n"
        "from gi.repository import GLib\n"
        "import dbusmock.mockobject as m\n"
        "if not hasattr(m, 'inhibitors'):\n"
        "    m.inhibitors = []\n"
        "fd_r, fd_w = os.pipe()\n"
        "entry = (args[0], args[1], args[2], args[3], 1000, 123456)\n"
        "m.inhibitors.append(entry)\n"
        "def dropped(fd, cond, entry=entry, m=m):\n"
        "    os.close(fd)\n"
        "    m.inhibitors.remove(entry)\n"
        "    return False\n"
        "GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, fd_r, GLib.IO_HUP, dropped)\n"
        "GLib.idle_add(os.close, fd_w)\n"
        "ret = dbus.types.UnixFd(fd_w)\n";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The five strings are the interface, the method, its input signature, its output signature
    // and the Python body. Inhibit takes four strings and returns a file descriptor, "h".
    const int result = sd_bus_call_method(connection_, kLogindName, kLogindPath, kMockInterface, "AddMethod", &error,
                                          nullptr, "sssss", "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                                          code.c_str());
    Check(result, "replacing Inhibit", &error);
    sd_bus_error_free(&error);
}

int MockLogind::LoggedPowerOffCalls() const {
    std::istringstream log(ReadAll(directory_ + "/logind-calls.log"));
    int calls = 0;
    // The spaces on both sides keep methods whose names merely begin with PowerOff out of the
    // count. Lines with " raised: " are left out even when they name PowerOff, so a refused call
    // is not counted again by its error line.
    for (std::string line; std::getline(log, line);)
        if (line.find(" PowerOff ") != std::string::npos && line.find(" raised: ") == std::string::npos) ++calls;
    return calls;
}

// Shared by the refusal and the delay, so the later of the two calls decides what PowerOff does.
// The signature "b" with an empty result matches logind's own method.
void MockLogind::ReplacePowerOff(const std::string& code) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call_method(connection_, kLogindName, kLogindPath, kMockInterface, "AddMethod", &error,
                                          nullptr, "sssss", "org.freedesktop.login1.Manager", "PowerOff", "b", "",
                                          code.c_str());
    Check(result, "replacing PowerOff", &error);
    sd_bus_error_free(&error);
}

// Walks the reply, an array of calls that each hold a timestamp and an array of variants. Messages
// are read strictly in sequence, so every container entered must be left again, and a value has to
// be read or skipped even when it is not wanted. A single PowerOff(true) yields {{"true"}}.
std::vector<std::vector<std::string>> MockLogind::PowerOffCalls() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* message = nullptr;
    const int result = sd_bus_call_method(connection_, kLogindName, kLogindPath, kMockInterface, "GetMethodCalls",
                                          &error, &message, "s", "PowerOff");
    Check(result, "reading the mock's calls", &error);
    sd_bus_error_free(&error);
    // Releases the reply on every way out, including a Check that throws in the middle of the
    // walk.
    const std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> owner(message, sd_bus_message_unref);
    sd_bus_message* reply = owner.get();

    std::vector<std::vector<std::string>> calls;
    Check(sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(tav)"), "reading a(tav)");
    // Entering returns 0 at the end of the array, which ends the loop.
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "tav") > 0) {
        std::uint64_t timestamp = 0;
        // The timestamp is not used, but the arguments can only be reached past it.
        Check(sd_bus_message_read(reply, "t", &timestamp), "reading a timestamp");
        Check(sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "v"), "reading av");
        std::vector<std::string> arguments;
        char type = 0;
        const char* contents = nullptr;
        // For a variant, peeking gives the signature of its content without moving on, so the type
        // is known before the read; at the end of the array it returns 0.
        while (sd_bus_message_peek_type(reply, &type, &contents) > 0) {
            if (std::strcmp(contents, "b") == 0) {
                // sd-bus stores a boolean through an int pointer; a C++ bool here would be
                // overwritten past its end.
                int value = 0;
                Check(sd_bus_message_read(reply, "v", "b", &value), "reading a boolean");
                arguments.push_back(value ? "true" : "false");
            } else {
                arguments.push_back(contents);
                // Moves past the variant; without it the loop would peek at the same argument
                // forever.
                Check(sd_bus_message_skip(reply, "v"), "skipping an argument");
            }
        }
        Check(sd_bus_message_exit_container(reply), "leaving av");
        Check(sd_bus_message_exit_container(reply), "leaving a call");
        calls.push_back(std::move(arguments));
    }
    Check(sd_bus_message_exit_container(reply), "leaving a(tav)");
    return calls;
}

std::vector<std::string> MockLogind::Inhibitors() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* message = nullptr;
    const int result = sd_bus_call_method(connection_, kLogindName, kLogindPath, "org.freedesktop.login1.Manager",
                                          "ListInhibitors", &error, &message, "");
    Check(result, "listing the inhibitors", &error);
    sd_bus_error_free(&error);
    const std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> owner(message, sd_bus_message_unref);
    std::vector<std::string> locks;
    Check(sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "(ssssuu)"), "reading a(ssssuu)");
    // The strings point into the message, which `owner` keeps alive, and are copied when each
    // entry is put together. uid and pid are read because the struct has to be consumed whole, but
    // they are left out of the result.
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    while (sd_bus_message_read(message, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
        locks.push_back(std::string(what) + " " + who + " " + why + " " + mode);
    std::sort(locks.begin(), locks.end());
    return locks;
}

// Works from the log file and not over the bus, so it needs no answer from the mock. For the
// method Notify, the line `1.5 Notify "app" 0` gives `"app" 0`.
std::vector<std::string> MockLogind::NotificationCalls(const std::string& method) const {
    std::istringstream log(ReadAll(directory_ + "/notifications-calls.log"));
    std::vector<std::string> calls;
    const std::string marker = " " + method;
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find(marker);
        // The method name must be followed by a space or by the end of the line, so asking for one
        // method does not return another whose name is longer. A call logged without arguments
        // yields an empty string.
        if (at == std::string::npos || (at + marker.size() < line.size() && line[at + marker.size()] != ' ')) continue;
        calls.push_back(at + marker.size() < line.size() ? line.substr(at + marker.size() + 1) : std::string());
    }
    return calls;
}

void MockLogind::InvokeAction(unsigned id, const std::string& key) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Has the mock itself emit the signal, so its sender is the true owner of the name, unlike in
    // SpoofNotificationSignal. The variadic "av" takes the number of elements and then a type and
    // a value for each: 2, then "u" with id, then "s" with key.
    const int result = sd_bus_call_method(connection_, kNotificationsName, kNotificationsPath, kMockInterface,
                                          "EmitSignal", &error, nullptr, "sssav", kNotificationsName, "ActionInvoked",
                                          "us", 2, "u", id, "s", key.c_str());
    Check(result, "emitting ActionInvoked", &error);
    sd_bus_error_free(&error);
}

void MockLogind::AnswerNotifyAfter(double seconds, unsigned id) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // `ret` is what the mock returns. For 0.5 and 7 the code is "time.sleep(0.500000); ret = 7".
    // It replaces the template's Notify entirely, so each later call gets the same id until
    // another answer is set or the daemon is restarted.
    const std::string code = "time.sleep(" + std::to_string(seconds) + "); ret = " + std::to_string(id);
    const int result = sd_bus_call_method(connection_, kNotificationsName, kNotificationsPath, kMockInterface,
                                          "AddMethod", &error, nullptr, "sssss", kNotificationsName, "Notify",
                                          "susssasa{sv}i", "u", code.c_str());
    Check(result, "replacing Notify", &error);
    sd_bus_error_free(&error);
}

void MockLogind::RestartNotifications() {
    // The old daemon has to be gone first, because it holds the name and writes to the log removed
    // below. An answer set by AnswerNotifyAfter ends with it.
    Stop(notificationsPid_);
    // The new daemon's log starts empty, also in the moment before it opens it.
    std::filesystem::remove(directory_ + "/notifications-calls.log");
    StartNotifications();
}

unsigned MockLogind::NotifyAsAnotherProgram() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Goes out on the helper's own connection, so the service sees a sender other than the program
    // under test. Of the last three values, the zeros are the element counts of the empty actions
    // and hints arrays, and -1 leaves the expiry to the service.
    const int result = sd_bus_call_method(connection_, kNotificationsName, kNotificationsPath, kNotificationsName,
                                          "Notify", &error, &reply, "susssasa{sv}i", "mail", 0u, "", "Mail",
                                          "A new message", 0, 0, -1);
    Check(result, "showing another program's notification", &error);
    sd_bus_error_free(&error);
    std::uint32_t id = 0;
    Check(sd_bus_message_read(reply, "u", &id), "reading its id");
    sd_bus_message_unref(reply);
    return id;
}

std::string MockLogind::OwnerOf(const char* name) const {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The bus answers with an error when nobody owns the name, so this throws instead of returning
    // an empty string.
    const int result = sd_bus_call_method(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s", name);
    Check(result, "asking for the owner", &error);
    sd_bus_error_free(&error);
    const char* owner = nullptr;
    Check(sd_bus_message_read(reply, "s", &owner), "reading the owner");
    // Copied before the unref, because `owner` points into the reply.
    std::string unique = owner;
    sd_bus_message_unref(reply);
    return unique;
}

int MockLogind::SpoofNotificationSignal(const std::string& member, unsigned id, const std::string& key) {
    // Three connections are not targets: the service being imitated, this helper and the stranger
    // that sends.
    std::vector<std::string> spared = {OwnerOf(kNotificationsName)};
    const char* own = nullptr;
    Check(sd_bus_get_unique_name(connection_, &own), "reading the helper's name");
    spared.push_back(own);
    // The bus stamps the sender on each message, so the forged signal needs a connection that does
    // not own the service's name.
    const std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> stranger(Connect(address_),
                                                                                sd_bus_flush_close_unref);
    Check(sd_bus_get_unique_name(stranger.get(), &own), "reading the stranger's name");
    spared.push_back(own);
    char** names = nullptr;
    // The array and each string in it are allocated for the caller; the loop frees every name once
    // it is copied, and the array is freed after it.
    Check(sd_bus_list_names(stranger.get(), &names, nullptr), "listing the peers");
    int reached = 0;
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
        const std::string peer = *name;
        std::free(*name);
        // Only unique names, which begin with ':', are taken. Well-known names are aliases of the
        // same connections, and using them would send the signal twice and count it twice.
        if (peer[0] != ':' || std::find(spared.begin(), spared.end(), peer) != spared.end()) continue;
        sd_bus_message* signal = nullptr;
        Check(sd_bus_message_new_signal(stranger.get(), &signal, kNotificationsPath, kNotificationsName,
                                        member.c_str()),
              "making the signal");
        // With a destination set, the bus delivers the signal to that peer even if none of its
        // match rules asks for it.
        Check(sd_bus_message_set_destination(signal, peer.c_str()), "addressing the signal");
        if (member == "ActionInvoked") Check(sd_bus_message_append(signal, "us", id, key.c_str()), "filling it");
        else Check(sd_bus_message_append(signal, "uu", id, 2u), "filling it");
        Check(sd_bus_send(stranger.get(), signal, nullptr), "sending the signal");
        sd_bus_message_unref(signal);
        ++reached;
    }
    std::free(names);
    // sd_bus_send may only have queued the signals; flushing writes them out before the count is
    // returned.
    Check(sd_bus_flush(stranger.get()), "flushing");
    return reached;
}

NotifyForger::NotifyForger(const std::string& address, unsigned id) : bus_(Connect(address)), id_(id) {
    try {
        // The filter sees every message that arrives on this connection. It keeps `this`, so the
        // object has to stay at its address, which the deleted copy operations ensure.
        Check(sd_bus_add_filter(bus_, nullptr, OnMessage, this), "filtering");
        // sd-bus's own match parser knows no eavesdrop key: the rule goes to the bus as it is.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // Eavesdropping makes the bus pass on Notify calls addressed to the service. The call
        // waits for the reply, so the rule is active once the constructor returns and no later
        // Notify is missed.
        const int result = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "AddMatch", &error, nullptr, "s",
                                              "eavesdrop='true',type='method_call',member='Notify'");
        Check(result, "eavesdropping on Notify", &error);
        sd_bus_error_free(&error);
    } catch (...) {
        // As no destructor follows a throwing constructor, the connection is closed here.
        sd_bus_flush_close_unref(bus_);
        throw;
    }
}

NotifyForger::~NotifyForger() { sd_bus_flush_close_unref(bus_); }

// Drives the connection on the calling thread; OnMessage runs inside sd_bus_process and sets
// answered_, so nothing else may use this object meanwhile. A failing connection returns false
// early. answered_ is not reset, so one object forges one answer and a further call returns true
// at once.
bool NotifyForger::Answer(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!answered_ && std::chrono::steady_clock::now() < deadline) {
        const int processed = sd_bus_process(bus_, nullptr);
        if (processed < 0) return false;
        // Sleeps for at most 50 ms, so the deadline is checked even when the bus is silent.
        if (processed == 0) sd_bus_wait(bus_, 50'000);
    }
    sd_bus_flush(bus_);
    return answered_;
}

// Everything that comes stops here, so the forger never answers a call
// meant for someone else with an error of its own.
int NotifyForger::OnMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    NotifyForger& self = *static_cast<NotifyForger*>(userdata);
    // Returning 1 tells sd-bus that the message is dealt with. The null interface accepts Notify
    // on whichever interface it was called.
    if (self.answered_ || !sd_bus_message_is_method_call(message, nullptr, "Notify")) return 1;
    sd_bus_message* reply = nullptr;
    // The reply takes its destination and the serial it answers from the call, and that serial is
    // how the caller matches it to the pending Notify.
    if (sd_bus_message_new_method_return(message, &reply) < 0) return 1;
    // Set only once the reply was accepted for sending, so after a failure the next Notify is
    // tried instead.
    if (sd_bus_message_append(reply, "u", self.id_) >= 0 && sd_bus_send(self.bus_, reply, nullptr) >= 0)
        self.answered_ = true;
    sd_bus_message_unref(reply);
    return 1;
}

}  // namespace testing_support
