// On a denser screen the whole window scales by the desktop's factor while
// the program keeps speaking design units.
#include <cmath>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"
#include "toolkit/graphics/scale.h"

namespace {

using namespace testing_support;

// Checks how a density becomes a scale factor and how the main window follows it, both when
// started on a dense screen and when moved to one. The form answers in design units while the
// backend works in device pixels, so the tests multiply by the factor to steer the pointer and to
// check places. Where no fixed number would do, a second driver runs a window at another scale or
// from a fresh start as the measure.
TEST(ScaleForDpi, DpiOver96ToTheNearestQuarterNeverBelowOne) {
    const struct {
        double dpi;
        double factor;
    } cases[] = {{96, 1}, {100, 1}, {110, 1.25}, {120, 1.25}, {144, 1.5}, {168, 1.75}, {192, 2},
                 {288, 3}, {72, 1}, {0, 1}, {-5, 1}};
    // 110 / 96 is about 1.146, nearest to 1.25, while 100 / 96 is about 1.042 and falls back to 1.
    // Densities below 96, zero and negative ones included, give 1. Quarters are exact in a double,
    // so plain equality will do.
    for (const auto& c : cases) EXPECT_EQ(toolkit::ScaleForDpi(c.dpi), c.factor) << c.dpi;
}

class TwiceTheDensity : public ::testing::Test, public MainWindowDriver {
public:
    TwiceTheDensity() : MainWindowDriver(2.0) {}
    // Device pixels of the window's design point (x, y).
    void MoveOver(int x, int y) { MoveTo(2 * (form->Left() + x), 2 * (form->Top() + y)); }
};

TEST_F(TwiceTheDensity, PlaceSizeAndShapeScaleTogether) {
    Start();
    const auto* window = backend.Find(form->Id());
    // Twice the design place of (219, 124).
    EXPECT_EQ(window->Position, (Point{438, 248}));
    // Twice the full design width of 391. The window is wider than the 250 units its shape lets
    // show.
    EXPECT_EQ(window->Spec.Bounds.Width(), 782);
    EXPECT_EQ(window->Pixels.Width(), 782);
    const platform::Rect design = SystemRoundRect(250, 125).Bounds();
    // The design bounds start at the origin, so doubling the right and bottom edges is enough.
    EXPECT_EQ(window->Shape->Bounds(), (platform::Rect{0, 0, 2 * design.Right, 2 * design.Bottom}));
    EXPECT_FALSE(window->Shape->Contains({1, 1}));
    // The program's own coordinates stay in design units.
    EXPECT_EQ(form->Left(), 219);
    EXPECT_EQ(form->ClientWidth(), 391);
}

TEST_F(TwiceTheDensity, TheClockIsDrawnAtTwiceTheSize) {
    MainWindowDriver normal;
    normal.Start();
    Start();
    // Counts the pixels in the clock's colour, as a measure of how large the digits are drawn.
    const auto aqua = [](const toolkit::Bitmap& frame) {
        int count = 0;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x) count += frame.At(x, y) == toolkit::Rgb(0, 0xFF, 0xFF);
        return count;
    };
    const int small = aqua(normal.backend.Capture(normal.form->Id()));
    const int large = aqua(backend.Capture(form->Id()));
    // Twice the size in both directions is about four times the area. Glyphs drawn at another size
    // don't scale pixel for pixel, hence the wide limits of 3 and 7.
    EXPECT_GT(large, 3 * small);
    EXPECT_LT(large, 7 * small);
}

TEST_F(TwiceTheDensity, ButtonsAreHitWhereTheyAreDrawnAndDragsKeepTheGrabbedPoint) {
    Start();
    MoveOver(221, 24);
    EXPECT_TRUE(form->Image2.Visible()) << "close lit";
    MoveOver(125, 115);
    Press();
    // Grabbed at design point (125, 115) and moved by 60 and 40 device pixels, which is 30 and 20
    // design units.
    MoveTo(2 * (219 + 125) + 60, 2 * (124 + 115) + 40);
    Release();
    EXPECT_EQ(form->Left(), 219 + 30);
    EXPECT_EQ(form->Top(), 124 + 20);
    EXPECT_EQ(backend.Find(form->Id())->Position, (Point{2 * 249, 2 * 144}));
    // MoveOver() reads the form's present place, so the point follows the window after the drag.
    MoveOver(221, 24);
    Press();
    Release();
    EXPECT_TRUE(app.Terminated());
}

// Per-monitor density: the window moves to a screen of 1.5 times the density
// and, placed where the system suggests, is what a start there would show.
class MovedToADenserScreen : public MainWindowApp {
public:
    // Halves go away from zero: with the form at 220, x = 47 gives 1.5 * 267 = 400.5 and so 401.
    void MoveOver(int x, int y) { MoveTo(lround(1.5 * (form->Left() + x)), lround(1.5 * (form->Top() + y))); }
    static int lround(double v) { return static_cast<int>(std::lround(v)); }
};

TEST_F(MovedToADenserScreen, TheWholeWindowTakesTheNewScaleAtTheSuggestedPlace) {
    Start();
    // The suggested place is in device pixels: 330 / 1.5 = 220 and 186 / 1.5 = 124. The window
    // started at 219, so the new left edge shows that the suggestion was taken.
    backend.ChangeScale(form->Id(), 1.5, {330, 186});
    Pump();
    EXPECT_EQ(app.Scaling().Factor(), 1.5);
    EXPECT_EQ(form->Left(), 220);
    EXPECT_EQ(form->Top(), 124);
    const auto* window = backend.Find(form->Id());
    EXPECT_EQ(window->Position, (Point{330, 186}));

    // A window started at 1.5 is the reference for the one that was moved there.
    MainWindowDriver there(1.5);
    there.Start();
    const auto* started = there.backend.Find(there.form->Id());
    ASSERT_TRUE(SameRegion(*window->Shape, *started->Shape)) << "the scaled rounded rectangle";
    const toolkit::Bitmap moved = backend.Capture(form->Id());
    const toolkit::Bitmap fresh = there.backend.Capture(there.form->Id());
    // Pixels are compared within the bounds of the shape, the part of the window that can show.
    const platform::Rect shown = started->Shape->Bounds();
    for (int y = shown.Top; y < shown.Bottom; ++y)
        for (int x = shown.Left; x < shown.Right; ++x) ASSERT_EQ(moved.At(x, y), fresh.At(x, y)) << x << "," << y;
}

TEST_F(MovedToADenserScreen, PointerInputLandsOnTheScaledControls) {
    WriteStartTimeFile("000100");
    Start();
    backend.ChangeScale(form->Id(), 1.5, {330, 186});
    Pump();
    // NEW, then the hours field, a key and OK, at device points of the new scale.
    MoveOver(47, 24);
    ASSERT_TRUE(form->Image6.Visible()) << "NEW lit";
    MoveOver(47, 24);
    Press();
    Release();
    ASSERT_FALSE(form->Tmr1.Enabled()) << "edit mode";
    // Edit mode opens the shape to 250 units in height, which is then scaled by 3 / 2.
    EXPECT_EQ(backend.Find(form->Id())->Shape->Bounds().Bottom, SystemRoundRect(250, 250).Bounds().Bottom * 3 / 2);
    Advance(600ms);
    MoveOver(Key('7').X, Key('7').Y);
    Press();
    Release();
    // The hours are selected on entering edit mode, so the 7 turns "00" into "07".
    EXPECT_EQ(form->Label2.Caption(), "07");
    Advance(600ms);
    MoveOver(47, 24);
    MoveOver(47, 24);
    Press();
    Release();
    EXPECT_TRUE(form->Tmr1.Enabled());
    // Only the hours were typed; the minute from the file is kept and stored again.
    EXPECT_EQ(StoredBytes(), "070100");
    // A drag by the background keeps the grabbed point under the pointer.
    MoveOver(125, 115);
    Press();
    // The start of the drag is rounded as in MoveOver(), then 30 and 15 device pixels are added:
    // 20 and 10 design units at 1.5.
    MoveTo(lround(1.5 * (220 + 125)) + 30, lround(1.5 * (124 + 115)) + 15);
    Release();
    EXPECT_EQ(form->Left(), 220 + 20);
    EXPECT_EQ(form->Top(), 124 + 10);
}

}  // namespace
