// Keeps the machine from sleeping on its own while a countdown runs: a
// logind inhibitor lock on Linux, the thread's execution state on Windows.
// Taking it may finish later (an answer the event loop watches); a refusal or
// an unreachable service leaves the machine as it was, with one line on
// stderr at most. Suspend by the lid or the user's own choice stays possible.
#pragma once

#include "platform/watched_descriptor.h"

namespace platform {

class SleepBlock : public DescriptorSource {
public:
    // The block is wanted soon: what taking it needs is made ready meanwhile,
    // so that Hold holds up nothing. Changes nothing on the system.
    virtual void Prepare() = 0;
    // Starts holding the block; nothing when it is held or being taken.
    virtual void Hold() = 0;
    // Lets go of the block, or gives up a taking still in flight.
    virtual void Release() = 0;

protected:
    ~SleepBlock() = default;
};

// The system's block, for the whole process; tests link a recording fake.
SleepBlock& SystemSleepBlock();

}  // namespace platform
