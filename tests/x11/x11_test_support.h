// What the X11 backend tests share: a recorder of everything the backend
// reports, a loop that dispatches until a condition holds, and a probe, a
// connection of the test's own that reads the server's state and drives the
// pointer and keyboard through XTest.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/backend.h"

// Readable failures for the geometry types.
namespace platform {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the namespace
// of the types they print.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
// The brackets mark a half-open area: [0, 0, 640, 480) is 640 wide, and column 640 lies outside.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "[" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
}  // namespace platform

namespace x11test {

using toolkit::Key;
using toolkit::MouseButton;
using toolkit::Point;
using toolkit::Rect;
using toolkit::ShiftState;
using toolkit::WindowId;

enum class Kind { Moved, Left, Pressed, Released, KeyPressed, Active, Exposed, Close, WindowMoved, ShowRequested };

// One flat record serves all kinds, and a field its kind does not carry keeps the default: Button
// reads Left in a Moved event too, so check What first. The designated initializers in Recorder
// must follow the order of these fields.
struct Event {
    Kind What;
    WindowId Window = 0;
    Point Position{};
    MouseButton Button = MouseButton::Left;
    ShiftState Shift = 0;
    Key Pressed = Key::Other;
    bool Active = false;
    Rect Area{};
};

class Recorder final : public toolkit::BackendEvents {
public:
    std::vector<Event> Events;
    // Called after each event is recorded, as a program's handler would be.
    std::function<void(const Event&)> OnEvent;

    void PointerMoved(WindowId w, Point p, ShiftState s) override {
        Add({.What = Kind::Moved, .Window = w, .Position = p, .Shift = s});
    }
    void PointerLeft(WindowId w) override { Add({.What = Kind::Left, .Window = w}); }
    void ButtonPressed(WindowId w, MouseButton b, Point p, ShiftState s) override {
        Add({.What = Kind::Pressed, .Window = w, .Position = p, .Button = b, .Shift = s});
    }
    void ButtonReleased(WindowId w, MouseButton b, Point p, ShiftState s) override {
        Add({.What = Kind::Released, .Window = w, .Position = p, .Button = b, .Shift = s});
    }
    void KeyPressed(WindowId w, Key k, ShiftState shift) override {
        Add({.What = Kind::KeyPressed, .Window = w, .Shift = shift, .Pressed = k});
    }
    void ActiveChanged(WindowId w, bool a) override { Add({.What = Kind::Active, .Window = w, .Active = a}); }
    void Exposed(WindowId w, Rect r) override { Add({.What = Kind::Exposed, .Window = w, .Area = r}); }
    void CloseRequested(WindowId w) override { Add({.What = Kind::Close, .Window = w}); }
    void WindowMoved(WindowId w, Point p) override { Add({.What = Kind::WindowMoved, .Window = w, .Position = p}); }
    // The X11 backend takes its scale once, at the start.
    void ScaleChanged(WindowId, double, Point) override {}
    void ShowRequested() override { Add({.What = Kind::ShowRequested}); }
    void DescriptorReady(int, unsigned) override {}  // these tests watch none

    // The first recorded event of `what` for `window`, or null.
    const Event* First(Kind what, WindowId window) const {
        // The pointer leads into Events, and recording another event may move the storage, so use
        // it before dispatching again.
        for (const Event& e : Events)
            if (e.What == what && e.Window == window) return &e;
        return nullptr;
    }

    // Whether an event of `what` for `window` came at `position`.
    bool Has(Kind what, WindowId window, Point position) const {
        for (const Event& e : Events)
            if (e.What == what && e.Window == window && e.Position == position) return true;
        return false;
    }

private:
    void Add(Event e) {
        Events.push_back(e);
        // The event is already in Events here, so a handler may search for it. It gets the local
        // copy, which stays valid if the handler dispatches and Events grows.
        if (OnEvent) OnEvent(e);
    }
};

// Dispatches until `done` holds; false if it still does not after `limit`.
inline bool DispatchUntil(toolkit::Backend& backend, Recorder& recorder, const std::function<bool()>& done,
                          std::chrono::seconds limit = std::chrono::seconds(10)) {
    // One fixed end for all rounds, so a steady stream of events cannot stretch the limit.
    const toolkit::TimePoint end = backend.Now() + limit;
    // The condition comes before the clock: one that already holds returns true without
    // dispatching, and one met by the last round still counts.
    while (!done()) {
        if (backend.Now() >= end) return false;
        backend.WaitAndDispatch(end, {}, recorder);
    }
    return true;
}

// Events recorded before the call count as well; to wait for a second one of the same kind, clear
// Events first.
inline bool DispatchUntilEvent(toolkit::Backend& backend, Recorder& recorder, Kind what, WindowId window) {
    return DispatchUntil(backend, recorder, [&] { return recorder.First(what, window) != nullptr; });
}

class Probe {
public:
    Probe() : display_(XOpenDisplay(nullptr)) {
        // A constructor that throws leaves no object to destroy, so XCloseDisplay never gets null.
        if (display_ == nullptr) throw std::runtime_error("the test cannot open the X display");
    }
    ~Probe() { XCloseDisplay(display_); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    Display* Connection() const { return display_; }
    Atom AtomOf(const char* name) const { return XInternAtom(display_, name, False); }

    struct Property {
        // None, with Format 0, is what a window without the property gives.
        Atom Type = None;
        int Format = 0;
        std::string Bytes;         // format 8
        std::vector<long> Longs;   // format 32
    };

    Property Read(::Window window, const char* name) const {
        Property p;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 1 << 20 reads up to 4 MiB. AnyPropertyType takes the
        // property whatever its type and reports that in Type.
        if (XGetWindowProperty(display_, window, AtomOf(name), 0, 1 << 20, False, AnyPropertyType, &p.Type, &p.Format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            if (p.Format == 8) p.Bytes.assign(reinterpret_cast<const char*>(data), count);
            // Xlib delivers format 32 items as longs, 8 bytes each on 64-bit Linux, and count is
            // in items, not bytes.
            if (p.Format == 32) p.Longs.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
        }
        if (data != nullptr) XFree(data);
        return p;
    }

    Point Origin(::Window window) const {
        int x = 0;
        int y = 0;
        ::Window child = None;
        // The window's own corner (0, 0) in root coordinates, so a window manager's frame around
        // it is not included.
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::vector<Rect> Shape(::Window window, int kind) const {
        int count = 0;
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
        std::vector<Rect> result;
        for (int i = 0; i < count; ++i) result.push_back(Rect::FromSize(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
        if (rects != nullptr) XFree(rects);
        return result;
    }

    void MovePointer(int x, int y) const {
        // Screen -1 is the one the pointer is on. These requests have no reply, so without the
        // flush they could sit in Xlib's buffer while the test waits in the backend for their
        // effect.
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void Button(unsigned button, bool down) const {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XFlush(display_);
    }
    void KeyEvent(KeySym symbol, bool down) const {
        // The server takes keycodes, not symbols. On common layouts XK_a and XK_A name the same
        // key, so a shifted letter needs its own event for the Shift key, sent first.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
        XFlush(display_);
    }

private:
    Display* display_;
};

}  // namespace x11test
