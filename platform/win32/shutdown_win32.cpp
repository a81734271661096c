// ExitWindowsEx on Windows. A process may only shut the machine down with
// SE_SHUTDOWN_NAME enabled in its token; it is held but disabled by default,
// so the call alone fails on every current Windows. We enable it first.
#include "platform/shutdown.h"

#include <string>

#include <windows.h>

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

// Returns 0 or the error code of the step that failed.
DWORD EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return GetLastError();
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD error = 0;
    if (!LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
        error = GetLastError();
    } else {
        // Succeeds even when the privilege is not held; only the last error tells.
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        error = GetLastError();
    }
    CloseHandle(token);
    return error;
}

}  // namespace

BOOL ExitWindowsEx(unsigned flags, unsigned reserved) {
    if (const DWORD error = EnableShutdownPrivilege()) {
        LastError() = SystemMessage(error);
        return 0;
    }
    if (!::ExitWindowsEx(flags, reserved)) {
        LastError() = SystemMessage(GetLastError());
        return 0;
    }
    LastError().clear();
    return 1;
}

std::string LastShutdownError() { return LastError(); }

}  // namespace platform
