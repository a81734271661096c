// One Vespra per Windows session: the running one holds a named mutex in the
// session's namespace. A later start finds the mutex, asks the running one's
// application window by a registered message to show itself, and ends. The
// system closes a crashed instance's handle, and the mutex goes with it, so
// a crash never blocks the next start.
#pragma once

#include <windows.h>

namespace toolkit::win32 {

// The calls the claim goes through, as a table a test can swap.
struct SoleInstanceCalls {
    decltype(&::CreateMutexW) CreateMutexW;
    // From Windows 7 on, looked up at run time; null before.
    BOOL(WINAPI* ChangeWindowMessageFilterEx)(HWND, UINT, DWORD, void*);
};

SoleInstanceCalls& ActiveSoleInstanceCalls();

class SoleInstance {
public:
    // `applicationClass` names the class of the application windows to ask.
    explicit SoleInstance(const wchar_t* applicationClass);
    ~SoleInstance();
    SoleInstance(const SoleInstance&) = delete;
    SoleInstance& operator=(const SoleInstance&) = delete;

    // True when this process is now the one, and `own` (its application
    // window) will hear a later start's request; false when another is,
    // which has been asked to show itself.
    bool Claim(HWND own);
    // The message a later start sends.
    UINT ShowMessage() const { return showMessage_; }

private:
    const wchar_t* applicationClass_;
    UINT showMessage_;
    HANDLE mutex_ = nullptr;
};

}  // namespace toolkit::win32
