// The shutdown request under its Windows name. On Linux it is one call to
// logind on the system bus, sent without waiting for the answer, which comes
// later through the event loop; tests link a recording fake in its place.
#pragma once

#include <functional>
#include <string>

#include "platform/watched_descriptor.h"
#include "platform/win_types.h"

namespace platform {

constexpr unsigned EWX_SHUTDOWN = 0x1;
constexpr unsigned EWX_FORCE = 0x4;
constexpr unsigned EWX_POWEROFF = 0x8;

// Asks the system to end the session and switch the power off. Returns TRUE
// when the request went out (or, where the system answers at once, was
// accepted), FALSE with LastShutdownError() set when it could not be sent or
// was refused.
BOOL ExitWindowsEx(unsigned flags, unsigned reserved);

// The reason the last failed request gave, as the service or the system
// worded it; empty after a success.
std::string LastShutdownError();

// The system's answer to a request that went out without one: the event loop
// watches it, and once the answer is read OnAnswer runs, once, with whether
// the request was accepted (LastShutdownError() says why not).
class ShutdownAnswer : public DescriptorSource {
public:
    std::function<void(bool accepted)> OnAnswer;

protected:
    ~ShutdownAnswer() = default;
};

// The answer the last request still waits for; null where ExitWindowsEx's
// own result was the answer, or once the answer has come.
ShutdownAnswer* PendingShutdownAnswer();

}  // namespace platform
