// The rendered window, collapsed and expanded, checked at telling pixels and
// written as PNG files for a person to look at.
#include <algorithm>
#include <filesystem>

#include "tests/support/main_window_app.h"
#include "tests/support/png_writer.h"
#include "toolkit/config.h"

namespace {

using namespace testing_support;
using toolkit::Bitmap;
using toolkit::Pixel;

bool Near(Pixel a, Pixel b, unsigned tolerance) {
    const auto d = [](unsigned x, unsigned y) { return x > y ? x - y : y - x; };
    return d(toolkit::RedOf(a), toolkit::RedOf(b)) <= tolerance && d(toolkit::GreenOf(a), toolkit::GreenOf(b)) <= tolerance &&
           d(toolkit::BlueOf(a), toolkit::BlueOf(b)) <= tolerance;
}

class LayoutPixels : public MainWindowApp {
public:
    Bitmap Frame() const { return backend.Capture(form->Id()); }
    void Save(const Bitmap& frame, const char* name) const {
        std::filesystem::create_directories(VESPRA_TEST_OUTPUT_DIR);
        WritePng(frame, std::string(VESPRA_TEST_OUTPUT_DIR) + "/" + name);
    }
    Pixel Background(int x, int y) const { return form->Img1.Image().At(x, y); }
    // The part of the frame the window's shape lets show.
    Bitmap ShapeOnly(const Bitmap& frame) const {
        const platform::Rect r = backend.Find(form->Id())->Shape->Bounds();
        Bitmap out(r.Width(), r.Height());
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) out.Set(x, y, frame.At(r.Left + x, r.Top + y));
        return out;
    }
};

TEST_F(LayoutPixels, Collapsed) {
    Start();
    const Bitmap frame = Frame();
    Save(ShapeOnly(frame), "collapsed.png");
    EXPECT_EQ(frame.At(0, 0), 0u) << "the corner is cut";
    EXPECT_TRUE(Near(frame.At(125, 30), toolkit::Rgb(0, 0x33, 0xFF), 8)) << "the key-color field";
    // Transparent pictures do not draw their key color: the close picture's
    // corner shows the background.
    EXPECT_EQ(frame.At(207, 10), Background(207, 10));
    EXPECT_EQ(frame.At(221, 24), form->Image1.Image().At(14, 14));
    // Aqua clock digits somewhere in the clock's box.
    int aqua = 0;
    for (int y = 55; y < 106; ++y)
        for (int x = 45; x < 206; ++x) aqua += frame.At(x, y) == toolkit::Rgb(0, 0xFF, 0xFF);
    EXPECT_GT(aqua, 200);
    // Nothing of the lower half.
    for (int x = 0; x < 250; ++x) EXPECT_EQ(frame.At(x, 130), 0u);
}

#ifdef _WIN32
// The clock's digits lie where the Linux window puts them, rows 66 to 95 of
// the window, within a pixel, although the embedded face's own ascent for GDI
// is taller. On Linux those rows are the design itself, as the system's face
// draws it, and the pixel journeys keep it.
TEST_F(LayoutPixels, TheClocksDigitsInkTheRowsTheLinuxWindowInks) {
    Start();
    const Bitmap frame = Frame();
    int top = frame.Height(), bottom = -1;
    for (int y = 55; y < 106; ++y)
        for (int x = 45; x < 206; ++x) {
            const Pixel p = frame.At(x, y);
            // Aqua over the blue field, anti-aliased edges included.
            if (toolkit::GreenOf(p) > 0x80 && toolkit::RedOf(p) < 0x60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    EXPECT_NEAR(top, 66, 1);
    EXPECT_NEAR(bottom, 95, 1);
}
#endif

TEST_F(LayoutPixels, ATickRepaintsOnlyTheChangedDigitsAndLeavesTheFrameAsAFullPaintWouldBe) {
    WriteStartTimeFile("000015");
    Start();
    Advance(std::chrono::seconds(10));
    const platform::Rect presented = backend.Find(form->Id())->LastPresented;
    EXPECT_LT(presented.Width(), form->Label1.Width() / 2) << "one digit changed";
    EXPECT_LT(presented.Height(), form->Label1.Height()) << "only the rows its glyphs ink";
    MainWindowDriver fresh;
    fresh.WriteStartTimeFile("000005");
    fresh.Start();
    ASSERT_EQ(Clock(), fresh.Clock());
    EXPECT_TRUE(Frame() == fresh.backend.Capture(fresh.form->Id()));
}

TEST_F(LayoutPixels, Expanded) {
    Start();
    ClickInWindow(47, 24);   // NEW: edit mode, OK lit under the pointer
    MoveInWindow(55, 183);   // hover the "1" key
    const Bitmap frame = Frame();
    Save(ShapeOnly(frame), "expanded.png");
    // The opaque OK picture draws every pixel, its key-color corners too.
    const Bitmap& ok = form->Image14.Image();
    for (int y = 0; y < ok.Height(); ++y)
        for (int x = 0; x < ok.Width(); ++x) ASSERT_EQ(frame.At(9 + x, 10 + y), ok.At(x, y)) << x << "," << y;
    // The lit hour, minute and second pictures lie above their normal ones.
    EXPECT_EQ(frame.At(89, 149), form->Image12.Image().At(14, 14));
    EXPECT_EQ(frame.At(124, 149), form->Image10.Image().At(14, 14));
    // The hovered key shows a thin frame and the background through its face.
    EXPECT_EQ(frame.At(40, 170), toolkit::ColorToPixel(toolkit::clBtnHighlight));
    EXPECT_EQ(frame.At(43, 173), Background(43, 173));
    // The bottom row lies below the 249-pixel background: the form's color,
    // where the system's region shows that row at all (Windows' ends above it).
    const bool bottomShown = SystemRoundRect(250, 250).Contains({125, 249});
    EXPECT_EQ(frame.At(125, 249), bottomShown ? toolkit::ColorToPixel(toolkit::clBtnFace) : 0u);
    // The fields: hours white, the colons navy.
    int white = 0;
    for (int y = 55; y < 103; ++y)
        for (int x = 55; x < 97; ++x) white += frame.At(x, y) == toolkit::Rgb(0xFF, 0xFF, 0xFF);
    EXPECT_GT(white, 100);
}

}  // namespace
