// A backend without a display: windows are records in memory, time is a
// virtual clock that moves only when the application waits, and a test
// injects pointer and key input at screen coordinates. This is what makes the
// toolkit's and the program's behaviour testable without sleeping.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "toolkit/backend.h"

namespace toolkit {

class HeadlessBackend : public Backend {
public:
    struct Window {
        WindowSpec Spec;
        Point Position;
        bool Visible = false;
        Point ShownAt;  // where it was when last shown
        std::optional<platform::Region> Shape;
        Bitmap Pixels;  // what was presented
        Bitmap Icon;
        int Presents = 0;
        Rect LastPresented;
    };

    explicit HeadlessBackend(SystemMetrics metrics = {}) : metrics_(metrics) {}

    // Test input, delivered when the application next waits.
    void MovePointer(Point screen);
    void Press(MouseButton button);
    void Release(MouseButton button);
    void PressKey(Key key, ShiftState shift = 0);
    // The window manager's close button.
    void RequestClose(WindowId window);
    // A later start of the program asking this one to show itself.
    void RequestShow();
    // Time that passes without the application running: a stopped process.
    void Stall(std::chrono::milliseconds duration) { now_ += duration; }
    void SetMetrics(SystemMetrics metrics) { metrics_ = metrics; }
    // From now on what is presented to a hidden window is lost, as on X11.
    void LoseHiddenPixels() { keepsHidden_ = false; }
    // The window went to a screen of another density, as a per-monitor DPI
    // system reports it: every window is sized anew, `window` put at `topLeft`.
    void ChangeScale(WindowId window, double scale, Point topLeft);
    // Descriptors are real: waits until one the application watched in its
    // last wait is ready or `limit` of real time has passed, for answers from
    // another process. True when one is ready.
    bool AwaitWatched(std::chrono::milliseconds limit);

    bool HasPendingInput() const { return !pending_.empty(); }
    Point Pointer() const { return pointer_; }
    const Window* Find(WindowId window) const;
    std::vector<WindowId> Windows() const;
    WindowId ActiveWindow() const { return active_; }
    // The window's pixels as presented, outside its shape left black.
    Bitmap Capture(WindowId window) const;
    int Moves() const { return moves_; }
    // How often the toolkit said that a drag of a window may start.
    int DragStarts() const { return dragStarts_; }

    WindowId CreateWindow(const WindowSpec& spec) override;
    void DestroyWindow(WindowId window) override;
    void MoveWindow(WindowId window, Point topLeft) override;
    void SetVisible(WindowId window, bool visible) override;
    void SetIcon(WindowId window, const Bitmap& icon) override;
    void SetShape(WindowId window, const platform::Region* shape) override;
    void Present(WindowId window, const Bitmap& presented, Point at) override;
    bool KeepsHiddenPixels() const override { return keepsHidden_; }
    void SetPointerCapture(WindowId window, bool captured) override;
    void DragMayStart(WindowId) override { ++dragStarts_; }
    void Activate(WindowId window) override;
    TimePoint Now() override { return now_; }
    void WaitAndDispatch(std::optional<TimePoint> deadline, std::span<const platform::WatchedDescriptor> watched,
                         BackendEvents& events) override;
    SystemMetrics Metrics() override { return metrics_; }
    std::unique_ptr<platform::AccessibilityBridge> CreateAccessibilityBridge(
        platform::AccessibleContent& content) override;

    // The bridge an application made on this backend gets, if any: a test's
    // stand-in for a screen reader.
    std::function<std::unique_ptr<platform::AccessibilityBridge>(platform::AccessibleContent&)> Accessibility;

private:
    using Event = std::function<void(BackendEvents&)>;

    // The window the pointer is in now: the capturing one, else the topmost
    // visible window whose shape holds the pointer. Tooltips take no input.
    WindowId Target() const;
    void TrackPointerWindow(WindowId target);
    void SetActive(WindowId window);
    ShiftState Shift() const { return buttons_; }

    std::map<WindowId, Window> windows_;
    std::vector<WindowId> stacking_;  // bottom first
    std::deque<Event> pending_;
    std::vector<platform::WatchedDescriptor> watched_;  // as of the last wait
    WindowId nextId_ = 1;
    WindowId captured_ = 0;
    WindowId under_ = 0;
    WindowId active_ = 0;
    Point pointer_{-1, -1};
    ShiftState buttons_ = 0;
    TimePoint now_{0};
    SystemMetrics metrics_;
    bool keepsHidden_ = true;
    int moves_ = 0;
    int dragStarts_ = 0;
};

}  // namespace toolkit
