// ExitWindowsEx on Linux: PowerOff(false) on logind's manager object. sd-bus
// takes the system bus address from DBUS_SYSTEM_BUS_ADDRESS, which is how
// tests point it at a private bus with a mock logind. libsystemd and the
// libraries it needs are loaded only for the request, at the end of the run.
#include <cstdint>
#include <cstring>
#include <string>

#include <systemd/sd-bus.h>

#include "platform/dynamic_library.h"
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

struct SdBus {
    explicit SdBus(const DynamicLibrary& library)
        : OpenSystem(library.Function<decltype(sd_bus_open_system)>("sd_bus_open_system")),
          NewMethodCall(library.Function<decltype(sd_bus_message_new_method_call)>("sd_bus_message_new_method_call")),
          Append(library.Function<decltype(sd_bus_message_append)>("sd_bus_message_append")),
          Call(library.Function<decltype(sd_bus_call)>("sd_bus_call")),
          ErrorFree(library.Function<decltype(sd_bus_error_free)>("sd_bus_error_free")),
          MessageUnref(library.Function<decltype(sd_bus_message_unref)>("sd_bus_message_unref")),
          FlushCloseUnref(library.Function<decltype(sd_bus_flush_close_unref)>("sd_bus_flush_close_unref")) {}

    decltype(sd_bus_open_system)* OpenSystem;
    decltype(sd_bus_message_new_method_call)* NewMethodCall;
    decltype(sd_bus_message_append)* Append;
    decltype(sd_bus_call)* Call;
    decltype(sd_bus_error_free)* ErrorFree;
    decltype(sd_bus_message_unref)* MessageUnref;
    decltype(sd_bus_flush_close_unref)* FlushCloseUnref;
};

struct BusCall {
    const SdBus& sd;
    sd_bus* bus = nullptr;
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;

    ~BusCall() {
        sd.ErrorFree(&error);
        sd.MessageUnref(reply);
        sd.MessageUnref(request);
        sd.FlushCloseUnref(bus);
    }
};

// Returns the reason of a failure, or nothing.
std::string PowerOff(const SdBus& sd) {
    BusCall call{sd};
    int result = sd.OpenSystem(&call.bus);
    if (result < 0) return "Cannot connect to the system bus: " + ErrnoText(result);
    result = sd.NewMethodCall(call.bus, &call.request, "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "PowerOff");
    // interactive = false: the request must not wait for a password prompt.
    if (result >= 0) result = sd.Append(call.request, "b", 0);
    if (result < 0) return "Cannot build the power-off request: " + ErrnoText(result);
    result = sd.Call(call.bus, call.request, kCallTimeoutUsec, &call.error, &call.reply);
    if (result >= 0) return {};
    if (call.error.message != nullptr && call.error.message[0] != '\0') return call.error.message;
    if (call.error.name != nullptr) return call.error.name;
    return ErrnoText(result);
}

std::string PowerOff() {
    try {
        const DynamicLibrary library("libsystemd.so.0");
        return PowerOff(SdBus(library));
    } catch (const LibraryError& e) {
        return e.what();
    }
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
