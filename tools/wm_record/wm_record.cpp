// Records what a window manager does with Vespra's main window, as the
// input lines the backend's window-manager rules see, their decisions, and
// where the window really was on the screen at each step ("screen" lines,
// read over a connection of the tool's own). Run it on a display where the
// manager runs (record.sh starts both); the output is one file for
// tests/x11/managers. It plays the program's part itself: the window follows
// a left-button drag of +100,+50 from the point 100,50, is hidden and shown
// again, and the pointer comes back to it. A display named on the command line gets the pointer instead: the
// X server a nested compositor (weston's X11 backend) takes its input from.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/window_shape.h"
#include "toolkit/backend.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace {

using namespace std::chrono_literals;
using toolkit::Point;

class Program final : public toolkit::BackendEvents {
public:
    explicit Program(toolkit::Backend& backend) : backend_(backend) {}

    toolkit::WindowId Window = 0;
    Point Place{219, 124};  // where the program believes its window is
    bool Dragging = false;
    Point Anchor;

    void PointerMoved(toolkit::WindowId, Point p, toolkit::ShiftState) override {
        if (!Dragging) return;
        Place = {Place.X + p.X - Anchor.X, Place.Y + p.Y - Anchor.Y};
        backend_.MoveWindow(Window, Place);
    }
    void PointerLeft(toolkit::WindowId) override {}
    // The body's press, as the program's: it may start a drag of the window.
    void ButtonPressed(toolkit::WindowId, toolkit::MouseButton, Point p, toolkit::ShiftState) override {
        Dragging = true;
        Anchor = p;
        backend_.DragMayStart(Window);
    }
    void ButtonReleased(toolkit::WindowId, toolkit::MouseButton, Point, toolkit::ShiftState) override { Dragging = false; }
    void KeyPressed(toolkit::WindowId, toolkit::Key, toolkit::ShiftState) override {}
    void ActiveChanged(toolkit::WindowId, bool) override {}
    void Exposed(toolkit::WindowId, toolkit::Rect) override {}
    void CloseRequested(toolkit::WindowId) override {}
    void WindowMoved(toolkit::WindowId, Point p) override { Place = p; }
    void ScaleChanged(toolkit::WindowId, double, Point) override {}
    void ShowRequested() override {}
    void DescriptorReady(int, unsigned) override {}

private:
    toolkit::Backend& backend_;
};

class Recorder {
public:
    explicit Recorder(const char* pointerDisplay)
        : display_(XOpenDisplay(nullptr)), pointer_(pointerDisplay != nullptr ? XOpenDisplay(pointerDisplay) : display_) {
        if (display_ == nullptr || pointer_ == nullptr) throw std::runtime_error("cannot open the X display");
        toolkit::x11::TraceWindowManager(*backend_, &std::cout);
        window_ = backend_->CreateWindow({toolkit::WindowKind::Main, "Vespra", toolkit::Rect::FromSize(219, 124, 391, 348), 0});
        program_.Window = window_;
        std::unique_ptr<platform::Region> shape(platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20));
        backend_->SetShape(window_, shape.get());
    }
    ~Recorder() {
        backend_.reset();
        if (pointer_ != display_) XCloseDisplay(pointer_);
        XCloseDisplay(display_);
    }

    void Run() {
        backend_->SetVisible(window_, true);
        Settle(1500ms);
        // A nested compositor takes the pointer once it enters its window.
        if (pointer_ != display_) {
            Pointer({DisplayWidth(pointer_, DefaultScreen(pointer_)) - 1, DisplayHeight(pointer_, DefaultScreen(pointer_)) - 1});
            Pointer({0, 0});
        }
        // As a user would, the drag starts where the window shows.
        const Point start = Screen();
        Pointer({start.X + 100, start.Y + 50});
        Button(true);
        for (int step = 1; step <= 5; ++step) Pointer({start.X + 100 + 20 * step, start.Y + 50 + 10 * step});
        Button(false);
        Settle(800ms);
        Screen();
        backend_->SetVisible(window_, false);
        Settle(800ms);
        backend_->SetVisible(window_, true);
        Settle(1500ms);
        // The pointer comes back to the window, as the user's would.
        const Point shown = Screen();
        Pointer({shown.X + 30, shown.Y + 30});
        Screen();
    }

private:
    void Settle(std::chrono::milliseconds span) {
        const auto until = backend_->Now() + std::chrono::duration_cast<toolkit::TimePoint>(span);
        while (backend_->Now() < until) backend_->WaitAndDispatch(until, {}, program_);
    }
    void Pointer(Point at) {
        XTestFakeMotionEvent(pointer_, DefaultScreen(pointer_), at.X, at.Y, CurrentTime);
        XSync(pointer_, False);
        Settle(250ms);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(pointer_, Button1, down ? True : False, CurrentTime);
        XSync(pointer_, False);
        Settle(250ms);
    }
    // Where the window's first pixel is on the screen, as the server says now.
    Point Screen() {
        toolkit::x11::Sync(*backend_);
        const ::Window xid = toolkit::x11::NativeWindow(*backend_, window_);
        int x = 0;
        int y = 0;
        ::Window child = None;
        XTranslateCoordinates(display_, xid, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        std::cout << "screen " << window_ << ' ' << x << ' ' << y << " believed " << program_.Place.X << ' '
                  << program_.Place.Y << std::endl;
        return {x, y};
    }

    Display* display_;
    Display* pointer_;
    std::unique_ptr<toolkit::Backend> backend_ = toolkit::CreateNativeBackend();
    Program program_{*backend_};
    toolkit::WindowId window_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        Recorder recorder(argc > 1 ? argv[1] : nullptr);
        recorder.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wm_record: %s\n", e.what());
        return 1;
    }
    return 0;
}
