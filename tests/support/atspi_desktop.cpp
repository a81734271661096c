/*
 * Builds a private accessibility desktop out of child processes and drives it over one sd-bus
 * connection. The constructor makes a temporary directory, starts a session bus there, connects to
 * it, starts the accessibility launcher, waits until that answers and then sets the enabled
 * status. The order matters, since Environment carries the bus address only once the daemon has
 * reported it. Clients started later get the same environment, and their log lies in the same
 * directory, which is removed last.
 */
#include "tests/support/atspi_desktop.h"

#include "tests/support/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <systemd/sd-bus.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Applies to each wait separately: the launcher's start and a call of SetEnabled each get the full
// 30 seconds.
constexpr auto kStartDeadline = std::chrono::seconds(30);

// sd-bus calls return a negative errno on failure, so -result is what strerror needs; zero and
// positive results pass.
void Check(int result, const std::string& what) {
    if (result < 0) throw std::runtime_error(what + ": " + std::strerror(-result));
}

}  // namespace

AtspiDesktop::AtspiDesktop(bool enabled) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-atspi-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory for the desktop");
    directory_ = pattern;
    try {
        // address_ is still empty when Environment is evaluated here, and the call fills it in.
        busPid_ = StartBusDaemon({"--session", "--address=unix:path=" + directory_ + "/session_bus"}, Environment(),
                                 directory_ + "/dbus-daemon.log", address_);

        Check(sd_bus_new(&connection_), "sd_bus_new");
        Check(sd_bus_set_address(connection_, address_.c_str()), "sd_bus_set_address");
        // Talking to a bus daemon, unlike a direct peer, begins with a Hello call; this makes
        // sd-bus send it.
        Check(sd_bus_set_bus_client(connection_, 1), "sd_bus_set_bus_client");
        Check(sd_bus_start(connection_), "connecting to the private session bus");

        launcherPid_ = Spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                              std::string("--a11y=") + (enabled ? "1" : "0")},
                             Environment(), directory_ + "/launcher.log");
        // Up once the launcher owns its name and its bus answers.
        const auto end = std::chrono::steady_clock::now() + kStartDeadline;
        // A failed call counts as not ready and is repeated after 20 ms. The deadline is looked at
        // only after a failure, so a late success still counts.
        while (true) {
            sd_bus_message* reply = nullptr;
            sd_bus_error error = SD_BUS_ERROR_NULL;
            const int result = sd_bus_call_method(connection_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", &error, &reply, "");
            sd_bus_error_free(&error);
            sd_bus_message_unref(reply);
            if (result >= 0) break;
            if (std::chrono::steady_clock::now() >= end)
                throw std::runtime_error("at-spi-bus-launcher did not start: " + ReadAll(directory_ + "/launcher.log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The launcher's own --a11y is undone now and then by its settings
        // arriving late: the status is set here and read back until it holds.
        SetEnabled(enabled);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the cleanup is repeated here.
        // Whatever was not reached is still null or -1, which these calls pass over.
        sd_bus_flush_close_unref(connection_);
        Stop(launcherPid_);
        Stop(busPid_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

// The connection is flushed and closed while its bus still runs, and the directory goes once both
// processes have been reaped.
AtspiDesktop::~AtspiDesktop() {
    sd_bus_flush_close_unref(connection_);
    Stop(launcherPid_);
    Stop(busPid_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> AtspiDesktop::Environment() const {
    std::vector<std::string> environment;
    static const char* const kReplaced[] = {"DBUS_SESSION_BUS_ADDRESS=", "DBUS_SYSTEM_BUS_ADDRESS=",
                                            "XDG_RUNTIME_DIR=", "GSETTINGS_BACKEND=", "AT_SPI_BUS_ADDRESS="};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // A match at position 0 is a prefix test, and the "=" in each name keeps longer variable
        // names from matching. Dropping the inherited entries leaves one value for each name added
        // below.
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced),
                         [&entry](const char* name) { return entry.rfind(name, 0) == 0; }))
            environment.push_back(entry);
    }
    if (!address_.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    // No shutdown service can ever answer here.
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + directory_ + "/no_system_bus");
    environment.push_back("XDG_RUNTIME_DIR=" + directory_);
    environment.push_back("GSETTINGS_BACKEND=memory");
    return environment;
}

void AtspiDesktop::SetEnabled(bool enabled) {
    const auto end = std::chrono::steady_clock::now() + kStartDeadline;
    while (true) {
        // Freeing the error also resets it, so the same variable can serve the second call.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int result = sd_bus_set_property(connection_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                               "IsEnabled", &error, "b", enabled ? 1 : 0);
        sd_bus_error_free(&error);
        Check(result, "setting IsEnabled");
        int now = -1;
        const int read = sd_bus_get_property_trivial(connection_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                                     "IsEnabled", &error, 'b', &now);
        sd_bus_error_free(&error);
        Check(read, "reading IsEnabled");
        // If a late setting turned true back to false, now is 0, the comparison fails, and the
        // next round writes the value again after 20 ms. A failed call throws at once instead.
        if ((now != 0) == enabled) return;
        if (std::chrono::steady_clock::now() >= end) throw std::runtime_error("IsEnabled does not stay set");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The caller owns the returned pid and must stop it; the destructor does not know of it. Each
// start empties client.log, so ClientOutput shows the latest client only.
pid_t AtspiDesktop::StartClient(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/python3", VESPRA_ATSPI_CLIENT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Spawn(argv, Environment(), directory_ + "/client.log");
}

std::string AtspiDesktop::ClientOutput() const { return ReadAll(directory_ + "/client.log"); }

}  // namespace testing_support
