// The X11 backend under a kiosk manager, played by the test: it maps every
// window at 0,0 as large as the screen and keeps it so, as cage does. Where
// the X window is larger than the shape's box, what lies beyond the box must
// be transparent, or a compositor that ignores X shapes shows it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window_shape.h"
#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace x11test {
namespace {

using toolkit::Bitmap;
using toolkit::WindowKind;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

class KioskManager {
public:
    KioskManager() {
        XSelectInput(probe_.Connection(), Root(), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(probe_.Connection(), False);
    }

    // Maps what asks to be mapped, screen-sized; answers every configure
    // request with the size it keeps, as ICCCM managers do.
    void Serve() {
        Display* d = probe_.Connection();
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapRequest) {
                XMoveResizeWindow(d, event.xmaprequest.window, 0, 0, kScreenWidth, kScreenHeight);
                XMapWindow(d, event.xmaprequest.window);
            }
            if (event.type == ConfigureRequest) {
                XEvent reply{};
                reply.xconfigure.type = ConfigureNotify;
                reply.xconfigure.event = reply.xconfigure.window = event.xconfigurerequest.window;
                reply.xconfigure.width = kScreenWidth;
                reply.xconfigure.height = kScreenHeight;
                XSendEvent(d, event.xconfigurerequest.window, False, StructureNotifyMask, &reply);
            }
        }
        XSync(d, False);
    }

private:
    ::Window Root() const { return DefaultRootWindow(probe_.Connection()); }
    Probe probe_;
};

class UnderAKioskManager : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = backend_->CreateWindow({WindowKind::Main, "Vespra", Rect::FromSize(219, 124, 391, 348), 0});
        xid_ = toolkit::x11::NativeWindow(*backend_, window_);
        backend_->SetShape(window_, collapsed_.get());
        backend_->SetVisible(window_, true);
        toolkit::x11::Sync(*backend_);
        manager_.Serve();
        // The toolkit answers every Expose with its framebuffer, as Form does.
        events_.OnEvent = [&](const Event& e) {
            if (e.What == Kind::Exposed)
                backend_->Present(window_, Bitmap(e.Area.Width(), e.Area.Height(), kOpaque), {e.Area.Left, e.Area.Top});
        };
        ASSERT_TRUE(DispatchUntilEvent(*backend_, events_, Kind::Exposed, window_));
    }

    // How many pixels of `area` are opaque, read as a compositor that
    // ignores X shapes reads them: the shape is taken off for the reading.
    int OpaquePixels(Rect area) {
        toolkit::x11::Sync(*backend_);
        Display* d = probe_.Connection();
        const std::vector<Rect> shape = probe_.Shape(xid_, ShapeBounding);
        XShapeCombineMask(d, xid_, ShapeBounding, 0, 0, None, ShapeSet);
        XImage* image = XGetImage(probe_.Connection(), xid_, area.Left, area.Top, static_cast<unsigned>(area.Width()),
                                  static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        int opaque = 0;
        for (int y = 0; y < area.Height(); ++y)
            for (int x = 0; x < area.Width(); ++x)
                if ((XGetPixel(image, x, y) >> 24) != 0) ++opaque;
        XDestroyImage(image);
        std::vector<XRectangle> rects;
        for (const Rect& r : shape)
            rects.push_back({static_cast<short>(r.Left), static_cast<short>(r.Top), static_cast<unsigned short>(r.Width()),
                             static_cast<unsigned short>(r.Height())});
        XShapeCombineRectangles(d, xid_, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                                Unsorted);
        XSync(d, False);
        return opaque;
    }

    testing_support::XvfbServer server_{kScreenWidth, kScreenHeight};
    KioskManager manager_;
    std::unique_ptr<toolkit::Backend> backend_ = toolkit::CreateNativeBackend();
    Probe probe_;
    Recorder events_;
    std::unique_ptr<platform::Region> collapsed_{platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20)};
    std::unique_ptr<platform::Region> expanded_{platform::CreateRoundRectRgn(0, 0, 250, 250, 20, 20)};
    static constexpr toolkit::Pixel kOpaque = 0x00336699;
    Bitmap opaque_{391, 348, kOpaque};
    WindowId window_ = 0;
    ::Window xid_ = None;
};

TEST_F(UnderAKioskManager, BeyondTheShapesBoxTheWindowIsTransparent) {
    toolkit::x11::Sync(*backend_);
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe_.Connection(), xid_, &attributes);
    ASSERT_EQ(attributes.depth, 32);
    ASSERT_EQ((Point{attributes.width, attributes.height}), (Point{kScreenWidth, kScreenHeight}));
    EXPECT_EQ(OpaquePixels({250, 0, kScreenWidth, kScreenHeight}), 0);
    EXPECT_EQ(OpaquePixels({0, 125, 250, kScreenHeight}), 0);
    EXPECT_GT(OpaquePixels({20, 20, 230, 105}), 0) << "the form's picture";
}

// The keypad's picture, shown while the shape was expanded, goes with it.
TEST_F(UnderAKioskManager, ACollapsedShapeLeavesNothingOfTheExpandedPicture) {
    backend_->SetShape(window_, expanded_.get());
    toolkit::x11::Sync(*backend_);
    manager_.Serve();
    backend_->Present(window_, opaque_, {0, 0});
    ASSERT_GT(OpaquePixels({20, 140, 230, 230}), 0) << "the expanded picture";

    backend_->SetShape(window_, collapsed_.get());
    toolkit::x11::Sync(*backend_);
    manager_.Serve();
    ASSERT_TRUE(DispatchUntilEvent(*backend_, events_, Kind::Exposed, window_));
    EXPECT_EQ(OpaquePixels({0, 125, 250, 250}), 0);
}

}  // namespace
}  // namespace x11test
