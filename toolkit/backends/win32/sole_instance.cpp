#include "toolkit/backends/win32/sole_instance.h"

namespace toolkit::win32 {

namespace {

// "Local\": the session's namespace, so each signed-in user has their own.
constexpr wchar_t kMutexName[] = L"Local\\Vespra.SoleInstance";
constexpr wchar_t kShowMessage[] = L"Vespra.ShowRequested";

}  // namespace

SoleInstance::SoleInstance(const wchar_t* applicationClass)
    : applicationClass_(applicationClass), showMessage_(RegisterWindowMessageW(kShowMessage)) {}

SoleInstance::~SoleInstance() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool SoleInstance::Claim(HWND own) {
    mutex_ = CreateMutexW(nullptr, FALSE, kMutexName);
    // Without a mutex at all there is nothing to go by: run.
    if (mutex_ == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return true;
    HWND running = nullptr;
    while ((running = FindWindowExW(nullptr, running, applicationClass_, nullptr)) != nullptr) {
        if (running == own) continue;
        // The user started this process, so it may hand the foreground on.
        DWORD process = 0;
        GetWindowThreadProcessId(running, &process);
        AllowSetForegroundWindow(process);
        PostMessageW(running, showMessage_, 0, 0);
        return false;
    }
    // The mutex outlived its window: the running one is on its way out.
    return true;
}

}  // namespace toolkit::win32
