// What the controls paint, checked pixel by pixel in the presented frame.
#include <algorithm>

#include "platform/window_shape.h"
#include "tests/support/headless_app.h"
#include "toolkit/flat_button.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/picture.h"

namespace {

using namespace testing_support;
using toolkit::Bitmap;
using toolkit::Pixel;
using toolkit::Rgb;

constexpr Pixel kBack = Rgb(0, 0x33, 0xFF);
constexpr Pixel kKey = Rgb(1, 2, 3);
constexpr Pixel kInk = Rgb(200, 10, 10);

Bitmap KeyedPicture() {
    Bitmap b(4, 4, kInk);
    b.Set(0, 3, kKey);  // bottom-left: the transparent color
    b.Set(2, 1, kKey);
    return b;
}

class PaintingTest : public HeadlessApp {
public:
    toolkit::Form form{app, "Test", toolkit::Rect::FromSize(0, 0, 120, 60), toolkit::clBtnFace};
    toolkit::Picture back{form, {0, 0}, Bitmap(120, 60, kBack), false};
    toolkit::Picture keyed{form, {10, 10}, KeyedPicture(), true};
    toolkit::Picture opaque{form, {20, 10}, KeyedPicture(), false};
    toolkit::Label label{form, toolkit::Rect::FromSize(40, 5, 20, 20), "0000", {-16, false, toolkit::clWhite},
                         toolkit::Alignment::Left};
    toolkit::FlatButton key{form, toolkit::Rect::FromSize(80, 10, 31, 26), "1", {-16, true, toolkit::clAqua}};

    void SetUp() override {
        form.Show();
        Pump();
    }
    Bitmap Frame() const { return backend.Capture(form.Id()); }
};

TEST_F(PaintingTest, TransparentPicturesLeaveOutTheirBottomLeftColorOpaqueOnesDrawIt) {
    const Bitmap frame = Frame();
    EXPECT_EQ(frame.At(10, 10), kInk);
    EXPECT_EQ(frame.At(12, 11), kBack);
    EXPECT_EQ(frame.At(10, 13), kBack);
    EXPECT_EQ(frame.At(22, 11), kKey);
    EXPECT_EQ(frame.At(20, 13), kKey);
}

TEST_F(PaintingTest, LabelsDrawTheirTextOnlyInsideTheirBox) {
    const Bitmap frame = Frame();
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 30; x < 75; ++x) {
            const bool inBox = x >= 40 && x < 60 && y >= 5 && y < 25;
            if (frame.At(x, y) != kBack) {
                EXPECT_TRUE(inBox) << x << "," << y;
                ++inked;
            }
        }
    EXPECT_GT(inked, 20);
}

TEST_F(PaintingTest, FlatButtonsAreSeeThroughRaisedWhileHoveredAndSunkenWhilePressed) {
    const Pixel light = toolkit::ColorToPixel(toolkit::clBtnHighlight);
    const Pixel shadow = toolkit::ColorToPixel(toolkit::clBtnShadow);
    EXPECT_EQ(Frame().At(80, 10), kBack);
    EXPECT_EQ(Frame().At(82, 12), kBack);  // no face of its own
    MoveTo(90, 20);
    EXPECT_EQ(Frame().At(80, 10), light);
    EXPECT_EQ(Frame().At(110, 35), shadow);
    EXPECT_EQ(Frame().At(82, 12), kBack);
    Press();
    EXPECT_EQ(Frame().At(80, 10), shadow);
    EXPECT_EQ(Frame().At(110, 35), light);
    MoveTo(5, 5);  // still held, but the pointer left it: drawn up
    EXPECT_EQ(Frame().At(80, 10), kBack);
    Release();
}

TEST_F(PaintingTest, PressedCaptionMovesOnePixelRightAndDown) {
    MoveTo(90, 20);
    const Bitmap up = Frame();
    Press();
    const Bitmap down = Frame();
    for (int y = 12; y < 34; ++y)
        for (int x = 82; x < 109; ++x) EXPECT_EQ(down.At(x + 1, y + 1), up.At(x, y)) << x << "," << y;
    Release();
}

TEST_F(PaintingTest, OnlyTheDirtyRectangleIsPresented) {
    const int before = backend.Find(form.Id())->Presents;
    keyed.SetVisible(false);
    Pump();
    EXPECT_EQ(backend.Find(form.Id())->Presents, before + 1);
    EXPECT_EQ(Frame().At(10, 10), kBack);
    Pump();
    EXPECT_EQ(backend.Find(form.Id())->Presents, before + 1) << "nothing to paint, nothing presented";
}

TEST_F(PaintingTest, ACaptionThatLooksTheSameIsNotPaintedAgain) {
    // Each malformed byte shows as the replacement character.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"\xff", "\xfe"}, {"0\xff\xfe", "0\xfe\xff"}, {"\xc3", "\xff"}};
    for (const auto& c : cases) {
        label.SetCaption(c.before);
        Pump();
        const int presents = backend.Find(form.Id())->Presents;
        label.SetCaption(c.after);
        Pump();
        EXPECT_EQ(label.Caption(), c.after);
        EXPECT_EQ(backend.Find(form.Id())->Presents, presents) << c.before;
    }
}

TEST_F(PaintingTest, OnlyWhatTheShapeShowsIsPaintedAndAGrownShapeIsPaintedAtOnce) {
    const auto lastPresented = [&] { return backend.Find(form.Id())->LastPresented; };
    // The shape's box as the system's region covers it, within the client area.
    const auto shapeBox = [&] {
        const toolkit::Rect bounds = form.Shape()->Bounds();
        return toolkit::Rect{0, 0, std::min(bounds.Right, 120), std::min(bounds.Bottom, 60)};
    };
    platform::SetWindowRgn(form.Handle(), platform::CreateRoundRectRgn(0, 0, 60, 30, 20, 20), platform::TRUE);
    Pump();
    EXPECT_LE(shapeBox().Right, 60);
    EXPECT_EQ(lastPresented(), shapeBox());
    const int presents = backend.Find(form.Id())->Presents;
    key.SetVisible(false);  // wholly outside the shape: nothing to present
    Pump();
    EXPECT_EQ(backend.Find(form.Id())->Presents, presents);
    // Growing without a redraw still paints what is newly shown.
    platform::SetWindowRgn(form.Handle(), platform::CreateRoundRectRgn(0, 0, 121, 61, 20, 20), platform::FALSE);
    Pump();
    EXPECT_EQ(lastPresented(), (toolkit::Rect{0, 0, 120, 60}));
    EXPECT_EQ(Frame().At(100, 50), kBack);
    EXPECT_EQ(Frame().At(22, 11), kKey);
}

// Where a hidden window's pixels are lost (X11), the form paints right after
// showing it: the pixels are there before any event, such as the expose, is
// handled. Painted before the show, they would be lost until then. It still
// shows where it was moved to while hidden, not there and then moved.
using HiddenPixelsLost = HeadlessApp;
TEST_F(HiddenPixelsLost, AFormIsPaintedAsItShowsNotAtItsFirstExpose) {
    backend.LoseHiddenPixels();
    toolkit::Form form{app, "Test", toolkit::Rect::FromSize(0, 0, 40, 20), toolkit::clBtnFace};
    toolkit::Picture back{form, {0, 0}, Bitmap(40, 20, kBack), false};
    form.SetLeft(30);
    form.Show();
    EXPECT_EQ(backend.Capture(form.Id()).At(5, 5), kBack);
    EXPECT_EQ(backend.Find(form.Id())->Presents, 1);
    EXPECT_EQ(backend.Find(form.Id())->ShownAt, (Point{30, 0}));
}

}  // namespace
