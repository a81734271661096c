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
        int result = bus_->Sd.OpenSystem(&bus_->Bus);
        if (result < 0) return Fail("cannot connect to the system bus: " + ErrnoText(result));
        result = bus_->Call("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                            "Inhibit", OnReply, this, "ssss", "sleep:idle", "Vespra", "Counting down to power-off",
                            "block");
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

    // Inside sd_bus_process: keeps a copy of the lock, since the message's
    // own descriptor goes with the message.
    static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
        LogindSleepBlock& self = *static_cast<LogindSleepBlock*>(userdata);
        self.answered_ = true;
        const std::string refused = self.bus_->ErrorOf(reply);
        if (!refused.empty()) {
            self.complaint_.Once(refused);
            return 0;
        }
        int lock = -1;
        const int result = self.bus_->Sd.Read(reply, "h", &lock);
        if (result >= 0) self.lock_ = ::fcntl(lock, F_DUPFD_CLOEXEC, 3);
        if (result < 0 || self.lock_ < 0) self.complaint_.Once("cannot keep the lock logind gave");
        return 0;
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
