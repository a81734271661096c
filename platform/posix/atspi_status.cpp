/*
 * Asks the session bus whether assistive technology is on and, if so, for the address of the
 * accessibility bus. Ask connects and looks for the launcher's owner; the callbacks then run from
 * Ready, which pumps the bus and hands the outcome to OnChange. change_ has two levels: the outer
 * optional says there is something to report, the inner one holds the address, or nothing for off.
 * The connection is kept while the state is on or a reply is awaited, and let go once the answer
 * is off.
 */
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

// Looks without connecting. With no address in the environment, an XDG_RUNTIME_DIR of
// /run/user/1000 makes it test /run/user/1000/bus, which must exist and be a socket; a relative
// directory counts as none.
bool SessionBusExpected() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return false;
    struct stat socket {};
    return stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

void AtspiStatus::Ask() {
    // While a connection is held, its signals keep the state current, so asking again does
    // nothing.
    if (bus_ || !SessionBusExpected()) return;
    answered_ = false;
    try {
        bus_ = std::make_unique<LoadedBus>();
    } catch (const LibraryError& e) {
        complaint_.Once(e.what());
        return;
    }
    bus_->OnSignal = [this](sd_bus_message* signal) { Heard(signal); };
    int result = bus_->Open(false);
    // No session bus to reach: no assistive technology either, and nothing
    // worth a word on stderr.
    if (result < 0) {
        bus_.reset();
        return;
    }
    // Who the launcher is, and when that changes; the bus daemon sends only
    // its status signals, but anyone may send one to us directly.
    result = bus_->WatchOwner(kService);
    if (result >= 0)
        result = bus_->Match(std::string("type='signal',sender='") + kService + "',path='" + kPath +
                             "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
                             kStatus + "'");
    // Asking must not start the launcher: while it does not run, nothing is on.
    if (result >= 0)
        result = bus_->FindRunningOwner(kService, [this](const std::string& owner, const std::string&) {
            // No owner settles the question as off, which lets Ready release the bus.
            if (owner.empty()) answered_ = true;
            else AskStatus(owner);
        });
    if (result < 0) Drop("cannot ask the session bus: " + ErrnoText(result));
}

void AtspiStatus::AskStatus(const std::string& owner) {
    owner_ = owner;
    sd_bus_message* message = nullptr;
    // Addressed to the owner's unique name, which the bus cannot start a service for, unlike the
    // well-known name.
    int result = bus_->Build(&message, owner_.c_str(), kPath, "org.freedesktop.DBus.Properties", "GetAll", "s", kStatus);
    if (result >= 0)
        result = bus_->Ask(message, owner_, [this](sd_bus_message* reply) {
            // A launcher without the status: off until asked again.
            if (bus_->ErrorOf(reply).empty()) ReadStatus(reply);
            answered_ = true;
        });
    // Kept for Ready to act on: dropping the bus here would destroy it inside its own callback.
    if (result < 0) failure_ = "cannot ask the session bus: " + ErrnoText(result);
}

void AtspiStatus::Heard(sd_bus_message* signal) {
    if (const auto change = bus_->OwnerChangeOf(signal)) {
        if (change->Service != kService) return;
        // A launcher that ends takes assistive technology with it; a new one
        // is asked when the program next takes the focus.
        owner_ = change->After;
        if (enabled_) change_ = std::optional<std::string>();
        enabled_ = false;
        return;
    }
    const SdBus& sd = bus_->Sd;
    const char* member = sd.MessageGetMember(signal);
    const std::string sender = bus_->SenderOf(signal);
    if (member == nullptr) return;
    const char* path = sd.MessageGetPath(signal);
    const char* interface = nullptr;
    // The sender must be the owner found earlier, so with no known owner nothing passes. Reading
    // the interface name also moves the message on to the property dictionary that ReadStatus
    // expects.
    if (owner_.empty() || sender != owner_ || std::strcmp(member, "PropertiesChanged") != 0 || path == nullptr ||
        std::strcmp(path, kPath) != 0 || sd.Read(signal, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, kStatus) != 0)
        return;
    ReadStatus(signal);
}

std::optional<WatchedDescriptor> AtspiStatus::Watched() {
    if (!bus_) return std::nullopt;
    return bus_->Watched();
}

void AtspiStatus::Ready(unsigned /*events*/) {
    if (!bus_) return;
    int result;
    // One wakeup can bring several messages, so it processes until nothing is left (0) or the
    // connection fails (negative).
    while ((result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0) {}
    if (result < 0) failure_ = "lost the session bus: " + ErrnoText(result);
    if (!failure_.empty()) {
        Drop(std::exchange(failure_, {}));
        // Drop leaves enabled_ alone, so a loss while on is reported as off here.
        if (enabled_) change_ = std::optional<std::string>();
        enabled_ = false;
    }
    // Off: nothing stays loaded until the next question.
    if (bus_ && answered_ && !enabled_ && !asked_) bus_.reset();
    // Taken out before the call, so the same change is not reported twice.
    if (auto change = std::exchange(change_, std::nullopt); change && OnChange) OnChange(*change);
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
        // A wanted property that is not a boolean is skipped like an unknown one. Just two names
        // get this far, so the first letter tells them apart.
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
    // Neither property was there, so the state stays as it was.
    if (!any) return;
    const bool on = enabled || screenReader;
    if (on == enabled_) return;
    enabled_ = on;
    // Off is reported at once, but on waits until the address arrives.
    if (on) AskAddress();
    else change_ = std::optional<std::string>();
}

void AtspiStatus::AskAddress() {
    // One request at a time: if the state goes off and on again meanwhile, the reply under way
    // serves the new state.
    if (asked_) return;
    sd_bus_message* message = nullptr;
    int result = bus_->Build(&message, owner_.c_str(), kPath, kService, "GetAddress", "");
    if (result >= 0) result = bus_->Ask(message, owner_, [this](sd_bus_message* reply) { Addressed(reply); });
    if (result < 0) complaint_.Once("cannot ask for the accessibility bus: " + ErrnoText(result));
    else asked_ = true;
}

void AtspiStatus::Addressed(sd_bus_message* reply) {
    asked_ = false;
    const char* address = nullptr;
    const std::string error = bus_->ErrorOf(reply);
    // The error is tested first, so an error reply's text is never taken for an address.
    if (!error.empty() || bus_->Sd.Read(reply, "s", &address) < 0 || address == nullptr || address[0] == '\0') {
        complaint_.Once("no accessibility bus: " + (error.empty() ? std::string("no address") : error));
        return;
    }
    // Switched off again while the address was on its way.
    if (enabled_) change_ = std::optional<std::string>(address);
}

void AtspiStatus::Drop(const std::string& reason) {
    complaint_.Once(reason);
    bus_.reset();
    owner_.clear();
    // The reply can no longer come; left set, this would block every later request for the
    // address.
    asked_ = false;
}

}  // namespace platform::posix
