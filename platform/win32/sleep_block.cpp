// The sleep block on Windows: the thread's execution state keeps the system
// from sleeping on idle while held; the display may still turn off, and a
// user's own choice of sleep is not blocked.
#include "platform/sleep_block.h"

#include <windows.h>

namespace platform {

namespace {

class ExecutionStateBlock final : public SleepBlock {
public:
    // Taking it is one quick call.
    void Prepare() override {}
    void Hold() override {
        if (held_) return;
        held_ = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    }
    void Release() override {
        if (!held_) return;
        SetThreadExecutionState(ES_CONTINUOUS);
        held_ = false;
    }
    // The system answers at once.
    std::optional<WatchedDescriptor> Watched() override { return std::nullopt; }
    void Ready(unsigned) override {}

private:
    bool held_ = false;
};

}  // namespace

SleepBlock& SystemSleepBlock() {
    static ExecutionStateBlock block;
    return block;
}

}  // namespace platform
