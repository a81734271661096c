// The shutdown request on Windows when enabling the shutdown privilege fails:
// ExitWindowsEx is asked all the same, and only its own failure is reported.
// ExitWindowsEx itself is a recording stand-in here; the real one is never called.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shutdown.h"
#include "platform/win32/shutdown_calls.h"

#include <windows.h>

namespace {

std::vector<UINT> exitCalls;
DWORD exitError = 0;  // 0: ExitWindowsEx accepts

BOOL WINAPI RecordExit(UINT flags, DWORD) {
    exitCalls.push_back(flags);
    if (exitError == 0) return TRUE;
    SetLastError(exitError);
    return FALSE;
}
BOOL WINAPI RefuseToken(HANDLE, DWORD, PHANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI RefuseLookup(LPCSTR, LPCSTR, PLUID) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}
BOOL WINAPI RefuseAdjust(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
// What Windows does for a token that does not hold the privilege at all.
BOOL WINAPI AdjustNotAllAssigned(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD) {
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

std::string SystemText(DWORD code) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

TEST(ShutdownWin32, AFailedPrivilegeStepStillAsksAndOnlyTheRequestsOwnFailureCounts) {
    const platform::ShutdownCalls saved = platform::ActiveShutdownCalls();
    const struct {
        const char* name;
        decltype(&::OpenProcessToken) token;
        decltype(&::LookupPrivilegeValueA) lookup;
        decltype(&::AdjustTokenPrivileges) adjust;
    } failures[] = {
        {"no token", RefuseToken, saved.LookupPrivilegeValueA, saved.AdjustTokenPrivileges},
        {"no such privilege", saved.OpenProcessToken, RefuseLookup, saved.AdjustTokenPrivileges},
        {"adjusting refused", saved.OpenProcessToken, saved.LookupPrivilegeValueA, RefuseAdjust},
        {"privilege not held", saved.OpenProcessToken, saved.LookupPrivilegeValueA, AdjustNotAllAssigned},
    };
    const unsigned flags = EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF;  // the system's own names here
    for (const auto& f : failures) {
        for (const DWORD refusal : {DWORD{0}, DWORD{ERROR_PRIVILEGE_NOT_HELD}}) {
            SCOPED_TRACE(std::string(f.name) + (refusal == 0 ? ", then accepted" : ", then refused"));
            platform::ActiveShutdownCalls() = {f.token, f.lookup, f.adjust, RecordExit};
            exitCalls.clear();
            exitError = refusal;
            const BOOL accepted = platform::ExitWindowsEx(flags, 0);
            EXPECT_EQ(exitCalls, std::vector<UINT>{flags}) << "the request went out once";
            EXPECT_EQ(accepted, refusal == 0 ? 1 : 0);
            EXPECT_EQ(platform::LastShutdownError(), refusal == 0 ? "" : SystemText(refusal));
        }
    }
    platform::ActiveShutdownCalls() = saved;
}

}  // namespace
