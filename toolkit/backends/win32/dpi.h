// Dots per inch on Windows from XP on: the window's own where the system
// knows it per monitor (Windows 10 1607 on, looked up at run time), the
// system's otherwise.
#pragma once

#include <windows.h>

namespace toolkit {

constexpr int kDesignDpi = 96;

int SystemDpi();
int WindowDpi(HWND window);

}  // namespace toolkit
