// Where the backend takes a window's DPI from on each Windows, through its
// call table: Windows 10 1607 on asks the window, 8.1 and 10 before 1607 the
// window's monitor, anything older the system. A new window takes the scale
// the others have, whatever its monitor reports.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "toolkit/backend.h"
#include "toolkit/backends/win32/dpi.h"

#include <windows.h>

// The backend's method shares its name with the system's macro.
#undef CreateWindow

namespace {

// The answers the three fakes below give. The call table holds plain function pointers, which can
// carry no state of their own, so a test sets these first and then asks. Nothing resets them
// between tests.
UINT windowDpi = 0;
UINT monitorDpi = 0;
HRESULT monitorResult = S_OK;
int systemDpi = 0;

UINT WINAPI FakeWindowDpi(HWND) { return windowDpi; }
HRESULT WINAPI FakeMonitorDpi(HMONITOR, int type, UINT* x, UINT* y) {
    EXPECT_EQ(type, 0) << "not MDT_EFFECTIVE_DPI";
    *x = *y = monitorDpi;
    // Both values are written even when the result is a failure. The failing case therefore leaves
    // 192 behind and expects the system's 120: a caller that took the value without looking at the
    // result would be caught.
    return monitorResult;
}
int FakeSystemDpi() { return systemDpi; }

// ActiveDpiCalls() hands out a reference to one table shared by the whole program, so each test
// works on it directly and the copy taken here is put back afterwards. Otherwise a fake would
// answer in the next test.
class Dpi : public ::testing::Test {
protected:
    void SetUp() override { saved_ = toolkit::ActiveDpiCalls(); }
    void TearDown() override { toolkit::ActiveDpiCalls() = saved_; }
    toolkit::DpiCalls saved_{};
};

TEST_F(Dpi, EachWindowsAnswersFromTheNewestCallItHas) {
    struct Case {
        const char* windows;
        bool hasWindowCall;
        bool hasMonitorCall;
        UINT window;
        UINT monitor;
        HRESULT monitorResult;
        int system;
        int expected;
    };
    const Case cases[] = {
        {"10 1607 on", true, true, 144, 120, S_OK, 96, 144},
        {"10 1607 on, a window it cannot tell", true, true, 0, 120, S_OK, 96, 120},
        {"8.1 and 10 before 1607", false, true, 0, 192, S_OK, 96, 192},
        {"8.1, the monitor call failing", false, true, 0, 192, E_INVALIDARG, 120, 120},
        {"XP to 8", false, false, 0, 0, S_OK, 120, 120},
        {"a screen that reports nothing", false, false, 0, 0, S_OK, 0, 96},
    };
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        toolkit::DpiCalls& calls = toolkit::ActiveDpiCalls();
        // A null entry stands for a Windows without that call. With both present and the window
        // answering 0, the monitor's 120 is taken; with neither and a system DPI of 0, the result
        // falls to 96.
        calls.GetDpiForWindow = c.hasWindowCall ? &FakeWindowDpi : nullptr;
        calls.GetDpiForMonitor = c.hasMonitorCall ? &FakeMonitorDpi : nullptr;
        calls.SystemDpi = &FakeSystemDpi;
        windowDpi = c.window;
        monitorDpi = c.monitor;
        monitorResult = c.monitorResult;
        systemDpi = c.system;
        EXPECT_EQ(toolkit::WindowDpi(window), c.expected) << c.windows;
    }
    DestroyWindow(window);
}

TEST_F(Dpi, TheSystemsOwnTableHasTheCallsThisWindowsHas) {
    const toolkit::DpiCalls& calls = toolkit::ActiveDpiCalls();
    EXPECT_NE(calls.MonitorFromWindow, nullptr);
    EXPECT_NE(calls.SystemDpi, nullptr);
    EXPECT_GT(toolkit::SystemDpi(), 0);
}

// A client rectangle starts at 0,0, so right and bottom are its width and height. A window that is
// not found gives 0 by 0, which fails the size checks.
SIZE ClientSize(const wchar_t* title) {
    HWND handle = FindWindowW(L"VespraWindow", title);
    RECT client{};
    if (handle != nullptr) GetClientRect(handle, &client);
    return {client.right, client.bottom};
}

TEST_F(Dpi, ANewWindowOnAMonitorOfAnotherDpiTakesTheScaleAndRescalesNoOther) {
    // The fakes go in before the backend is made, so that its first scale comes from them: 96
    // gives 1.0.
    toolkit::ActiveDpiCalls().SystemDpi = &FakeSystemDpi;
    toolkit::ActiveDpiCalls().GetDpiForWindow = &FakeWindowDpi;
    systemDpi = 96;
    windowDpi = 96;
    const std::unique_ptr<toolkit::Backend> backend = toolkit::CreateNativeBackend();
    ASSERT_EQ(backend->Metrics().Scale, 1.0);
    backend->CreateWindow({toolkit::WindowKind::Main, "main", toolkit::Rect::FromSize(10, 10, 391, 348), 0});
    // As on 8.1 and 10 before 1607 after a move: the tip's monitor reads otherwise.
    windowDpi = 192;
    backend->CreateWindow({toolkit::WindowKind::Tooltip, "tip", toolkit::Rect::FromSize(30, 30, 80, 20), 0});
    // Had the tip's 192 been taken as the scale, it would read 2.0 here, and an 80 by 20 tip would
    // come out as 160 by 40.
    EXPECT_EQ(backend->Metrics().Scale, 1.0);
    const SIZE main = ClientSize(L"main");
    const SIZE tip = ClientSize(L"tip");
    EXPECT_EQ(main.cx, 391);
    EXPECT_EQ(main.cy, 348);
    EXPECT_EQ(tip.cx, 80);
    EXPECT_EQ(tip.cy, 20);
}

}  // namespace
