/*
 * Turns injected input and window calls into queued callbacks that run only inside
 * WaitAndDispatch, so window and pointer state changes at once while the application hears of it
 * at its next wait. Pointer input is aimed by Target, using the capture, stacking order and shapes
 * as they are at the moment of injection. A wait does one of three things, tried in this order:
 * deliver the queue, report ready descriptors, or move the virtual clock to the deadline. Window
 * id 0 stands for none throughout.
 */
#include "toolkit/backends/headless/headless_backend.h"

#include <algorithm>

#include "platform/descriptor_poll.h"
#include "toolkit/graphics/scale.h"

namespace toolkit {

WindowId HeadlessBackend::CreateWindow(const WindowSpec& spec) {
    const WindowId id = nextId_++;
    Window& w = windows_[id];
    w.Spec = spec;
    w.Position = {spec.Bounds.Left, spec.Bounds.Top};
    w.Pixels = Bitmap(spec.Bounds.Width(), spec.Bounds.Height());
    stacking_.push_back(id);
    return id;
}

// The stacking order and the capture must forget the id too, because the pointer code looks those
// ids up with at(), which throws for an erased window. Setting active_ directly, not through
// SetActive, queues no ActiveChanged for a window that is gone.
void HeadlessBackend::DestroyWindow(WindowId window) {
    windows_.erase(window);
    std::erase(stacking_, window);
    if (captured_ == window) captured_ = 0;
    if (under_ == window) under_ = 0;
    if (active_ == window) active_ = 0;
}

// Queues no WindowMoved, since that event is for moves made by someone else.
void HeadlessBackend::MoveWindow(WindowId window, Point topLeft) {
    if (auto it = windows_.find(window); it != windows_.end()) {
        it->second.Position = topLeft;
        ++moves_;
    }
}

void HeadlessBackend::SetVisible(WindowId window, bool visible) {
    auto it = windows_.find(window);
    // A repeated call must not raise the window again or overwrite ShownAt.
    if (it == windows_.end() || it->second.Visible == visible) return;
    it->second.Visible = visible;
    if (visible) it->second.ShownAt = it->second.Position;
    const WindowKind kind = it->second.Spec.Kind;
    // Like a window manager: a newly shown window becomes the active one.
    if (visible && kind != WindowKind::Tooltip) {
        std::erase(stacking_, window);
        stacking_.push_back(window);
        SetActive(window);
    }
    // Hiding the active window leaves none active; the next one in the stack does not take over.
    if (!visible && active_ == window) SetActive(0);
}

void HeadlessBackend::SetIcon(WindowId window, const Bitmap& icon) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.Icon = icon;
}

void HeadlessBackend::SetShape(WindowId window, const platform::Region* shape) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    if (shape != nullptr) it->second.Shape = *shape;
    else it->second.Shape.reset();
}

void HeadlessBackend::Present(WindowId window, const Bitmap& presented, Point at) {
    auto it = windows_.find(window);
    // A present lost this way is not counted in Presents either.
    if (it == windows_.end() || (!keepsHidden_ && !it->second.Visible)) return;
    Bitmap& pixels = it->second.Pixels;
    // Clips to the window. A bitmap 10 wide presented at X = -2 gives r.Left = 0 and r.Right = 8,
    // and the loop then reads its columns 2 to 9.
    const Rect r = Rect::FromSize(at.X, at.Y, presented.Width(), presented.Height())
                       .Intersect({0, 0, pixels.Width(), pixels.Height()});
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) pixels.Set(x, y, presented.At(x - at.X, y - at.Y));
    ++it->second.Presents;
    it->second.LastPresented = r;
}

void HeadlessBackend::SetPointerCapture(WindowId window, bool captured) {
    if (captured) captured_ = window;
    else if (captured_ == window) captured_ = 0;
}

void HeadlessBackend::Activate(WindowId window) {
    if (windows_.contains(window)) SetActive(window);
}

// active_ changes now and the events follow later, so a key injected right after already goes to
// the new window. The old window's deactivation is queued before the new one's activation, and id
// 0 gets no event.
void HeadlessBackend::SetActive(WindowId window) {
    if (window == active_) return;
    const WindowId previous = active_;
    active_ = window;
    if (previous != 0) pending_.push_back([previous](BackendEvents& e) { e.ActiveChanged(previous, false); });
    if (window != 0) pending_.push_back([window](BackendEvents& e) { e.ActiveChanged(window, true); });
}

const HeadlessBackend::Window* HeadlessBackend::Find(WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<WindowId> HeadlessBackend::Windows() const {
    std::vector<WindowId> ids;
    for (const auto& [id, window] : windows_) ids.push_back(id);
    return ids;
}

Bitmap HeadlessBackend::Capture(WindowId window) const {
    const Window* w = Find(window);
    if (w == nullptr) return {};
    Bitmap out = w->Pixels;
    if (w->Shape)
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x)
                if (!w->Shape->Contains({x, y})) out.Set(x, y, 0);
    return out;
}

WindowId HeadlessBackend::Target() const {
    // A capture wins wherever the pointer is, so local coordinates may then be negative or past
    // the window's size.
    if (captured_ != 0) return captured_;
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const Window& w = windows_.at(*it);
        if (!w.Visible || w.Spec.Kind == WindowKind::Tooltip) continue;
        // Only the size is taken from Spec.Bounds, because MoveWindow updates Position alone.
        const Point local{pointer_.X - w.Position.X, pointer_.Y - w.Position.Y};
        const bool inside = local.X >= 0 && local.Y >= 0 && local.X < w.Spec.Bounds.Width() &&
                            local.Y < w.Spec.Bounds.Height() && (!w.Shape || w.Shape->Contains(local));
        if (inside) return *it;
    }
    return 0;
}

// While a window holds the capture, no PointerLeft is queued, but under_ still follows the target.
// With under_ = 1 and no capture, a move onto window 2 queues PointerLeft(1); a move onto bare
// screen does the same and leaves under_ at 0.
void HeadlessBackend::TrackPointerWindow(WindowId target) {
    if (under_ != 0 && under_ != target && captured_ == 0) {
        const WindowId left = under_;
        pending_.push_back([left](BackendEvents& e) { e.PointerLeft(left); });
    }
    under_ = target;
}

void HeadlessBackend::MovePointer(Point screen) {
    pointer_ = screen;
    const WindowId target = Target();
    // Must come before the return below, so that leaving all windows is still reported, and before
    // PointerMoved is queued, so that the old window hears of the leave first.
    TrackPointerWindow(target);
    if (target == 0) return;
    const Point origin = windows_.at(target).Position;
    const Point local{screen.X - origin.X, screen.Y - origin.Y};
    const ShiftState shift = Shift();
    pending_.push_back([target, local, shift](BackendEvents& e) { e.PointerMoved(target, local, shift); });
}

void HeadlessBackend::Press(MouseButton button) {
    const WindowId target = Target();
    // Read before the button is added: the first left press arrives without ssLeft, and moves
    // after it carry the flag.
    const ShiftState shift = Shift();
    buttons_ |= ButtonFlag(button);
    if (target == 0) return;
    // Activation is queued ahead of the press, so the window learns that it is active before it
    // handles the button.
    if (windows_.at(target).Spec.Kind != WindowKind::Tooltip) SetActive(target);
    const Point origin = windows_.at(target).Position;
    const Point local{pointer_.X - origin.X, pointer_.Y - origin.Y};
    pending_.push_back([=](BackendEvents& e) { e.ButtonPressed(target, button, local, shift); });
}

void HeadlessBackend::Release(MouseButton button) {
    const WindowId target = Target();
    // Read before the button is cleared, so releasing the left button still reports ssLeft; the
    // next event no longer does.
    const ShiftState shift = Shift();
    buttons_ &= ~ButtonFlag(button);
    if (target == 0) return;
    const Point origin = windows_.at(target).Position;
    const Point local{pointer_.X - origin.X, pointer_.Y - origin.Y};
    pending_.push_back([=](BackendEvents& e) { e.ButtonReleased(target, button, local, shift); });
}

// Keys follow the active window, not the pointer, and are dropped when none is active. The
// modifiers are the caller's; held mouse buttons are not mixed in.
void HeadlessBackend::PressKey(Key key, ShiftState shift) {
    const WindowId target = active_;
    if (target == 0) return;
    pending_.push_back([=](BackendEvents& e) { e.KeyPressed(target, key, shift); });
}

std::unique_ptr<platform::AccessibilityBridge> HeadlessBackend::CreateAccessibilityBridge(
    platform::AccessibleContent& content) {
    if (!Accessibility) return nullptr;
    return Accessibility(content);
}

void HeadlessBackend::ChangeScale(WindowId window, double scale, Point topLeft) {
    // The old scale has to be read before metrics_ is overwritten below, since each size is
    // converted from it to the new one.
    const Scale from(metrics_.Scale), to(scale);
    for (auto& [id, w] : windows_) {
        const Point at = id == window ? topLeft : w.Position;
        w.Spec.Bounds = Rect::FromSize(at.X, at.Y, to.FromOtherScale(w.Spec.Bounds.Width(), from),
                                       to.FromOtherScale(w.Spec.Bounds.Height(), from));
        w.Position = at;
        // The new bitmap drops what was presented at the old size, so the window has to be painted
        // again.
        w.Pixels = Bitmap(w.Spec.Bounds.Width(), w.Spec.Bounds.Height());
    }
    metrics_.Scale = scale;
    pending_.push_back([=](BackendEvents& e) { e.ScaleChanged(window, scale, topLeft); });
}

void HeadlessBackend::RequestClose(WindowId window) {
    pending_.push_back([window](BackendEvents& e) { e.CloseRequested(window); });
}

void HeadlessBackend::RequestShow() {
    pending_.push_back([](BackendEvents& e) { e.ShowRequested(); });
}

void HeadlessBackend::WaitAndDispatch(std::optional<TimePoint> deadline,
                                      std::span<const platform::WatchedDescriptor> watched, BackendEvents& events) {
    // Kept even when this round only delivers events, because AwaitWatched polls this list between
    // waits.
    watched_.assign(watched.begin(), watched.end());
    if (!pending_.empty()) {
        // Events may queue more events (activation); deliver those in the next round.
        std::deque<Event> batch;
        // Swapping first leaves pending_ free to grow while handlers run. If a handler activates
        // another window, its ActiveChanged events wait for the next call and the loop over batch
        // is undisturbed.
        batch.swap(pending_);
        for (Event& event : batch) event(events);
        return;
    }
    // What is ready counts before the virtual clock moves on.
    const std::vector<unsigned> ready = platform::PollDescriptors(watched_, std::chrono::milliseconds(0));
    bool delivered = false;
    for (std::size_t i = 0; i < ready.size(); ++i)
        if (ready[i] != 0) {
            events.DescriptorReady(watched_[i].Descriptor, ready[i]);
            delivered = true;
        }
    if (delivered) return;
    // The clock jumps straight to the deadline and never back: at 5 ms, a deadline of 20 ms sets
    // it to 20, one of 3 ms leaves it at 5. Without a deadline the call returns at once with the
    // time unchanged.
    if (deadline && *deadline > now_) now_ = *deadline;
}

// Only tells whether something is ready; DescriptorReady is left to the next WaitAndDispatch. The
// virtual clock stands still however long this takes.
bool HeadlessBackend::AwaitWatched(std::chrono::milliseconds limit) {
    const std::vector<unsigned> ready = platform::PollDescriptors(watched_, limit);
    return std::any_of(ready.begin(), ready.end(), [](unsigned r) { return r != 0; });
}

}  // namespace toolkit
