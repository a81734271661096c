#include "platform/posix/atspi_status.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::posix {

namespace {

constexpr char kService[] = "org.a11y.Bus";
constexpr char kPath[] = "/org/a11y/bus";
constexpr char kStatus[] = "org.a11y.Status";

}  // namespace

bool SessionBusExpected() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return false;
    struct stat socket {};
    return stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

void AtspiStatus::Ask() {
    if (bus_ || !SessionBusExpected()) return;
    answered_ = false;
    try {
        bus_ = std::make_unique<LoadedBus>();
    } catch (const LibraryError& e) {
        complaint_.Once(e.what());
        return;
    }
    int result = bus_->Sd.OpenUser(&bus_->Bus);
    // No session bus to reach: no assistive technology either, and nothing
    // worth a word on stderr.
    if (result < 0) {
        bus_.reset();
        return;
    }
    if (result >= 0)
        result = bus_->Sd.AddMatchAsync(bus_->Bus, nullptr,
                                        "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                                        "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                        "arg0='org.a11y.Status'",
                                        OnChanged, nullptr, this);
    sd_bus_message* message = nullptr;
    if (result >= 0)
        result = bus_->Build(&message, kService, kPath, "org.freedesktop.DBus.Properties", "GetAll", "s", kStatus);
    // Asking must not start the launcher: while it does not run, nothing is on.
    if (result >= 0) result = bus_->Sd.SetAutoStart(message, 0);
    if (result >= 0) {
        result = bus_->Send(message, OnProperties, this);
        message = nullptr;
    }
    if (message != nullptr) bus_->Sd.MessageUnref(message);
    if (result < 0) Drop("cannot ask the session bus: " + ErrnoText(result));
}

std::optional<WatchedDescriptor> AtspiStatus::Watched() {
    if (!bus_) return std::nullopt;
    return bus_->Watched();
}

void AtspiStatus::Ready(unsigned /*events*/) {
    if (!bus_) return;
    int result;
    while ((result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0) {}
    if (result < 0) {
        Drop("lost the session bus: " + ErrnoText(result));
        if (enabled_) change_ = std::optional<std::string>();
        enabled_ = false;
    }
    // Off: nothing stays loaded until the next question.
    if (bus_ && answered_ && !enabled_ && !asked_) bus_.reset();
    if (auto change = std::exchange(change_, std::nullopt); change && OnChange) OnChange(*change);
}

int AtspiStatus::OnProperties(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    AtspiStatus& self = *static_cast<AtspiStatus*>(userdata);
    // No launcher, or one without the status: off until asked again.
    if (self.bus_->ErrorOf(reply).empty()) self.ReadStatus(reply);
    self.answered_ = true;
    return 0;
}

int AtspiStatus::OnChanged(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    AtspiStatus& self = *static_cast<AtspiStatus*>(userdata);
    const char* interface = nullptr;
    if (self.bus_->Sd.Read(signal, "s", &interface) >= 0) self.ReadStatus(signal);
    return 0;
}

void AtspiStatus::ReadStatus(sd_bus_message* message) {
    const SdBus& sd = bus_->Sd;
    bool enabled = false;
    bool screenReader = false;
    bool any = false;
    if (sd.EnterContainer(message, 'a', "{sv}") <= 0) return;
    while (sd.EnterContainer(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd.Read(message, "s", &name) < 0 || sd.PeekType(message, &type, &contents) < 0) return;
        const bool wanted = std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0;
        if (wanted && contents != nullptr && std::strcmp(contents, "b") == 0) {
            int value = 0;
            if (sd.EnterContainer(message, 'v', "b") <= 0 || sd.Read(message, "b", &value) < 0 ||
                sd.ExitContainer(message) < 0)
                return;
            (name[0] == 'I' ? enabled : screenReader) = value != 0;
            any = true;
        } else if (sd.Skip(message, "v") < 0) {
            return;
        }
        if (sd.ExitContainer(message) < 0) return;
    }
    sd.ExitContainer(message);
    if (!any) return;
    const bool on = enabled || screenReader;
    if (on == enabled_) return;
    enabled_ = on;
    if (on) AskAddress();
    else change_ = std::optional<std::string>();
}

void AtspiStatus::AskAddress() {
    if (asked_) return;
    sd_bus_message* message = nullptr;
    int result = bus_->Build(&message, kService, kPath, kService, "GetAddress", "");
    if (result >= 0) result = bus_->Send(message, OnAddress, this);
    if (result < 0) complaint_.Once("cannot ask for the accessibility bus: " + ErrnoText(result));
    else asked_ = true;
}

int AtspiStatus::OnAddress(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    AtspiStatus& self = *static_cast<AtspiStatus*>(userdata);
    self.asked_ = false;
    const char* address = nullptr;
    const std::string error = self.bus_->ErrorOf(reply);
    if (!error.empty() || self.bus_->Sd.Read(reply, "s", &address) < 0 || address == nullptr || address[0] == '\0') {
        self.complaint_.Once("no accessibility bus: " + (error.empty() ? std::string("no address") : error));
        return 0;
    }
    // Switched off again while the address was on its way.
    if (self.enabled_) self.change_ = std::optional<std::string>(address);
    return 0;
}

void AtspiStatus::Drop(const std::string& reason) {
    complaint_.Once(reason);
    bus_.reset();
    asked_ = false;
}

}  // namespace platform::posix
