/*
 * Finds the DPI of a window or of the system through a replaceable table of calls, so that entry
 * points a Windows version lacks are simply null. WindowDpi tries the most specific source first
 * and ends at SystemDpi, which itself falls back to kDesignDpi.
 */
#include "toolkit/backends/win32/dpi.h"

#include <string>

namespace toolkit {

namespace {

constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi;
}

// shcore.dll from the system directory only, never one beside the program.
HMODULE SystemLibrary(const wchar_t* name) {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    // On success the length excludes the terminator; a value of MAX_PATH or more means the buffer
    // was too small and holds no usable path.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryW((std::wstring(directory, length) + L"\\" + name).c_str());
}

// Yields null for a missing module as well as a missing function, so callers have one case to
// test.
template <typename Call>
Call Lookup(HMODULE module, const char* name) {
    return module != nullptr ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

DpiCalls SystemCalls() {
    DpiCalls calls{};
    calls.GetDpiForWindow = Lookup<decltype(calls.GetDpiForWindow)>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    // Loaded for the life of the process; before 8.1 there is none.
    calls.GetDpiForMonitor = Lookup<decltype(calls.GetDpiForMonitor)>(SystemLibrary(L"shcore.dll"), "GetDpiForMonitor");
    calls.MonitorFromWindow = &::MonitorFromWindow;
    calls.SystemDpi = &ScreenDpi;
    return calls;
}

}  // namespace

// The table is filled on first use and returned by reference, so an entry assigned here affects
// every later query.
DpiCalls& ActiveDpiCalls() {
    static DpiCalls calls = SystemCalls();
    return calls;
}

int SystemDpi() {
    const int dpi = ActiveDpiCalls().SystemDpi();
    // ScreenDpi gives 0 when there is no screen context.
    return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND window) {
    const DpiCalls& calls = ActiveDpiCalls();
    if (window != nullptr && calls.GetDpiForWindow != nullptr)
        if (const UINT dpi = calls.GetDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
    // Reached when GetDpiForWindow is absent or returned 0.
    if (window != nullptr && calls.GetDpiForMonitor != nullptr)
        if (HMONITOR monitor = calls.MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST); monitor != nullptr) {
            UINT x = 0, y = 0;
            if (SUCCEEDED(calls.GetDpiForMonitor(monitor, kEffectiveDpi, &x, &y)) && x > 0) return static_cast<int>(x);
        }
    return SystemDpi();
}

}  // namespace toolkit
