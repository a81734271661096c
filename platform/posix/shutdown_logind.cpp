// ExitWindowsEx on Linux: PowerOff(false) on logind's manager object. sd-bus
// takes the system bus address from DBUS_SYSTEM_BUS_ADDRESS, which is how
// tests point it at a private bus with a mock logind. The call is sent
// without waiting: a slow logind must not freeze the window, and a request
// still queued there must not be reported as failed. The connection then is
// the pending answer the event loop watches, one for each request.
// libsystemd and the libraries it needs are loaded only for the request, at
// the end of the run.
#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "platform/posix/sd_bus_library.h"
#include "platform/shutdown.h"

namespace platform {

namespace {

using posix::ErrnoText;

std::string& LastError() {
    static std::string reason;
    return reason;
}

// The library, the connection and the call in flight, for as long as the
// answer is awaited.
struct Connection : posix::LoadedBus {
    bool Answered = false;
    std::string Failure;
};

class LogindAnswer final : public ShutdownAnswer {
public:
    bool Pending() const { return connection_ != nullptr; }

    // Returns the reason it could not be sent, or nothing.
    std::string Send() {
        try {
            connection_ = std::make_unique<Connection>();
        } catch (const LibraryError& e) {
            return e.what();
        }
        std::string failure = Start(*connection_);
        if (!failure.empty()) connection_.reset();
        return failure;
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (!connection_) return std::nullopt;
        return connection_->Watched();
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
        // One answer per request: the handler is spent with it.
        const std::function<void(bool)> handler = std::exchange(OnAnswer, nullptr);
        if (handler) handler(accepted);
    }

private:
    static std::string Start(Connection& c) {
        const int opened = c.Sd.OpenSystem(&c.Bus);
        if (opened < 0) return "Cannot connect to the system bus: " + ErrnoText(opened);
        sd_bus_message* request = nullptr;
        // interactive = false: the request must not wait for a password prompt.
        const int built = c.Build(&request, "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PowerOff", "b", 0);
        if (built < 0) return "Cannot build the power-off request: " + ErrnoText(built);
        const int sent = c.Send(request, OnReply, &c);
        if (sent < 0) return "Cannot send the power-off request: " + ErrnoText(sent);
        return {};
    }

    // Called inside sd_bus_process: only notes the answer, so that nothing
    // the program does on it runs inside the library.
    static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
        Connection& c = *static_cast<Connection*>(userdata);
        c.Answered = true;
        c.Failure = c.ErrorOf(reply);
        return 0;
    }

    std::unique_ptr<Connection> connection_;
};

// Each request keeps its own connection until its answer is in, so a second
// request leaves the first one free to go out and be answered. An answered
// one serves the next request; the event loop may still hold any of them.
std::list<LogindAnswer>& Answers() {
    static std::list<LogindAnswer> answers;
    return answers;
}

LogindAnswer*& Newest() {
    static LogindAnswer* newest = nullptr;
    return newest;
}

}  // namespace

BOOL ExitWindowsEx(unsigned flags, unsigned /*reserved*/) {
    // Only the power-off is spoken for on Linux; logout and reboot are not.
    if ((flags & (EWX_SHUTDOWN | EWX_POWEROFF)) == 0) {
        LastError() = "Only a power-off can be requested";
        return FALSE;
    }
    std::list<LogindAnswer>& answers = Answers();
    auto idle = std::find_if(answers.begin(), answers.end(), [](const LogindAnswer& a) { return !a.Pending(); });
    LogindAnswer& answer = idle != answers.end() ? *idle : answers.emplace_back();
    Newest() = &answer;
    LastError() = answer.Send();
    return LastError().empty() ? TRUE : FALSE;
}

std::string LastShutdownError() { return LastError(); }

ShutdownAnswer* PendingShutdownAnswer() {
    LogindAnswer* newest = Newest();
    return newest != nullptr && newest->Pending() ? newest : nullptr;
}

}  // namespace platform
