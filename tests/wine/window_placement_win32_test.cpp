// A main window whose designed place lies off the monitors opens wholly on
// one, and the form learns where.
#include <gtest/gtest.h>

#include <memory>

#include "platform/window_shape.h"
#include "toolkit/application.h"
#include "toolkit/form.h"

#include <windows.h>

namespace {

TEST(WindowPlacementOnWindows, AWindowDesignedOffTheScreenOpensWhollyOnIt) {
    const std::unique_ptr<toolkit::Backend> backend = toolkit::CreateNativeBackend();
    toolkit::Application app(*backend);
    app.Title = "Vespra placement";
    toolkit::Form form(app, "Form1", toolkit::Rect::FromSize(5000, 5000, 391, 348), toolkit::clBtnFace);
    ASSERT_NE(platform::SetWindowRgn(form.Handle(), platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20), TRUE), 0);
    form.Show();
    app.ProcessEvents(app.Now());

    HWND window = FindWindowW(L"VespraWindow", L"Vespra placement");
    ASSERT_NE(window, nullptr);
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(window, &placed));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor));
    // What the shape shows lies on the work area, its right and bottom edges on
    // the area's (the system's rounded rectangle leaves its own last column and row out).
    const toolkit::Rect shown = form.Shape()->Bounds();
    EXPECT_EQ(placed.left + shown.Right, monitor.rcWork.right);
    EXPECT_EQ(placed.top + shown.Bottom, monitor.rcWork.bottom);
    EXPECT_EQ(form.Left(), placed.left);
    EXPECT_EQ(form.Top(), placed.top);
}

}  // namespace
