#include "toolkit/backends/win32/sole_instance.h"

namespace toolkit::win32 {

namespace {

// "Local\": the session's namespace, so each signed-in user has their own.
constexpr wchar_t kMutexName[] = L"Local\\Vespra.SoleInstance";
constexpr wchar_t kShowMessage[] = L"Vespra.ShowRequested";
constexpr DWORD kAllowMessage = 1;  // MSGFLT_ALLOW

SoleInstanceCalls SystemCalls() {
    SoleInstanceCalls calls{};
    calls.CreateMutexW = &::CreateMutexW;
    calls.ChangeWindowMessageFilterEx = reinterpret_cast<decltype(calls.ChangeWindowMessageFilterEx)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
    return calls;
}

}  // namespace

SoleInstanceCalls& ActiveSoleInstanceCalls() {
    static SoleInstanceCalls calls = SystemCalls();
    return calls;
}

SoleInstance::SoleInstance(const wchar_t* applicationClass)
    : applicationClass_(applicationClass), showMessage_(RegisterWindowMessageW(kShowMessage)) {}

SoleInstance::~SoleInstance() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool SoleInstance::Claim(HWND own) {
    const SoleInstanceCalls& calls = ActiveSoleInstanceCalls();
    mutex_ = calls.CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD error = GetLastError();
    // A running instance of another user or elevated denies this one its
    // mutex; that, too, says one runs. Without a mutex for any other reason
    // there is nothing to go by: run.
    const bool anotherRuns = mutex_ != nullptr ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
    HWND running = nullptr;
    while (anotherRuns && (running = FindWindowExW(nullptr, running, applicationClass_, nullptr)) != nullptr) {
        if (running == own) continue;
        // The user started this process, so it may hand the foreground on.
        DWORD process = 0;
        GetWindowThreadProcessId(running, &process);
        AllowSetForegroundWindow(process);
        PostMessageW(running, showMessage_, 0, 0);
        return false;
    }
    // The one (or the mutex outlived its window: the running one is on its
    // way out). An elevated one still hears a normal start's request.
    if (own != nullptr && calls.ChangeWindowMessageFilterEx != nullptr)
        calls.ChangeWindowMessageFilterEx(own, showMessage_, kAllowMessage, nullptr);
    return true;
}

}  // namespace toolkit::win32
