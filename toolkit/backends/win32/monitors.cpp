/*
 * Gathers the work area and primary flag of each monitor by handing a vector's address through
 * EnumDisplayMonitors to its callback.
 */
#include "toolkit/backends/win32/monitors.h"

#include <windows.h>

namespace toolkit {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& work = info.rcWork;
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
            {{work.left, work.top, work.right, work.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    // TRUE keeps the enumeration going, so a monitor whose query fails is skipped without losing
    // those after it.
    return TRUE;
}

}  // namespace

std::vector<Monitor> MonitorWorkAreas() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

}  // namespace toolkit
