// The shutdown request under its Windows name. On Linux it is one call to
// logind on the system bus; tests link a recording fake in its place.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace platform {

constexpr unsigned EWX_SHUTDOWN = 0x1;
constexpr unsigned EWX_FORCE = 0x4;
constexpr unsigned EWX_POWEROFF = 0x8;

// Asks the system to end the session and switch the power off. Returns TRUE
// when the request was accepted, FALSE with LastShutdownError() set when it
// was refused or could not be delivered.
BOOL ExitWindowsEx(unsigned flags, unsigned reserved);

// The reason the last failed ExitWindowsEx gave, as the service or the
// system worded it; empty after a success.
std::string LastShutdownError();

}  // namespace platform
