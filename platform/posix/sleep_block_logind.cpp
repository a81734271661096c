// The sleep block on Linux: logind's Inhibit("sleep:idle", ..., "block") on
// the system bus (DBUS_SYSTEM_BUS_ADDRESS, as for the power-off request). The
// lock is the descriptor the answer carries, held open until released; the
// call is sent without waiting, and the connection and libsystemd go as soon
// as the answer is in, so a running countdown holds only the descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/posix/complaint.h"
#include "platform/posix/sd_bus_library.h"
#include "platform/sleep_block.h"

namespace platform {

namespace {

using posix::ErrnoText;

class LogindSleepBlock final : public SleepBlock {
public:
    ~LogindSleepBlock() { Release(); }

    void Hold() override {
        if (lock_ >= 0 || bus_) return;
        try {
            bus_ = std::make_unique<posix::LoadedBus>();
        } catch (const LibraryError& e) {
            complaint_.Once(e.what());
            return;
        }
        int result = bus_->Open(true);
        if (result < 0) return Fail("cannot connect to the system bus: " + ErrnoText(result));
        // Asked of the unique name that owns logind's: a lock from anyone
        // else would keep nothing awake.
        result = bus_->FindOwner("org.freedesktop.login1", [this](const std::string& owner, const std::string& failure) {
            if (!failure.empty()) return Refused(failure);
            const int asked = bus_->Call(
                owner, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                [this](sd_bus_message* reply) { Answered(reply); }, "ssss", "sleep:idle", "Vespra",
                "Counting down to power-off", "block");
            if (asked < 0) Refused("cannot ask logind: " + ErrnoText(asked));
        });
        if (result < 0) Fail("cannot ask logind: " + ErrnoText(result));
    }

    void Release() override {
        bus_.reset();
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
    }

    std::optional<WatchedDescriptor> Watched() override {
        if (!bus_) return std::nullopt;
        return bus_->Watched();
    }

    void Ready(unsigned /*events*/) override {
        if (!bus_) return;
        int result;
        while ((result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0 && !answered_) {}
        if (answered_) {
            answered_ = false;
            bus_.reset();
        } else if (result < 0) {
            Fail("lost the system bus: " + ErrnoText(result));
        }
    }

private:
    void Fail(const std::string& reason) {
        complaint_.Once(reason);
        bus_.reset();
    }

    // Inside sd_bus_process, these only take note; Ready lets the bus go.
    void Refused(const std::string& reason) {
        answered_ = true;
        complaint_.Once(reason);
    }

    // Keeps a copy of the lock, since the message's own descriptor goes
    // with the message.
    void Answered(sd_bus_message* reply) {
        const std::string refused = bus_->ErrorOf(reply);
        if (!refused.empty()) return Refused(refused);
        answered_ = true;
        int lock = -1;
        const int result = bus_->Sd.Read(reply, "h", &lock);
        if (result >= 0) lock_ = ::fcntl(lock, F_DUPFD_CLOEXEC, 3);
        if (result < 0 || lock_ < 0) complaint_.Once("cannot keep the lock logind gave");
    }

    std::unique_ptr<posix::LoadedBus> bus_;
    int lock_ = -1;
    bool answered_ = false;
    posix::Complaint complaint_{"cannot keep the machine awake"};
};

}  // namespace

SleepBlock& SystemSleepBlock() {
    static LogindSleepBlock block;
    return block;
}

}  // namespace platform
