// Dots per inch on Windows from XP on: the window's own where the system
// knows it (GetDpiForWindow, Windows 10 1607 on), else its monitor's
// (GetDpiForMonitor of shcore, Windows 8.1 on), else the system's. The newer
// calls are looked up at run time, into a table a test can swap.
#pragma once

#include <windows.h>

namespace toolkit {

constexpr int kDesignDpi = 96;

struct DpiCalls {
    // Null where this Windows lacks the call.
    UINT(WINAPI* GetDpiForWindow)(HWND);
    // Its second parameter is MONITOR_DPI_TYPE; 0 is MDT_EFFECTIVE_DPI.
    HRESULT(WINAPI* GetDpiForMonitor)(HMONITOR, int, UINT*, UINT*);
    decltype(&::MonitorFromWindow) MonitorFromWindow;
    // LOGPIXELSX of the screen.
    int (*SystemDpi)();
};

// The table the lookups go through; the system's calls unless a test has
// replaced entries.
DpiCalls& ActiveDpiCalls();

int SystemDpi();
int WindowDpi(HWND window);

}  // namespace toolkit
