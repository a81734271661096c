// The one boundary between the toolkit and a window system. A backend owns
// native windows, shows framebuffers inside their shapes, reads the clock and
// waits for input, which it pushes into BackendEvents as toolkit values. Every
// decision (hit-testing, capture, clicks, double clicks, tooltips, timers) is
// the toolkit's, so all backends behave alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/region.h"
#include "platform/watched_descriptor.h"
#include "toolkit/box_icon.h"
#include "toolkit/graphics/bitmap.h"

namespace toolkit {

using platform::Point;
using platform::Rect;

// Monotonic time since the backend's own epoch; suspended time does not count.
using TimePoint = std::chrono::microseconds;

using WindowId = std::uint32_t;

enum class WindowKind { Main, Tooltip, Dialog };

enum class MouseButton { Left, Right, Middle };

// The keys the toolkit tells apart. Digits come from the main row and the
// keypad alike; letters are the ones the program's accelerators use.
enum class Key {
    Enter, Escape, Space, Tab, Left, Right,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    H, N, Q,
    Other,
};

// The digit a key types, or -1.
constexpr int DigitOf(Key key) {
    return key >= Key::Digit0 && key <= Key::Digit9 ? static_cast<int>(key) - static_cast<int>(Key::Digit0) : -1;
}

// Buttons held and modifiers down at the time of a pointer event.
enum ShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssCtrl = 1u << 1,
    ssAlt = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using ShiftState = unsigned;

constexpr ShiftState ButtonFlag(MouseButton button) {
    switch (button) {
    case MouseButton::Left: return ssLeft;
    case MouseButton::Right: return ssRight;
    case MouseButton::Middle: return ssMiddle;
    }
    return 0;
}

struct WindowSpec {
    WindowKind Kind = WindowKind::Main;
    std::string Title;
    Rect Bounds;            // screen coordinates
    WindowId Owner = 0;     // dialogs stay above their owner; 0 for none
};

struct SystemMetrics {
    std::chrono::milliseconds DoubleClickTime{500};
    int DoubleClickWidth = 4;   // the press may move this far and still pair up
    int DoubleClickHeight = 4;
    // Device pixels per design pixel: the desktop's scale factor.
    double Scale = 1.0;
};

// What a backend calls. Positions are in the window's own coordinates.
class BackendEvents {
public:
    virtual void PointerMoved(WindowId window, Point position, ShiftState shift) = 0;
    virtual void PointerLeft(WindowId window) = 0;
    virtual void ButtonPressed(WindowId window, MouseButton button, Point position, ShiftState shift) = 0;
    virtual void ButtonReleased(WindowId window, MouseButton button, Point position, ShiftState shift) = 0;
    // `shift` holds the modifiers down (ssShift, ssCtrl, ssAlt).
    virtual void KeyPressed(WindowId window, Key key, ShiftState shift) = 0;
    virtual void ActiveChanged(WindowId window, bool active) = 0;
    virtual void Exposed(WindowId window, Rect area) = 0;
    virtual void CloseRequested(WindowId window) = 0;
    // Someone else moved the window, e.g. the user through the window manager.
    virtual void WindowMoved(WindowId window, Point topLeft) = 0;
    // The window went to a screen of another density, or its density changed:
    // every window now shows `scale` device pixels a design pixel and has been
    // sized anew by the backend; `window` now lies at `topLeft`.
    virtual void ScaleChanged(WindowId window, double scale, Point topLeft) = 0;
    // A later start of the program asked this one to show itself.
    virtual void ShowRequested() = 0;
    // A watched descriptor is ready for `events` (platform::DescriptorEvent).
    virtual void DescriptorReady(int descriptor, unsigned events) = 0;

protected:
    ~BackendEvents() = default;
};

// What the application does while a backend runs a modal loop of the system's
// own (a native message box): fire the timers that are due and repaint.
// Returns the next moment it wants to be called again.
class ModalIdle {
public:
    virtual std::optional<TimePoint> RunDue() = 0;

protected:
    ~ModalIdle() = default;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Windows start hidden.
    virtual WindowId CreateWindow(const WindowSpec& spec) = 0;
    virtual void DestroyWindow(WindowId window) = 0;
    virtual void MoveWindow(WindowId window, Point topLeft) = 0;
    virtual void SetVisible(WindowId window, bool visible) = 0;
    virtual void SetIcon(WindowId window, const Bitmap& icon) = 0;
    // The pixels shown and hit; null means the whole window.
    virtual void SetShape(WindowId window, const platform::Region* shape) = 0;
    // Shows `pixels` with their top-left corner at device pixel `at` of the window.
    virtual void Present(WindowId window, const Bitmap& pixels, Point at) = 0;
    // Whether what is presented to a hidden window shows once it is shown.
    // Where it is lost instead (X11 keeps no pixels of an unmapped window),
    // a window is painted right after it is shown, so that its pixels follow
    // at once rather than when the system asks for them.
    virtual bool KeepsHiddenPixels() const { return true; }
    // While captured, every pointer event goes to `window`, also from outside it.
    virtual void SetPointerCapture(WindowId window, bool captured) = 0;
    // A handler took the pointer on a press: a drag of the window may follow,
    // which a window manager that moves windows itself must be handed before
    // the pointer moves. Where the program's own moves carry a drag there is
    // nothing to do.
    virtual void DragMayStart(WindowId) {}
    virtual void Activate(WindowId window) = 0;

    virtual TimePoint Now() = 0;
    // Waits until at least one event was delivered, `deadline` has come or
    // one of `watched` is ready, delivering whatever is pending. No deadline
    // means wait for input or a watched descriptor.
    virtual void WaitAndDispatch(std::optional<TimePoint> deadline,
                                 std::span<const platform::WatchedDescriptor> watched, BackendEvents& events) = 0;

    virtual SystemMetrics Metrics() = 0;

    // One running instance per user and desktop. True when this process is
    // now the one; false when another is, which has been asked to show itself.
    virtual bool ClaimSoleInstance() { return true; }

    // The system's standard error box, for window systems that have one: shows
    // `text` under `caption` modally over the program's windows and returns when
    // it is closed, calling `idle` meanwhile so timers tick and windows repaint.
    // `icon` picks the system's sign for it.
    // Returns false at once when there is none; the toolkit then draws its own.
    virtual bool ShowSystemErrorBox(const std::string& /*caption*/, const std::string& /*text*/, BoxIcon /*icon*/,
                                    ModalIdle& /*idle*/) {
        return false;
    }

    // The system's accessibility bridge serving `content`, which outlives it;
    // none where the window system has no assistive technology to serve.
    virtual std::unique_ptr<platform::AccessibilityBridge> CreateAccessibilityBridge(
        platform::AccessibleContent& /*content*/) {
        return nullptr;
    }
};

// The native backend of this build: X11 on Linux, Win32 on Windows. Throws
// std::runtime_error with a one-line reason when the display cannot be had.
std::unique_ptr<Backend> CreateNativeBackend();

}  // namespace toolkit
