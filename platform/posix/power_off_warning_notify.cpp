// The warning on Linux: a freedesktop notification (Notify on the session
// bus, DBUS_SESSION_BUS_ADDRESS) with the actions show, cancel and default,
// which counts as show. The connection, and libsystemd with it, exist only
// from Notify until the warning is withdrawn or the service closes it; the
// event loop watches it for ActionInvoked and NotificationClosed. Only the
// unique name that owns the service is heard, and when the bus says the
// service changed hands the warning is gone: a new owner's ids name other
// programs' notifications. Withdrawing never waits; a warning whose id is
// still on its way is closed as soon as the id comes.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/complaint.h"
#include "platform/posix/sd_bus_library.h"
#include "platform/posix/sudden_end.h"
#include "platform/power_off_warning.h"
#include "platform/translation.h"

namespace platform {

namespace {

using posix::ErrnoText;

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr std::uint8_t kUrgencyCritical = 2;
// How long the end of the program waits for the id of a warning just sent.
constexpr std::uint64_t kLastWaitMicroseconds = 500'000;
constexpr std::uint64_t kLastWaitStep = 50'000;

class NotifyWarning final : public PowerOffWarning {
public:
    // A warning whose buttons would be dead must not stay on the desktop.
    NotifyWarning() {
        posix::AtSuddenEnd([] { static_cast<NotifyWarning&>(SystemPowerOffWarning()).Finish(); });
    }
    ~NotifyWarning() { Finish(); }

    // The program ends: an id still on its way is awaited a moment, so that
    // its warning can go too.
    void Finish() {
        Withdraw();
        for (std::uint64_t waited = 0; bus_ && unanswered_ > 0 && waited < kLastWaitMicroseconds;) {
            const int processed = bus_->Sd.Process(bus_->Bus, nullptr);
            if (processed > 0) continue;
            if (processed < 0 || bus_->Sd.Wait(bus_->Bus, kLastWaitStep) < 0) break;
            waited += kLastWaitStep;
        }
        Drop();
    }

    void Show(const WarningText& text) override {
        if (!bus_ && !Connect()) return;
        ++generation_;
        shown_ = text;
        if (owner_.empty()) return;  // sent once the owner is known
        const int result = Notify();
        if (result < 0) Fail("cannot send it: " + ErrnoText(result));
    }

    void Withdraw() override {
        if (!bus_) return;
        shown_.reset();
        // An answer still due now names a warning to close as it comes.
        ++generation_;
        if (id_ != 0) Close(std::exchange(id_, 0));
        if (unanswered_ == 0) Drop();
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (!bus_) return std::nullopt;
        return bus_->Watched();
    }

    void Ready(unsigned /*events*/) override {
        if (!bus_) return;
        int result = 0;
        while (bus_ && (result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0) {}
        if (result < 0 && failure_.empty()) failure_ = "lost the session bus: " + ErrnoText(result);
        if (!failure_.empty()) {
            Fail(failure_);
        } else if (ended_ || (!shown_ && unanswered_ == 0)) {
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
        bus_->OnSignal = [this](sd_bus_message* signal) { Heard(signal); };
        int result = bus_->Open(false);
        if (result >= 0) result = bus_->WatchOwner(kService);
        if (result >= 0) {
            result = bus_->FindOwner(kService, [this](const std::string& owner, const std::string& failure) {
                Found(owner, failure);
            });
        }
        if (result < 0) {
            Fail("cannot connect to the session bus: " + ErrnoText(result));
            return false;
        }
        return true;
    }

    int Notify() {
        const WarningText& text = *shown_;
        const std::int32_t expiry = static_cast<std::int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(text.Lifetime).count());
        const std::uint64_t generation = generation_;
        const int result = bus_->Call(
            owner_, kPath, kService, "Notify",
            [this, generation](sd_bus_message* reply) { Notified(reply, generation); }, "susssasa{sv}i",
            text.Title.c_str(), id_, "vespra", text.Title.c_str(), Translated(text.Body).c_str(), 6, "default",
            Translated(text.ShowLabel).c_str(), "show", Translated(text.ShowLabel).c_str(), "cancel",
            Translated(text.CancelLabel).c_str(), 1, "urgency",
            "y", kUrgencyCritical, expiry);
        if (result >= 0) ++unanswered_;
        return result;
    }

    void Close(std::uint32_t id) { bus_->Call(owner_, kPath, kService, "CloseNotification", nullptr, "u", id); }

    // CloseNotification goes out before the connection closes.
    void Drop() {
        if (bus_) bus_->Sd.Flush(bus_->Bus);
        bus_.reset();
        owner_.clear();
        shown_.reset();
        id_ = 0;
        unanswered_ = 0;
        ended_ = false;
        failure_.clear();
    }

    void Fail(const std::string& reason) {
        complaint_.Once(reason);
        Drop();
    }

    // Inside sd_bus_process, these only take note or send; Ready acts afterwards.
    void Found(const std::string& owner, const std::string& failure) {
        if (!failure.empty()) {
            failure_ = failure;
            return;
        }
        owner_ = owner;
        int result = bus_->Match("type='signal',sender='" + owner_ + "',path='" + kPath + "',interface='" + kService +
                                 "'");
        if (result >= 0 && shown_) result = Notify();
        if (result < 0) failure_ = "cannot send it: " + ErrnoText(result);
    }

    void Notified(sd_bus_message* reply, std::uint64_t generation) {
        --unanswered_;
        std::string failure = bus_->ErrorOf(reply);
        std::uint32_t id = 0;
        if (failure.empty() && bus_->Sd.Read(reply, "u", &id) < 0) failure = "no id";
        if (generation != generation_) {
            // Withdrawn or shown anew while this one was on its way.
            if (failure.empty() && id != id_) Close(id);
        } else if (failure.empty()) {
            id_ = id;
        } else {
            failure_ = failure;
        }
    }

    void Heard(sd_bus_message* signal) {
        if (const auto change = bus_->OwnerChangeOf(signal)) {
            if (!owner_.empty() && owner_ == change->Before) ended_ = true;
            return;
        }
        const char* member = bus_->Sd.MessageGetMember(signal);
        const std::string sender = bus_->SenderOf(signal);
        if (member == nullptr) return;
        std::uint32_t id = 0;
        if (owner_.empty() || sender != owner_ || id_ == 0) return;
        if (std::strcmp(member, "ActionInvoked") == 0) {
            const char* key = nullptr;
            if (bus_->Sd.Read(signal, "us", &id, &key) < 0 || id != id_ || key == nullptr) return;
            if (std::strcmp(key, "cancel") == 0) choice_ = WarningChoice::Cancel;
            else if (std::strcmp(key, "show") == 0 || std::strcmp(key, "default") == 0) choice_ = WarningChoice::Show;
        } else if (std::strcmp(member, "NotificationClosed") == 0) {
            std::uint32_t reason = 0;
            if (bus_->Sd.Read(signal, "uu", &id, &reason) >= 0 && id == id_) ended_ = true;
        }
    }

    std::unique_ptr<posix::LoadedBus> bus_;
    // The unique name of the service's owner, once the bus named it.
    std::string owner_;
    std::optional<WarningText> shown_;
    // Counts the warnings asked for, so an answer knows whether its own is still wanted.
    std::uint64_t generation_ = 0;
    std::uint32_t id_ = 0;
    int unanswered_ = 0;
    // Closed by the service, or the service went.
    bool ended_ = false;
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
