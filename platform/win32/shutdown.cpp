// ExitWindowsEx on Windows. A process may only shut the machine down with
// SE_SHUTDOWN_NAME enabled in its token; it is held but disabled by default,
// so the call alone fails on every current Windows. We enable it first where
// we can; the request goes out either way and its own answer counts.
#include "platform/shutdown.h"

#include <string>

#include <windows.h>

#include "platform/win32/shutdown_calls.h"

namespace platform {

namespace {

std::string& LastError() {
    static std::string reason;
    return reason;
}

// The system's own wording of `code`, in UTF-8 like every text the toolkit shows.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr, nullptr);
    }
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "System error " + std::to_string(code);
    return message;
}

// Best effort: where the privilege cannot be enabled, ExitWindowsEx is still
// asked, and its own failure is the one that counts.
void EnableShutdownPrivilege() {
    ShutdownCalls& calls = ActiveShutdownCalls();
    HANDLE token = nullptr;
    if (!calls.OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (calls.LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        calls.AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

}  // namespace

ShutdownCalls& ActiveShutdownCalls() {
    static ShutdownCalls active = {::OpenProcessToken, ::LookupPrivilegeValueA, ::AdjustTokenPrivileges,
                                   ::ExitWindowsEx};
    return active;
}

BOOL ExitWindowsEx(unsigned flags, unsigned reserved) {
    EnableShutdownPrivilege();
    if (!ActiveShutdownCalls().ExitWindowsEx(flags, reserved)) {
        LastError() = SystemMessage(GetLastError());
        return 0;
    }
    LastError().clear();
    return 1;
}

std::string LastShutdownError() { return LastError(); }

// ExitWindowsEx answers before it returns.
ShutdownAnswer* PendingShutdownAnswer() { return nullptr; }

}  // namespace platform
