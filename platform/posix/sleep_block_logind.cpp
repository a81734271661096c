// The sleep block on Linux: logind's Inhibit("sleep", ..., "block") and
// Inhibit("idle", ..., "block") on the system bus (DBUS_SYSTEM_BUS_ADDRESS, as
// for the power-off request). Each lock is the descriptor its answer carries,
// held open until released; the calls are sent without waiting, and the
// connection and libsystemd go as soon as both answers are in, so a running
// countdown holds only the descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/complaint.h"
#include "platform/posix/library_preload.h"
#include "platform/posix/sd_bus_library.h"
#include "platform/sleep_block.h"

namespace platform {

namespace {

using posix::ErrnoText;

// Two locks, not one "sleep:idle": logind checks a lock of several kinds
// against the lid switch's polkit action, which no session without a seat
// may take. "idle", open to every session, keeps logind's idle action from
// putting the machine to sleep on its own. "sleep" also holds off a suspend
// that another user or a service asks for, but logind's policy grants it
// only to sessions on a seat: its refusal is that policy, not a fault.
struct LockKind {
    const char* What;
    bool Needed;
};
constexpr LockKind kKinds[] = {{"sleep", false}, {"idle", true}};
constexpr int kLocks = 2;

class LogindSleepBlock final : public SleepBlock {
public:
    ~LogindSleepBlock() { Release(); }

    // libsystemd takes longer to load than the window takes to paint.
    void Prepare() override {
        if (!Held() && !bus_ && !preload_) preload_.emplace(posix::kLibSystemd);
    }

    // While libsystemd still loads beside, the lock is taken as soon as it
    // is in: the loop waits for nothing.
    void Hold() override {
        if (Held() || bus_) return;
        waiting_ = preload_ && !preload_->Done();
        if (!waiting_) Take();
    }

    void Release() override {
        waiting_ = false;
        preload_.reset();
        bus_.reset();
        for (Lock& lock : locks_) {
            if (lock.Descriptor >= 0) ::close(lock.Descriptor);
            lock.Descriptor = -1;
        }
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (waiting_) return WatchedDescriptor{preload_->Descriptor(), kReadable};
        if (!bus_) return std::nullopt;
        return bus_->Watched();
    }

    void Ready(unsigned /*events*/) override {
        if (waiting_) {
            waiting_ = !preload_->Done();
            if (!waiting_) Take();
            return;
        }
        if (!bus_) return;
        int result;
        while ((result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0 && answers_ < kLocks) {}
        if (answers_ >= kLocks) {
            bus_.reset();
        } else if (result < 0) {
            Fail("lost the system bus: " + ErrnoText(result));
        }
    }

private:
    void Take() {
        try {
            bus_ = std::make_unique<posix::LoadedBus>();
        } catch (const LibraryError& e) {
            preload_.reset();
            complaint_.Once(e.what());
            return;
        }
        preload_.reset();
        int result = bus_->Open(true);
        if (result < 0) return Fail("cannot connect to the system bus: " + ErrnoText(result));
        answers_ = 0;
        // Asked of the unique name that owns logind's: a lock from anyone
        // else would keep nothing awake.
        result = bus_->FindOwner("org.freedesktop.login1", [this](const std::string& owner, const std::string& failure) {
            if (!failure.empty()) return Refused(failure);
            for (Lock& lock : locks_) {
                const int asked = bus_->Call(
                    owner, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                    [this, &lock](sd_bus_message* reply) { Answered(lock, reply); }, "ssss", lock.Kind->What,
                    "Vespra", "Counting down to power-off", "block");
                if (asked < 0) return Refused("cannot ask logind: " + ErrnoText(asked));
            }
        });
        if (result < 0) Fail("cannot ask logind: " + ErrnoText(result));
    }

    struct Lock {
        const LockKind* Kind;
        int Descriptor = -1;
    };

    bool Held() const {
        for (const Lock& lock : locks_)
            if (lock.Descriptor >= 0) return true;
        return false;
    }

    void Fail(const std::string& reason) {
        complaint_.Once(reason);
        bus_.reset();
    }

    // Inside sd_bus_process, these only take note; Ready lets the bus go.
    void Refused(const std::string& reason) {
        answers_ = kLocks;
        complaint_.Once(reason);
    }

    // Keeps a copy of the lock, since the message's own descriptor goes
    // with the message.
    void Answered(Lock& slot, sd_bus_message* reply) {
        ++answers_;
        const std::string refused = bus_->ErrorOf(reply);
        if (!refused.empty()) {
            if (slot.Kind->Needed) complaint_.Once(refused);
            return;
        }
        int lock = -1;
        const int result = bus_->Sd.Read(reply, "h", &lock);
        if (result >= 0) slot.Descriptor = ::fcntl(lock, F_DUPFD_CLOEXEC, 3);
        if (result < 0 || slot.Descriptor < 0) complaint_.Once("cannot keep the lock logind gave");
    }

    std::optional<posix::LibraryPreload> preload_;
    bool waiting_ = false;  // Hold came while the preload was still loading
    std::unique_ptr<posix::LoadedBus> bus_;
    Lock locks_[kLocks] = {{&kKinds[0]}, {&kKinds[1]}};
    int answers_ = 0;
    posix::Complaint complaint_{"cannot keep the machine awake"};
};

}  // namespace

SleepBlock& SystemSleepBlock() {
    static LogindSleepBlock block;
    return block;
}

}  // namespace platform
