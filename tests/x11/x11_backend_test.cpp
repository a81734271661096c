// The X11 backend against a real server: every test has its own Xvfb, shows
// the main window where the program shows it, and checks from a connection of
// its own what a window manager and the user would see.
#include <gtest/gtest.h>
#include <unistd.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/window_shape.h"
#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace x11test {
namespace {

using toolkit::Bitmap;
using toolkit::Rgb;
using toolkit::WindowKind;

// Screen coordinates on the 1024 by 768 server. The window's right and bottom edges fall at 610
// and 472, so it lies wholly on the screen, and still does after the drag test has moved it by 200
// and 100.
constexpr int kLeft = 219;
constexpr int kTop = 124;
constexpr int kWidth = 391;
constexpr int kHeight = 348;

// Every pixel different from its neighbours, so a shifted copy shows.
Bitmap Pattern(int width, int height, unsigned seed) {
    // Seeds 0 and 1 give different arguments at every pixel, the first by 1 and the third by 7, so
    // a test can tell which of two patterns a pixel came from.
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.Set(x, y, Rgb(static_cast<unsigned>(x) + seed, static_cast<unsigned>(y) * 3, static_cast<unsigned>(x ^ y) + 7 * seed));
    return b;
}

// For list properties such as WM_PROTOCOLS, where other atoms may stand beside the wanted one and
// the order does not matter.
bool Contains(const std::vector<long>& values, long value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Gives each test a shown, painted and active main window and an empty event record. Requests go
// out through backend_, what the toolkit reports lands in events_, and probe_ looks at the server
// over a separate connection.
class X11Backend : public ::testing::Test {
protected:
    // A failed ASSERT in here ends the set-up, and gtest then skips the test body, so the tests
    // may rely on xid_ and on the window being active.
    void SetUp() override {
        window_ = backend_->CreateWindow({WindowKind::Main, "Vespra", Rect::FromSize(kLeft, kTop, kWidth, kHeight), 0});
        xid_ = toolkit::x11::NativeWindow(*backend_, window_);
        ASSERT_NE(xid_, 0u);
        // The shape is set before the window is shown, so the first exposure already has the
        // rounded outline.
        backend_->SetShape(window_, shape_.get());
        backend_->SetVisible(window_, true);
        // Shown means exposed: the toolkit answers with the framebuffer.
        ASSERT_TRUE(DispatchUntilEvent(*backend_, events_, Kind::Exposed, window_));
        backend_->Present(window_, framebuffer_, {0, 0});
        ASSERT_TRUE(DispatchUntilEvent(*backend_, events_, Kind::Active, window_));
        // The start-up events have to go: the tests ask for the first event of a kind, and would
        // otherwise find the Exposed or Active of the set-up.
        events_.Events.clear();
    }

    // Needed before probe_ reads what backend_ has changed. The two connections are not ordered
    // against each other, so without it the probe could see the state from before the change.
    void Sync() { toolkit::x11::Sync(*backend_); }
    bool WaitFor(Kind what) { return DispatchUntilEvent(*backend_, events_, what, window_); }
    // Turns window coordinates into screen coordinates for a window still at its first place:
    // Screen(100, 50) is (319, 174). After a move it no longer fits.
    Point Screen(int x, int y) const { return {kLeft + x, kTop + y}; }

    // The order of the members matters. The server is built first and, as members are destroyed in
    // reverse, goes last, after the backend and the probe that talk to it.
    testing_support::XvfbServer server_{1024, 768};
    std::unique_ptr<toolkit::Backend> backend_ = toolkit::CreateNativeBackend();
    Probe probe_;
    Recorder events_;
    // Smaller than the 391 by 348 window on purpose, so that the tests can tell the size of the
    // shape from the size asked for at creation.
    std::unique_ptr<platform::Region> shape_{platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20)};
    // Covers the whole window, not just the shape, and is kept because the Present test compares
    // the screen with it.
    Bitmap framebuffer_ = Pattern(kWidth, kHeight, 0);
    WindowId window_ = 0;
    ::Window xid_ = None;
};

TEST_F(X11Backend, MainWindowIsABorderlessManagedTopLevelAtItsPlace) {
    const Bitmap icon = Pattern(32, 32, 5);
    backend_->SetIcon(window_, icon);
    Sync();
    Display* d = probe_.Connection();

    EXPECT_EQ(probe_.Read(xid_, "WM_NAME").Bytes, "Vespra");
    const Probe::Property netName = probe_.Read(xid_, "_NET_WM_NAME");
    EXPECT_EQ(netName.Type, probe_.AtomOf("UTF8_STRING"));
    EXPECT_EQ(netName.Bytes, "Vespra");
    // WM_CLASS holds two strings, each ended by a NUL: 7 + 7 = 14 bytes. The length is given
    // because a string built from the bare literal would stop at the first NUL.
    EXPECT_EQ(probe_.Read(xid_, "WM_CLASS").Bytes, std::string("vespra\0Vespra\0", 14));

    const std::vector<long> motif = probe_.Read(xid_, "_MOTIF_WM_HINTS").Longs;
    // Fatal, because the third item is read below.
    ASSERT_GE(motif.size(), 3u);
    EXPECT_NE(motif[0] & 2, 0) << "decorations field in use";
    EXPECT_EQ(motif[2], 0) << "no decorations";
    EXPECT_EQ(probe_.Read(xid_, "_NET_WM_WINDOW_TYPE").Longs,
              std::vector<long>{static_cast<long>(probe_.AtomOf("_NET_WM_WINDOW_TYPE_NORMAL"))});
    EXPECT_EQ(probe_.Read(xid_, "_NET_WM_PID").Longs, std::vector<long>{getpid()});
    EXPECT_TRUE(Contains(probe_.Read(xid_, "WM_PROTOCOLS").Longs, static_cast<long>(probe_.AtomOf("WM_DELETE_WINDOW"))));

    // Managed and top-level: a window manager would reparent it and give it a task-bar entry.
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, xid_, &attributes);
    EXPECT_FALSE(attributes.override_redirect);
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(d, xid_, &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    // No window manager runs here to reparent the window, so its parent is still the root.
    EXPECT_EQ(parent, DefaultRootWindow(d));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, xid_, &hints, &supplied));
    // Both bits must be set, not just one of them. They mark the position as deliberate, where a
    // window manager might otherwise choose its own.
    EXPECT_EQ(hints.flags & (USPosition | PPosition), USPosition | PPosition);
    EXPECT_EQ((Point{hints.x, hints.y}), (Point{kLeft, kTop}));
    // The hint is only a wish; this is where the server really has the window.
    EXPECT_EQ(probe_.Origin(xid_), (Point{kLeft, kTop}));

    const std::vector<long> iconData = probe_.Read(xid_, "_NET_WM_ICON").Longs;
    // Width and height come first, then one item for each pixel: 2 + 1024 = 1026.
    ASSERT_EQ(iconData.size(), 2u + 32 * 32);
    EXPECT_EQ(iconData[0], 32);
    EXPECT_EQ(iconData[1], 32);
    // Xlib hands format-32 items over as sign-extended longs.
    std::vector<std::uint32_t> pixels;
    // The cast keeps the low 32 bits. With a 64-bit long an opaque pixel arrives as a negative
    // number, its upper half filled with ones.
    for (std::size_t i = 2; i < iconData.size(); ++i) pixels.push_back(static_cast<std::uint32_t>(iconData[i]));
    std::vector<std::uint32_t> expected;
    // The bitmap's pixels are compared with the alpha byte set to 255, since the property holds
    // ARGB.
    for (const toolkit::Pixel p : icon.Pixels()) expected.push_back(0xFF000000u | p);
    EXPECT_EQ(pixels, expected) << "ARGB rows, opaque";
}

// The bounding shape decides what is drawn and the input shape where the pointer hits, so both are
// read. They are compared as lists, which makes the order of the rectangles count too.
TEST_F(X11Backend, RegionIsTheShapeForDrawingAndForThePointer) {
    const std::vector<Rect> rects = shape_->ToRects();
    EXPECT_EQ(probe_.Shape(xid_, ShapeBounding), rects);
    EXPECT_EQ(probe_.Shape(xid_, ShapeInput), rects);

    // A null region takes the shape away, and both kinds must then be the full 391 by 348
    // rectangle again.
    backend_->SetShape(window_, nullptr);
    Sync();
    const std::vector<Rect> whole = {{0, 0, kWidth, kHeight}};
    EXPECT_EQ(probe_.Shape(xid_, ShapeBounding), whole);
    EXPECT_EQ(probe_.Shape(xid_, ShapeInput), whole);
}

// Compositors that ignore X shapes show the whole X window: it is only as
// large as the shape's box, with an alpha channel for the rounded corners.
TEST_F(X11Backend, TheWindowIsAsLargeAsItsShapeAndHasAnAlphaChannel) {
    Display* d = probe_.Connection();
    // Checks the real size and the size hints together. Equal minimum and maximum make the window
    // fixed in size, so the hints have to change with each new shape. The ASSERT leaves only this
    // lambda, not the test.
    const auto expectSize = [&](int width, int height) {
        Sync();
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, xid_, &attributes);
        EXPECT_EQ(attributes.width, width);
        EXPECT_EQ(attributes.height, height);
        EXPECT_EQ(attributes.depth, 32);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(d, xid_, &hints, &supplied));
        EXPECT_EQ((Point{hints.min_width, hints.min_height}), (Point{width, height}));
        EXPECT_EQ((Point{hints.max_width, hints.max_height}), (Point{width, height}));
    };
    expectSize(250, 125);

    const std::unique_ptr<platform::Region> expanded{platform::CreateRoundRectRgn(0, 0, 250, 250, 20, 20)};
    backend_->SetShape(window_, expanded.get());
    expectSize(250, 250);
    // The pixels the new shape shows are asked for again, the old corners too.
    EXPECT_TRUE(WaitFor(Kind::Exposed));
    // The area starts at row 0, not at row 125 where the new part begins: the old lower corners
    // were cut off above that row and are now inside the shape.
    EXPECT_EQ(events_.First(Kind::Exposed, window_)->Area, (Rect{0, 0, 250, 250}));

    // Without a shape the window grows back to the size it was created with.
    backend_->SetShape(window_, nullptr);
    expectSize(kWidth, kHeight);
}

TEST_F(X11Backend, PresentShowsTheFramebufferAndCopiesOnlyTheDirtyRectangle) {
    // Counts the pixels inside the shape that differ from what is expected, taking expectedInside
    // within dirty and expectedOutside elsewhere. It returns -1 if no image could be read, which
    // fails the comparison with 0 as well.
    const auto mismatches = [&](const Bitmap& expectedInside, const Bitmap& expectedOutside, Rect dirty) {
        Sync();
        // The window ends where its shape does.
        const Rect shown = shape_->Bounds();
        // The image must not reach beyond the window, or XGetImage fails. The shape starts at (0,
        // 0), so its right and bottom edges serve as width and height.
        XImage* image = XGetImage(probe_.Connection(), xid_, 0, 0, static_cast<unsigned>(shown.Right),
                                  static_cast<unsigned>(shown.Bottom), AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        int wrong = 0;
        for (int y = 0; y < shown.Bottom; ++y)
            for (int x = 0; x < shown.Right; ++x) {
                if (!shape_->Contains({x, y})) continue;  // not part of the window
                const Bitmap& expected = dirty.Contains({x, y}) ? expectedInside : expectedOutside;
                // The window has 32 bits a pixel; the mask drops the alpha byte and compares the
                // colour alone.
                if ((XGetPixel(image, x, y) & 0xFFFFFF) != expected.At(x, y)) ++wrong;
            }
        XDestroyImage(image);
        return wrong;
    };
    // Both bitmaps are the same here, so the rectangle makes no difference.
    EXPECT_EQ(mismatches(framebuffer_, framebuffer_, {}), 0);

    const Bitmap next = Pattern(kWidth, kHeight, 1);
    // Columns 30 to 69 and rows 20 to 49, clear of the rounded corners, so all 1200 pixels take
    // part in the comparison.
    const Rect dirty = Rect::FromSize(30, 20, 40, 30);
    // Holds the dirty pixels alone: its (0, 0) is (30, 20) of next. Present gets that point as the
    // place in the window, and a mix-up of the two origins would show as mismatches.
    Bitmap part(dirty.Width(), dirty.Height());
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x) part.Set(x, y, next.At(dirty.Left + x, dirty.Top + y));
    backend_->Present(window_, part, {dirty.Left, dirty.Top});
    EXPECT_EQ(mismatches(next, framebuffer_, dirty), 0);
}

TEST_F(X11Backend, HidingUnmapsAndShowingMapsAtTheSamePlace) {
    XWindowAttributes attributes{};
    backend_->SetVisible(window_, false);
    Sync();
    XGetWindowAttributes(probe_.Connection(), xid_, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    backend_->SetVisible(window_, true);
    Sync();
    XGetWindowAttributes(probe_.Connection(), xid_, &attributes);
    // Viewable is more than mapped: the ancestors must be mapped as well.
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(probe_.Origin(xid_), (Point{kLeft, kTop}));
}

TEST_F(X11Backend, TooltipsAndDialogsAreTheirKindOfWindow) {
    struct Case {
        WindowKind Kind;
        const char* Type;
        bool OverrideRedirect;
        bool TakesFocus;
        bool Transient;
    };
    // Both kinds are created with the main window as owner, yet only the dialog is expected to
    // carry the transient hint.
    const Case cases[] = {
        {WindowKind::Tooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP", true, false, false},
        {WindowKind::Dialog, "_NET_WM_WINDOW_TYPE_DIALOG", false, true, true},
    };
    Display* d = probe_.Connection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        // Not ASCII, so the title must reach _NET_WM_NAME as the same UTF-8 bytes.
        const std::string title = "Фоновый режим";
        // The window is not shown: its properties and attributes have to be right before it is
        // first mapped.
        const WindowId id = backend_->CreateWindow({c.Kind, title, Rect::FromSize(300, 300, 120, 24), window_});
        const ::Window xid = toolkit::x11::NativeWindow(*backend_, id);
        Sync();

        EXPECT_EQ(probe_.Read(xid, "_NET_WM_WINDOW_TYPE").Longs, std::vector<long>{static_cast<long>(probe_.AtomOf(c.Type))});
        EXPECT_EQ(probe_.Read(xid, "_NET_WM_NAME").Bytes, title);
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, xid, &attributes);
        EXPECT_EQ(attributes.override_redirect != 0, c.OverrideRedirect);
        XWMHints* hints = XGetWMHints(d, xid);
        ASSERT_NE(hints, nullptr);
        // The input field counts only when its flag is set, so a hint without the flag is taken as
        // not asking for the focus.
        EXPECT_EQ((hints->flags & InputHint) != 0 && hints->input != 0, c.TakesFocus);
        XFree(hints);
        ::Window owner = None;
        const bool transient = XGetTransientForHint(d, xid, &owner) != 0;
        EXPECT_EQ(transient, c.Transient);
        if (c.Transient) {
            EXPECT_EQ(owner, xid_);
        }
        EXPECT_EQ(Contains(probe_.Read(xid, "WM_PROTOCOLS").Longs, static_cast<long>(probe_.AtomOf("WM_DELETE_WINDOW"))),
                  c.Kind == WindowKind::Dialog);
        // A type of None means that the window does not have the property at all.
        EXPECT_EQ(probe_.Read(xid, "_MOTIF_WM_HINTS").Type, static_cast<Atom>(None)) << "normal decorations";
        backend_->DestroyWindow(id);
    }
}

TEST_F(X11Backend, ButtonsAndShiftStateArriveInWindowCoordinates) {
    struct Case {
        unsigned XButton;
        MouseButton Button;
        ShiftState Held;
    };
    const Case cases[] = {
        {Button1, MouseButton::Left, toolkit::ssLeft},
        {Button2, MouseButton::Middle, toolkit::ssMiddle},
        {Button3, MouseButton::Right, toolkit::ssRight},
    };
    // On the screen this is (319, 174); the events must bring back (100, 50).
    const Point at = Screen(100, 50);
    probe_.MovePointer(at.X, at.Y);
    ASSERT_TRUE(WaitFor(Kind::Moved));
    EXPECT_EQ(events_.First(Kind::Moved, window_)->Position, (Point{100, 50}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.XButton);
        // Each round must find its own Released event, not the one of the button before.
        events_.Events.clear();
        // A wheel step first: it has no toolkit button and must not arrive.
        probe_.Button(Button4, true);
        probe_.Button(Button4, false);
        probe_.KeyEvent(XK_Shift_L, true);
        probe_.Button(c.XButton, true);
        probe_.Button(c.XButton, false);
        // Shift goes up after the button, so both the press and the release are expected to carry
        // ssShift.
        probe_.KeyEvent(XK_Shift_L, false);
        ASSERT_TRUE(WaitFor(Kind::Released));

        std::vector<Event> buttons;
        std::copy_if(events_.Events.begin(), events_.Events.end(), std::back_inserter(buttons),
                     [](const Event& e) { return e.What == Kind::Pressed || e.What == Kind::Released; });
        // The key events of Shift are filtered out above. Exactly two are left only if the wheel
        // step produced nothing.
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].What, Kind::Pressed);
        EXPECT_EQ(buttons[0].Button, c.Button);
        EXPECT_EQ(buttons[0].Position, (Point{100, 50}));
        // X reports the state from just before an event, so a press comes without its own button
        // and a release still with it. The toolkit wants the reverse: for Button1, ssShift with
        // ssLeft on the press and ssShift alone on the release.
        EXPECT_EQ(buttons[0].Shift, toolkit::ssShift | c.Held) << "a press holds its own button";
        EXPECT_EQ(buttons[1].Button, c.Button);
        EXPECT_EQ(buttons[1].Position, (Point{100, 50}));
        EXPECT_EQ(buttons[1].Shift, toolkit::ssShift) << "a release no longer does";
    }
}

TEST_F(X11Backend, CaptureHoldsThePointerOutsideTheWindowUntilReleased) {
    const Point inside = Screen(100, 50);
    probe_.MovePointer(inside.X, inside.Y);
    ASSERT_TRUE(WaitFor(Kind::Moved));

    // Taken without a button, so only the explicit grab can deliver what follows.
    backend_->SetPointerCapture(window_, true);
    events_.Events.clear();
    probe_.MovePointer(50, 60);
    // Left of and above the window, so both are negative: (-169, -64). Positions must be neither
    // clamped nor wrapped.
    const Point outside{50 - kLeft, 60 - kTop};
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return events_.Has(Kind::Moved, window_, outside); }));
    probe_.Button(Button3, true);
    probe_.Button(Button3, false);
    ASSERT_TRUE(WaitFor(Kind::Released));
    EXPECT_EQ(events_.First(Kind::Pressed, window_)->Button, MouseButton::Right);
    EXPECT_EQ(events_.First(Kind::Pressed, window_)->Position, outside);
    EXPECT_EQ(events_.First(Kind::Released, window_)->Button, MouseButton::Right);
    EXPECT_EQ(events_.First(Kind::Released, window_)->Position, outside);

    backend_->SetPointerCapture(window_, false);
    Sync();  // the release must reach the server before the probe moves the pointer
    events_.Events.clear();
    probe_.MovePointer(40, 40);  // nobody's business any more
    // The first Moved event must be this one, (330, 180) on the screen and (111, 56) in the
    // window. Had the move to (40, 40) still been delivered, it would come first with (-179, -84).
    probe_.MovePointer(inside.X + 11, inside.Y + 6);
    ASSERT_TRUE(WaitFor(Kind::Moved));
    EXPECT_EQ(events_.First(Kind::Moved, window_)->Position, (Point{111, 56}));
}

// The program moves the window on every pointer event of a drag, here in two
// steps, top first and then left; the server keeps reporting motion made
// before those moves reached it.
TEST_F(X11Backend, DragFollowsTheGrabbedPointExactly) {
    const Point anchor{100, 50};
    // The program's own record of where the window is, updated from event positions alone and
    // compared with the server's at the end.
    Point topLeft{kLeft, kTop};
    bool dragging = false;
    // Runs during dispatch and moves the window from there. Each position must be relative to the
    // place last asked for. Say the pointer goes 2 right, then 2 more, before the first move takes
    // effect: the positions must be 102 and 102, giving 4. Measured from the old place the second
    // would be 104, and the window would end 6 to the right.
    events_.OnEvent = [&](const Event& e) {
        if (e.Window != window_) return;
        if (e.What == Kind::Pressed) {
            dragging = true;
            backend_->SetPointerCapture(window_, true);
        } else if (e.What == Kind::Released) {
            dragging = false;
            backend_->SetPointerCapture(window_, false);
        } else if (e.What == Kind::Moved && dragging) {
            topLeft.Y += e.Position.Y - anchor.Y;
            backend_->MoveWindow(window_, topLeft);
            topLeft.X += e.Position.X - anchor.X;
            backend_->MoveWindow(window_, topLeft);
        }
    };
    const Point start = Screen(anchor.X, anchor.Y);
    probe_.MovePointer(start.X, start.Y);
    ASSERT_TRUE(WaitFor(Kind::Moved));
    probe_.Button(Button1, true);
    ASSERT_TRUE(WaitFor(Kind::Pressed));
    ASSERT_EQ(events_.First(Kind::Pressed, window_)->Position, anchor);

    // A hundred steps of (2, 1) make (200, 100) in all. Dispatching between them mixes the
    // window's moves with motion that is still on its way.
    for (int step = 1; step <= 100; ++step) {
        probe_.MovePointer(start.X + 2 * step, start.Y + step);
        backend_->WaitAndDispatch(backend_->Now(), {}, events_);  // whatever has come, without waiting
    }
    probe_.Button(Button1, false);
    // Events come in order, so once the release is here the motion before it has been handled and
    // topLeft is final.
    ASSERT_TRUE(WaitFor(Kind::Released));
    Sync();

    const Point expected{kLeft + 200, kTop + 100};
    EXPECT_EQ(topLeft, expected);
    EXPECT_EQ(probe_.Origin(xid_), expected);
    // The window has caught up with the pointer, which is over the grabbed point again.
    EXPECT_EQ(events_.First(Kind::Released, window_)->Position, anchor);
}

// A window manager may move the window itself (the user moving it with the
// keyboard, say); positions must then follow where the window really is.
TEST_F(X11Backend, PositionsFollowAMoveTheProgramDidNotMake) {
    // Done over the probe's connection, so the backend can learn of it only from the server's
    // events.
    XMoveWindow(probe_.Connection(), xid_, 300, 200);
    // The move must be carried out before the pointer goes to its new place.
    XSync(probe_.Connection(), False);
    probe_.MovePointer(350, 230);
    // (350, 230) less the new origin (300, 200). Measured from the old origin it would be (131,
    // 106).
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return events_.Has(Kind::Moved, window_, {50, 30}); }));
    // One right event is not enough: a Moved with a stale position, before or after it, fails too.
    for (const Event& e : events_.Events) {
        if (e.What == Kind::Moved) {
            EXPECT_EQ(e.Position, (Point{50, 30}));
        }
    }
}

TEST_F(X11Backend, KeysArriveAsTheToolkitsKeys) {
    struct Case {
        KeySym Symbol;
        KeySym Held;  // a modifier held around it, or NoSymbol
        Key Expected;
        ShiftState ExpectedShift;
    };
    // Num Lock is toggled on before the keypad's digits and off after them.
    const Case cases[] = {
        {XK_Return, NoSymbol, Key::Enter, 0},
        {XK_KP_Enter, NoSymbol, Key::Enter, 0},
        {XK_Escape, NoSymbol, Key::Escape, 0},
        {XK_space, NoSymbol, Key::Space, 0},
        {XK_a, NoSymbol, Key::Other, 0},
        {XK_0, NoSymbol, Key::Digit0, 0},
        {XK_7, NoSymbol, Key::Digit7, 0},
        {XK_Tab, NoSymbol, Key::Tab, 0},
        {XK_Tab, XK_Shift_L, Key::Tab, toolkit::ssShift},
        {XK_Left, NoSymbol, Key::Left, 0},
        {XK_Right, NoSymbol, Key::Right, 0},
        {XK_n, XK_Control_L, Key::N, toolkit::ssCtrl},
        {XK_h, XK_Control_L, Key::H, toolkit::ssCtrl},
        {XK_q, XK_Control_L, Key::Q, toolkit::ssCtrl},
        {XK_Num_Lock, NoSymbol, Key::Other, 0},
        {XK_KP_5, NoSymbol, Key::Digit5, 0},
        {XK_KP_0, NoSymbol, Key::Digit0, 0},
        {XK_Num_Lock, NoSymbol, Key::Other, 0},
    };
    // All keys are sent before any is read, so each must be translated with the modifiers and Num
    // Lock as they were at its own press, not as they are at the end.
    for (const Case& c : cases) {
        if (c.Held != NoSymbol) probe_.KeyEvent(c.Held, true);
        probe_.KeyEvent(c.Symbol, true);
        probe_.KeyEvent(c.Symbol, false);
        if (c.Held != NoSymbol) probe_.KeyEvent(c.Held, false);
    }
    using Pressed = std::pair<Key, ShiftState>;
    // Only the presses, in order, with the state cut down to the three keyboard modifiers.
    const auto keys = [&] {
        std::vector<Pressed> pressed;
        for (const Event& e : events_.Events)
            if (e.What == Kind::KeyPressed && e.Window == window_)
                pressed.push_back({e.Pressed, e.Shift & (toolkit::ssShift | toolkit::ssCtrl | toolkit::ssAlt)});
        return pressed;
    };
    // A modifier is a key of its own, pressed before its own mask is down.
    std::vector<Pressed> expected;
    // A held modifier adds an entry of its own: 18 cases, 4 of them with one, make 22 presses.
    for (const Case& c : cases) {
        if (c.Held != NoSymbol) expected.push_back({Key::Other, 0});
        expected.push_back({c.Expected, c.ExpectedShift});
    }
    // At least as many, not exactly: a surplus press ends the wait and then fails the comparison
    // below, which shows the whole list.
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return keys().size() >= expected.size(); }));
    EXPECT_EQ(keys(), expected);
}

// Without a window manager the window that has the focus is the active one.
TEST_F(X11Backend, FocusMakesAWindowActive) {
    // The newest Active state reported for the window, or nothing if none was. An empty optional
    // equals neither true nor false, so the waits below need a real event for each window.
    const auto last = [&](WindowId id) -> std::optional<bool> {
        std::optional<bool> active;
        for (const Event& e : events_.Events)
            if (e.What == Kind::Active && e.Window == id) active = e.Active;
        return active;
    };
    const WindowId dialog = backend_->CreateWindow({WindowKind::Dialog, "Vespra", Rect::FromSize(300, 200, 200, 100), window_});
    backend_->SetVisible(dialog, true);
    backend_->Activate(dialog);
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return last(dialog) == true && last(window_) == false; }));

    backend_->DestroyWindow(dialog);
    backend_->Activate(window_);
    // The last report for this window was false, so only a new event can end the wait.
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return last(window_) == true; }));
}

TEST_F(X11Backend, DeleteWindowMessageRequestsClose) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid_;
    // The form a window manager uses: the message type is WM_PROTOCOLS, the first item names the
    // protocol and the second is a timestamp.
    event.xclient.message_type = probe_.AtomOf("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(probe_.AtomOf("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the server sends the event to the client that created the window,
    // whatever that client has selected.
    XSendEvent(probe_.Connection(), xid_, False, NoEventMask, &event);
    // XSendEvent only queues the request in Xlib's buffer; without the flush the wait could run
    // out with nothing sent.
    XFlush(probe_.Connection());
    EXPECT_TRUE(WaitFor(Kind::Close));
}

// The Exposes of a series reach the toolkit as one area, when the last comes.
TEST_F(X11Backend, AnExposeSeriesArrivesAsTheUnionOfItsAreas) {
    // Mapped anew, the window is exposed as its round shape: a series of
    // rectangles, one for each row of the corners.
    Display* d = probe_.Connection();
    // The probe unmaps and maps the window, so the exposure comes from the server and not from a
    // call to the toolkit.
    XUnmapWindow(d, xid_);
    XMapWindow(d, xid_);
    XFlush(d);
    ASSERT_TRUE(WaitFor(Kind::Exposed));
    EXPECT_EQ(events_.First(Kind::Exposed, window_)->Area, (Rect{0, 0, 250, 125}));
    int exposes = 0;
    for (const Event& e : events_.Events) exposes += e.What == Kind::Exposed;
    // One event, although the server sends several: a toolkit event for each rectangle would fail
    // here even if the first had the right area.
    EXPECT_EQ(exposes, 1);
}

// Any client may send the window events; those no one but a pretender sends
// are dropped as they are read, and a close request sent after them arrives
// alone.
TEST_F(X11Backend, SyntheticEventsTheProgramDoesNotExpectAreDropped) {
    Display* d = probe_.Connection();
    // Takes the event by value, since it fills in the window. A mask sends the event to the
    // clients that selected that kind; an empty one sends it to the window's creator.
    const auto send = [&](XEvent event, long mask) {
        event.xany.window = xid_;
        XSendEvent(d, xid_, False, mask, &event);
    };
    XEvent key{};
    key.xkey.type = KeyPress;
    // Key events carry a keycode, not a symbol, so the code for Return is looked up in the
    // server's own keyboard map.
    key.xkey.keycode = XKeysymToKeycode(d, XK_Return);
    key.xkey.same_screen = True;
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.button = Button1;
    press.xbutton.x = 20;
    press.xbutton.y = 20;
    press.xbutton.same_screen = True;
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x = 30;
    motion.xmotion.y = 30;
    motion.xmotion.same_screen = True;
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.width = 10;
    expose.xexpose.height = 10;
    XEvent focus{};
    focus.xfocus.type = FocusOut;
    // Mode and detail are those of an ordinary loss of focus, so nothing but its being sent by a
    // client sets this event apart.
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    XEvent property{};
    property.xproperty.type = PropertyNotify;
    property.xproperty.atom = probe_.AtomOf("WM_NAME");
    XEvent wrongFormat{};
    wrongFormat.xclient.type = ClientMessage;
    wrongFormat.xclient.message_type = probe_.AtomOf("WM_PROTOCOLS");
    // The same message as the close request below but for the format, 8 where the protocol has 32,
    // so the format alone must be reason enough to drop it.
    wrongFormat.xclient.format = 8;
    wrongFormat.xclient.data.l[0] = static_cast<long>(probe_.AtomOf("WM_DELETE_WINDOW"));
    // 700 events in all, seven kinds in turn.
    for (int round = 0; round < 100; ++round) {
        send(key, KeyPressMask);
        send(press, ButtonPressMask);
        send(motion, PointerMotionMask);
        send(expose, ExposureMask);
        send(focus, FocusChangeMask);
        send(property, NoEventMask);
        send(wrongFormat, NoEventMask);
    }
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.message_type = probe_.AtomOf("WM_PROTOCOLS");
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(probe_.AtomOf("WM_DELETE_WINDOW"));
    // Sent last on the same connection, so it arrives behind the others: when Close is reported,
    // they have already been read.
    send(close, NoEventMask);
    XFlush(d);
    ASSERT_TRUE(WaitFor(Kind::Close));
    // The message may read the first event, because the wait above has made sure that there is
    // one.
    ASSERT_EQ(events_.Events.size(), 1u) << "the first of them: kind " << static_cast<int>(events_.Events[0].What);
}

}  // namespace
}  // namespace x11test
