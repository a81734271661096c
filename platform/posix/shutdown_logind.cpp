// ExitWindowsEx on Linux: PowerOff(false) on logind's manager object. sd-bus
// takes the system bus address from DBUS_SYSTEM_BUS_ADDRESS, which is how
// tests point it at a private bus with a mock logind. The call is sent
// without waiting: a slow logind must not freeze the window, and a request
// still queued there must not be reported as failed. The connection then is
// the pending answer the event loop watches. libsystemd and the libraries it
// needs are loaded only for the request, at the end of the run.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <poll.h>
#include <systemd/sd-bus.h>

#include "platform/dynamic_library.h"
#include "platform/shutdown.h"

namespace platform {

namespace {

// sd-bus gives up after this much by itself; the program's own timer says
// how long the window waits for an answer, and a late one is still read.
constexpr std::uint64_t kNoCallTimeout = UINT64_MAX;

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
          CallAsync(library.Function<decltype(sd_bus_call_async)>("sd_bus_call_async")),
          GetFd(library.Function<decltype(sd_bus_get_fd)>("sd_bus_get_fd")),
          GetEvents(library.Function<decltype(sd_bus_get_events)>("sd_bus_get_events")),
          Process(library.Function<decltype(sd_bus_process)>("sd_bus_process")),
          MessageGetError(library.Function<decltype(sd_bus_message_get_error)>("sd_bus_message_get_error")),
          MessageUnref(library.Function<decltype(sd_bus_message_unref)>("sd_bus_message_unref")),
          SlotUnref(library.Function<decltype(sd_bus_slot_unref)>("sd_bus_slot_unref")),
          CloseUnref(library.Function<decltype(sd_bus_close_unref)>("sd_bus_close_unref")) {}

    decltype(sd_bus_open_system)* OpenSystem;
    decltype(sd_bus_message_new_method_call)* NewMethodCall;
    decltype(sd_bus_message_append)* Append;
    decltype(sd_bus_call_async)* CallAsync;
    decltype(sd_bus_get_fd)* GetFd;
    decltype(sd_bus_get_events)* GetEvents;
    decltype(sd_bus_process)* Process;
    decltype(sd_bus_message_get_error)* MessageGetError;
    decltype(sd_bus_message_unref)* MessageUnref;
    decltype(sd_bus_slot_unref)* SlotUnref;
    decltype(sd_bus_close_unref)* CloseUnref;
};

// The library, the connection and the call in flight, for as long as the
// answer is awaited.
struct Connection {
    explicit Connection(const char* soname) : Library(soname), Sd(Library) {}
    ~Connection() {
        Sd.SlotUnref(Call);
        Sd.CloseUnref(Bus);
    }

    DynamicLibrary Library;
    SdBus Sd;
    sd_bus* Bus = nullptr;
    sd_bus_slot* Call = nullptr;
    bool Answered = false;
    std::string Failure;
};

class LogindAnswer final : public ShutdownAnswer {
public:
    bool Pending() const { return connection_ != nullptr; }

    // Returns the reason it could not be sent, or nothing.
    std::string Send() {
        try {
            connection_ = std::make_unique<Connection>("libsystemd.so.0");
        } catch (const LibraryError& e) {
            return e.what();
        }
        std::string failure = Start(*connection_);
        if (!failure.empty()) connection_.reset();
        return failure;
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (!connection_) return std::nullopt;
        const int fd = connection_->Sd.GetFd(connection_->Bus);
        const int events = connection_->Sd.GetEvents(connection_->Bus);
        if (fd < 0 || events < 0) return std::nullopt;
        unsigned wanted = 0;
        if (events & POLLIN) wanted |= kReadable;
        if (events & POLLOUT) wanted |= kWritable;
        return WatchedDescriptor{fd, wanted};
    }

    void Ready(unsigned /*events*/) override {
        if (!connection_) return;
        Connection& c = *connection_;
        // Everything the bus has read, so nothing waits unseen in its queue.
        int result;
        while ((result = c.Sd.Process(c.Bus, nullptr)) > 0 && !c.Answered) {}
        if (result < 0 && !c.Answered) {
            c.Answered = true;
            c.Failure = "Lost the system bus: " + ErrnoText(result);
        }
        if (!c.Answered) return;
        LastError() = c.Failure;
        const bool accepted = c.Failure.empty();
        // The answer is in: nothing more to watch, and the library may go.
        connection_.reset();
        if (OnAnswer) OnAnswer(accepted);
    }

private:
    std::string Start(Connection& c) {
        int result = c.Sd.OpenSystem(&c.Bus);
        if (result < 0) return "Cannot connect to the system bus: " + ErrnoText(result);
        sd_bus_message* request = nullptr;
        result = c.Sd.NewMethodCall(c.Bus, &request, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "PowerOff");
        // interactive = false: the request must not wait for a password prompt.
        if (result >= 0) result = c.Sd.Append(request, "b", 0);
        if (result >= 0) result = c.Sd.CallAsync(c.Bus, &c.Call, request, OnReply, &c, kNoCallTimeout);
        c.Sd.MessageUnref(request);
        if (result < 0) return "Cannot send the power-off request: " + ErrnoText(result);
        return {};
    }

    // Called inside sd_bus_process: only notes the answer, so that nothing
    // the program does on it runs inside the library.
    static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
        Connection& c = *static_cast<Connection*>(userdata);
        c.Answered = true;
        if (const sd_bus_error* error = c.Sd.MessageGetError(reply)) {
            if (error->message != nullptr && error->message[0] != '\0') c.Failure = error->message;
            else if (error->name != nullptr) c.Failure = error->name;
            else c.Failure = "Refused";
        }
        return 0;
    }

    std::unique_ptr<Connection> connection_;
};

LogindAnswer& Answer() {
    static LogindAnswer answer;
    return answer;
}

}  // namespace

BOOL ExitWindowsEx(unsigned flags, unsigned /*reserved*/) {
    // Only the power-off is spoken for on Linux; logout and reboot are not.
    if ((flags & (EWX_SHUTDOWN | EWX_POWEROFF)) == 0) {
        LastError() = "Only a power-off can be requested";
        return FALSE;
    }
    LastError() = Answer().Send();
    return LastError().empty() ? TRUE : FALSE;
}

std::string LastShutdownError() { return LastError(); }

ShutdownAnswer* PendingShutdownAnswer() { return Answer().Pending() ? &Answer() : nullptr; }

}  // namespace platform
