// The warning on Linux: a freedesktop notification (Notify on the session
// bus, DBUS_SESSION_BUS_ADDRESS) with the actions show, cancel and default,
// which counts as show. The connection, and libsystemd with it, exist only
// from Notify until the warning is withdrawn or the service closes it; the
// event loop watches it for ActionInvoked and NotificationClosed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/complaint.h"
#include "platform/posix/sd_bus_library.h"
#include "platform/power_off_warning.h"
#include "platform/translation.h"

namespace platform {

namespace {

using posix::ErrnoText;

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr std::uint8_t kUrgencyCritical = 2;
// Never expires by itself: the program withdraws it.
constexpr std::int32_t kNoExpiry = 0;
// How long withdrawing waits for the id of a warning whose Notify is still
// unanswered: once, and only in the moment after the warning went out.
constexpr std::uint64_t kIdWaitMicroseconds = 500'000;
constexpr std::uint64_t kIdWaitStep = 50'000;

class NotifyWarning final : public PowerOffWarning {
public:
    ~NotifyWarning() { Withdraw(); }

    void Show(const WarningText& text) override {
        if (!bus_ && !Connect()) return;
        const int result =
            bus_->Call(kService, kPath, kService, "Notify", OnNotified, this, "susssasa{sv}i", text.Title.c_str(), id_,
                       "vespra", text.Title.c_str(), Translated(text.Body).c_str(), 6, "default",
                       Translated(text.ShowLabel).c_str(), "show", Translated(text.ShowLabel).c_str(), "cancel",
                       Translated(text.CancelLabel).c_str(), 1, "urgency", "y",
                       kUrgencyCritical, kNoExpiry);
        if (result < 0) Fail("cannot send it: " + ErrnoText(result));
    }

    void Withdraw() override {
        if (!bus_) return;
        // A warning just sent is withdrawn by the id its answer brings.
        std::uint64_t waited = 0;
        while (bus_ && id_ == 0 && failure_.empty() && waited < kIdWaitMicroseconds) {
            const int processed = bus_->Sd.Process(bus_->Bus, nullptr);
            if (processed > 0) continue;
            if (processed < 0 || bus_->Sd.Wait(bus_->Bus, kIdWaitStep) < 0) break;
            waited += kIdWaitStep;
        }
        Close();
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (!bus_) return std::nullopt;
        return bus_->Watched();
    }

    void Ready(unsigned /*events*/) override {
        if (!bus_) return;
        int result;
        while ((result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0) {}
        if (result < 0) failure_ = "lost the session bus: " + ErrnoText(result);
        if (!failure_.empty()) {
            Fail(failure_);
        } else if (closedByService_) {
            Drop();
        }
        if (const auto choice = std::exchange(choice_, std::nullopt); choice && OnChoice) OnChoice(*choice);
    }

private:
    bool Connect() {
        try {
            bus_ = std::make_unique<posix::LoadedBus>();
        } catch (const LibraryError& e) {
            complaint_.Once(e.what());
            return false;
        }
        int result = bus_->Sd.OpenUser(&bus_->Bus);
        if (result >= 0) {
            result = bus_->Sd.AddMatchAsync(bus_->Bus, nullptr,
                                            "type='signal',sender='org.freedesktop.Notifications',"
                                            "path='/org/freedesktop/Notifications',"
                                            "interface='org.freedesktop.Notifications'",
                                            OnSignal, nullptr, this);
        }
        if (result < 0) {
            Fail("cannot connect to the session bus: " + ErrnoText(result));
            return false;
        }
        return true;
    }

    // CloseNotification goes out before the connection closes.
    void Close() {
        if (id_ != 0) {
            bus_->Call(kService, kPath, kService, "CloseNotification", nullptr, nullptr, "u", id_);
            bus_->Sd.Flush(bus_->Bus);
        }
        Drop();
    }

    void Drop() {
        bus_.reset();
        id_ = 0;
        closedByService_ = false;
        failure_.clear();
    }

    void Fail(const std::string& reason) {
        complaint_.Once(reason);
        Drop();
    }

    // Inside sd_bus_process, these only take note; Ready acts afterwards.
    static int OnNotified(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
        NotifyWarning& self = *static_cast<NotifyWarning*>(userdata);
        self.failure_ = self.bus_->ErrorOf(reply);
        if (self.failure_.empty() && self.bus_->Sd.Read(reply, "u", &self.id_) < 0) self.failure_ = "no id";
        return 0;
    }

    static int OnSignal(sd_bus_message* signal, void* userdata, sd_bus_error* /*unused*/) {
        NotifyWarning& self = *static_cast<NotifyWarning*>(userdata);
        const char* member = self.bus_->Sd.MessageGetMember(signal);
        std::uint32_t id = 0;
        if (member == nullptr || self.id_ == 0) return 0;
        if (std::strcmp(member, "ActionInvoked") == 0) {
            const char* key = nullptr;
            if (self.bus_->Sd.Read(signal, "us", &id, &key) < 0 || id != self.id_ || key == nullptr) return 0;
            if (std::strcmp(key, "cancel") == 0) self.choice_ = WarningChoice::Cancel;
            else if (std::strcmp(key, "show") == 0 || std::strcmp(key, "default") == 0) self.choice_ = WarningChoice::Show;
        } else if (std::strcmp(member, "NotificationClosed") == 0) {
            std::uint32_t reason = 0;
            if (self.bus_->Sd.Read(signal, "uu", &id, &reason) >= 0 && id == self.id_) self.closedByService_ = true;
        }
        return 0;
    }

    std::unique_ptr<posix::LoadedBus> bus_;
    std::uint32_t id_ = 0;
    bool closedByService_ = false;
    std::string failure_;
    std::optional<WarningChoice> choice_;
    posix::Complaint complaint_{"no warning before the power-off"};
};

}  // namespace

PowerOffWarning& SystemPowerOffWarning() {
    static NotifyWarning warning;
    return warning;
}

}  // namespace platform
