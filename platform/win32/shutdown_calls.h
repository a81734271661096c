// The system calls behind the shutdown request on Windows, as a table a test
// can swap: the privilege steps can be made to fail, and ExitWindowsEx itself
// is never reached from a test.
#pragma once

#include <windows.h>

namespace platform {

struct ShutdownCalls {
    decltype(&::OpenProcessToken) OpenProcessToken;
    decltype(&::LookupPrivilegeValueA) LookupPrivilegeValueA;
    decltype(&::AdjustTokenPrivileges) AdjustTokenPrivileges;
    decltype(&::ExitWindowsEx) ExitWindowsEx;
};

// The table the request goes through; the real calls unless a test has
// replaced entries.
ShutdownCalls& ActiveShutdownCalls();

}  // namespace platform
