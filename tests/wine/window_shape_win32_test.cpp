// A shape set on the real Windows backend: the form hit-tests with the very
// region the system's CreateRoundRectRgn made, and the system's window has
// that region too.
#include <memory>

#include <gtest/gtest.h>

#include "platform/window_shape.h"
#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit/picture.h"

#include <windows.h>

namespace {

TEST(WindowShapeOnWindows, TheFormAndItsSystemWindowUseTheRegionTheSystemMade) {
    const std::unique_ptr<toolkit::Backend> backend = toolkit::CreateNativeBackend();
    toolkit::Application app(*backend);
    app.Title = "Vespra shape";
    toolkit::Form form(app, "Form1", toolkit::Rect::FromSize(219, 124, 250, 250), toolkit::clBtnFace);
    toolkit::Picture face(form, {0, 0}, toolkit::Bitmap(250, 250, 1), false);
    ASSERT_NE(platform::SetWindowRgn(form.Handle(), platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20), TRUE), 0);

    ASSERT_NE(form.Shape(), nullptr);
    const struct {
        toolkit::Point at;
        bool inside;
    } points[] = {
        {{125, 62}, true},    {{10, 1}, true},     {{0, 62}, true},      {{248, 62}, true},
        {{0, 0}, false},      {{248, 123}, false}, {{0, 123}, false},
        {{249, 62}, false},   // Windows leaves the right edge out
        {{125, 124}, false},  // and the bottom one
        {{125, 200}, false},  // below the collapsed shape
    };
    for (const auto& p : points)
        EXPECT_EQ(form.ControlAt(p.at), p.inside ? &face : nullptr) << p.at.X << "," << p.at.Y;

    HWND window = FindWindowW(L"VespraWindow", L"Vespra shape");
    ASSERT_NE(window, nullptr);
    HRGN applied = CreateRectRgn(0, 0, 0, 0);
    HRGN made = CreateRoundRectRgn(0, 0, 250, 125, 20, 20);
    EXPECT_NE(GetWindowRgn(window, applied), ERROR);
    // The same pixels: Wine's own rounded rectangle splits its bands differently.
    HRGN difference = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(difference, applied, made, RGN_XOR), NULLREGION);
    DeleteObject(difference);
    DeleteObject(made);
    DeleteObject(applied);
}

}  // namespace
