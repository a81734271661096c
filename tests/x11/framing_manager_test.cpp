// The X11 backend under a window manager that frames its windows, played by
// the test itself one step at a time, so the moments a real manager leaves to
// chance (openbox making a frame at 0,0 and putting it in place a little
// later) are fixed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/window_shape.h"
#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace x11test {
namespace {

using toolkit::WindowKind;

constexpr int kLeft = 219;
constexpr int kTop = 124;

// Claims the root's substructure and offers _NET_WM_MOVERESIZE. It frames a
// window that asks to be mapped at 0,0, configuring it once more inside the
// frame, and puts the frame in place only when the test says so, or, when
// told a place beforehand, before it shows the frame, as openbox does. A
// framed window's move request moves the frame; other requests are carried
// out as asked.
class FramingManager {
public:
    FramingManager() {
        Display* d = probe_.Connection();
        XSelectInput(d, Root(), SubstructureRedirectMask | SubstructureNotifyMask);
        const Atom supported = moveResize_;
        XChangeProperty(d, Root(), probe_.AtomOf("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&supported), 1);
        XSync(d, False);
    }

    // Handles every request that has reached the server.
    void Serve() {
        Display* d = probe_.Connection();
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == ConfigureRequest) Configure(event.xconfigurerequest);
            if (event.type == MapRequest) Frame(event.xmaprequest.window);
            if (event.type == ClientMessage && event.xclient.message_type == moveResize_) askedToMove_ = true;
        }
        XSync(d, False);
    }

    // Moves the frame and, when `report`, tells the client where it is now, as ICCCM managers do.
    void PlaceFrame(Point at, bool report) {
        Display* d = probe_.Connection();
        XMoveWindow(d, frame_, at.X, at.Y);
        if (report) {
            XEvent event{};
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.event = event.xconfigure.window = client_;
            event.xconfigure.x = at.X;
            event.xconfigure.y = at.Y;
            event.xconfigure.width = width_;
            event.xconfigure.height = height_;
            XSendEvent(d, client_, False, StructureNotifyMask, &event);
        }
        XSync(d, False);
    }

    bool AskedToMove() const { return askedToMove_; }

    // Where the next window framed is put before its frame shows; only a
    // place other than the asked one is reported, as openbox does.
    void PlaceAtMap(Point at) { placeAtMap_ = at; }

private:
    ::Window Root() const { return DefaultRootWindow(probe_.Connection()); }

    void Configure(const XConfigureRequestEvent& r) {
        if (r.window == client_ && frame_ != None) {
            if ((r.value_mask & (CWX | CWY)) != 0) PlaceFrame({r.x, r.y}, /*report=*/true);
            return;
        }
        XWindowChanges changes{};
        changes.x = r.x;
        changes.y = r.y;
        changes.width = r.width;
        changes.height = r.height;
        changes.border_width = r.border_width;
        changes.sibling = r.above;
        changes.stack_mode = r.detail;
        XConfigureWindow(probe_.Connection(), r.window, static_cast<unsigned>(r.value_mask), &changes);
    }

    void Frame(::Window client) {
        Display* d = probe_.Connection();
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, client, &attributes);
        client_ = client;
        const Point asked{attributes.x, attributes.y};
        width_ = attributes.width;
        height_ = attributes.height;
        frame_ = XCreateSimpleWindow(d, Root(), 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                     0, 0, 0);
        XSelectInput(d, frame_, SubstructureRedirectMask);
        XReparentWindow(d, client, frame_, 0, 0);
        XMoveResizeWindow(d, client, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        XMapWindow(d, client);
        if (placeAtMap_) PlaceFrame(*placeAtMap_, /*report=*/*placeAtMap_ != asked);
        XMapWindow(d, frame_);
    }

    Probe probe_;
    Atom moveResize_ = probe_.AtomOf("_NET_WM_MOVERESIZE");
    ::Window client_ = None;
    ::Window frame_ = None;
    int width_ = 0;
    int height_ = 0;
    bool askedToMove_ = false;
    std::optional<Point> placeAtMap_;
};

class UnderAFramingManager : public ::testing::Test {
protected:
    // The resize to the shape is carried out before the map, so its
    // ConfigureNotify comes from right under the root; the backend reads it
    // only once the window is in a frame still at 0,0.
    void SetUp() override {
        window_ = backend_->CreateWindow({WindowKind::Main, "Vespra", Rect::FromSize(kLeft, kTop, 391, 348), 0});
        xid_ = toolkit::x11::NativeWindow(*backend_, window_);
        backend_->SetShape(window_, shape_.get());
        backend_->SetVisible(window_, true);
        toolkit::x11::Sync(*backend_);
        manager_.Serve();
        ASSERT_TRUE(WaitFor(Kind::Exposed));
    }

    bool WaitFor(Kind what) { return DispatchUntilEvent(*backend_, events_, what, window_); }

    // Presses on the window at `topLeft`, moves the pointer by 20,10 with
    // the program following it, and lets the manager read what it was sent.
    void DragFrom(Point topLeft) {
        bool dragging = false;
        const Point anchor{100, 50};
        events_.OnEvent = [&, topLeft](const Event& e) mutable {
            if (e.What == Kind::Pressed) dragging = true;
            if (e.What == Kind::Moved && dragging) {
                topLeft = {topLeft.X + e.Position.X - anchor.X, topLeft.Y + e.Position.Y - anchor.Y};
                backend_->MoveWindow(window_, topLeft);
            }
        };
        probe_.MovePointer(topLeft.X + anchor.X, topLeft.Y + anchor.Y);
        ASSERT_TRUE(WaitFor(Kind::Moved));
        probe_.Button(Button1, true);
        ASSERT_TRUE(WaitFor(Kind::Pressed));
        events_.Events.clear();
        probe_.MovePointer(topLeft.X + anchor.X + 20, topLeft.Y + anchor.Y + 10);
        ASSERT_TRUE(WaitFor(Kind::Moved));
        toolkit::x11::Sync(*backend_);
        manager_.Serve();
        events_.OnEvent = nullptr;
    }

    testing_support::XvfbServer server_{1024, 768};
    FramingManager manager_;
    std::unique_ptr<toolkit::Backend> backend_ = toolkit::CreateNativeBackend();
    Probe probe_;
    Recorder events_;
    std::unique_ptr<platform::Region> shape_{platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20)};
    WindowId window_ = 0;
    ::Window xid_ = None;
};

// Read as the manager's placement, the frame's first place had the window
// reported at 0,0 and its drags handed to the manager, whose move resists at
// the screen's edges.
TEST_F(UnderAFramingManager, AFrameNotYetInPlaceIsNoPlacementOfTheManagers) {
    manager_.PlaceFrame({kLeft, kTop}, /*report=*/false);
    EXPECT_EQ(events_.First(Kind::WindowMoved, window_), nullptr) << "the window stayed where it asked to be";

    DragFrom({kLeft, kTop});
    EXPECT_FALSE(manager_.AskedToMove()) << "the drag was handed to the manager";
    EXPECT_EQ(probe_.Origin(xid_), (Point{kLeft + 20, kTop + 10})) << "the program moves the window itself";
    probe_.Button(Button1, false);
}

// The server's own ConfigureNotify in a frame speaks of the frame; where the
// frame went the manager says.
TEST_F(UnderAFramingManager, AMoveOfTheFrameIsFollowedFromTheManagersReport) {
    manager_.PlaceFrame({kLeft, kTop}, /*report=*/false);
    manager_.PlaceFrame({300, 200}, /*report=*/true);
    ASSERT_TRUE(WaitFor(Kind::WindowMoved));
    EXPECT_EQ(events_.First(Kind::WindowMoved, window_)->Position, (Point{300, 200}));
    probe_.MovePointer(350, 230);
    ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return events_.Has(Kind::Moved, window_, {50, 30}); }));
}

struct FirstPlace {
    const char* Name;
    Point PlacedAt;                        // where the manager puts the frame before showing it
    std::optional<Point> MovedByAnotherTo;  // a move another client asks for before any drag
    bool HandedOver;                       // whether drags then go to the manager
};

void PrintTo(const FirstPlace& c, std::ostream* os) { *os << c.Name; }

class AfterTheFirstPlace : public UnderAFramingManager, public ::testing::WithParamInterface<FirstPlace> {
protected:
    void SetUp() override {
        manager_.PlaceAtMap(GetParam().PlacedAt);
        UnderAFramingManager::SetUp();
    }
};

// Only the place the manager gives at the first map tells whether it keeps
// windows where it wants them; a later move by someone else says nothing of
// it, and handing drags to openbox would make them resist at the screen's
// edges.
TEST_P(AfterTheFirstPlace, OnlyAPlaceElsewhereAtTheMapHandsDragsToTheManager) {
    const FirstPlace& c = GetParam();
    Point start = c.PlacedAt;
    if (c.MovedByAnotherTo) {
        start = *c.MovedByAnotherTo;
        manager_.PlaceFrame(start, /*report=*/true);
    }
    if (start != Point{kLeft, kTop}) {
        ASSERT_TRUE(DispatchUntil(*backend_, events_, [&] { return events_.Has(Kind::WindowMoved, window_, start); }));
    }

    DragFrom(start);
    EXPECT_EQ(manager_.AskedToMove(), c.HandedOver);
    if (!c.HandedOver) {
        EXPECT_EQ(probe_.Origin(xid_), (Point{start.X + 20, start.Y + 10})) << "the program moves the window itself";
    }
    probe_.Button(Button1, false);
}

INSTANTIATE_TEST_SUITE_P(, AfterTheFirstPlace,
                         ::testing::Values(FirstPlace{"HonouredThenMovedByAnother", {kLeft, kTop}, Point{300, 200}, false},
                                           FirstPlace{"PlacedElsewhere", {300, 200}, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace x11test
