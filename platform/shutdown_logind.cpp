// ExitWindowsEx on Linux: PowerOff(false) on logind's manager object. sd-bus
// takes the system bus address from DBUS_SYSTEM_BUS_ADDRESS, which is how
// tests point it at a private bus with a mock logind.
#include <cstdint>
#include <cstring>
#include <string>

#include <systemd/sd-bus.h>

#include "platform/shutdown.h"

namespace platform {

namespace {

// Long enough for a loaded logind to answer, short enough that a hung bus
// does not freeze the clock for long.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

std::string& LastError() {
    static std::string reason;
    return reason;
}

std::string ErrnoText(int negativeErrno) { return std::strerror(-negativeErrno); }

struct BusCall {
    sd_bus* bus = nullptr;
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;

    ~BusCall() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(request);
        sd_bus_flush_close_unref(bus);
    }
};

// Returns the reason of a failure, or nothing.
std::string PowerOff() {
    BusCall call;
    int result = sd_bus_open_system(&call.bus);
    if (result < 0) return "Cannot connect to the system bus: " + ErrnoText(result);
    result = sd_bus_message_new_method_call(call.bus, &call.request, "org.freedesktop.login1",
                                            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PowerOff");
    // interactive = false: the request must not wait for a password prompt.
    if (result >= 0) result = sd_bus_message_append(call.request, "b", 0);
    if (result < 0) return "Cannot build the power-off request: " + ErrnoText(result);
    result = sd_bus_call(call.bus, call.request, kCallTimeoutUsec, &call.error, &call.reply);
    if (result >= 0) return {};
    if (call.error.message != nullptr && call.error.message[0] != '\0') return call.error.message;
    if (call.error.name != nullptr) return call.error.name;
    return ErrnoText(result);
}

}  // namespace

BOOL ExitWindowsEx(unsigned flags, unsigned /*reserved*/) {
    // Only the power-off is spoken for on Linux; logout and reboot are not.
    if ((flags & (EWX_SHUTDOWN | EWX_POWEROFF)) == 0) {
        LastError() = "Only a power-off can be requested";
        return FALSE;
    }
    LastError() = PowerOff();
    return LastError().empty() ? TRUE : FALSE;
}

std::string LastShutdownError() { return LastError(); }

}  // namespace platform
