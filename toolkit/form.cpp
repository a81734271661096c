/*
 * Runs a native window for the windowless controls on it. Pointer events are matched to a control,
 * or to the one holding the capture, and end in its handlers through Application::Dispatch.
 * Changes to place and content are only noted, in moveDue_ and dirty_, until PaintPending moves
 * the window and paints the noted area band by band. Controls and the form's place and size are in
 * layout units, while dirty_, paintedExtent_ and the framebuffer are in device pixels, so Scale
 * stands between the two.
 */
#include "toolkit/form.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/control.h"

namespace toolkit {

namespace {

// The task bar shows the application's title for the main window; a box or a
// tip is titled by its own caption.
WindowSpec SpecOf(const Application& application, const std::string& caption, Rect deviceBounds, WindowKind kind,
                  const Form* owner) {
    return {kind, kind == WindowKind::Main ? application.Title : caption, deviceBounds,
            owner != nullptr ? owner->Id() : 0};
}

}  // namespace

Form::Form(Application& application, std::string caption, Rect bounds, TColor color, WindowKind kind,
           const Form* owner)
    : application_(application), caption_(std::move(caption)), color_(color), kind_(kind),
      id_(application.Backend(Badge<Form>{}).CreateWindow(
          SpecOf(application, caption_, application.Scaling().ToDevice(bounds), kind, owner))),
      left_(bounds.Left), top_(bounds.Top), width_(bounds.Width()), height_(bounds.Height()) {
    paintedExtent_ = ShownExtent();
    application_.RegisterForm(Badge<Form>{}, *this);
    Invalidate({0, 0, bounds.Width(), bounds.Height()});
}

// Controls that are members of a derived form are destroyed before this runs, so their Unregister
// calls still find the form and its window.
Form::~Form() {
    application_.UnregisterForm(Badge<Form>{}, *this);
    Backend().DestroyWindow(id_);
}

// Only noted here, so that setting left and top in turn costs one move of the window.
void Form::SetLeft(int left) {
    if (left == left_) return;
    left_ = left;
    moveDue_ = true;
}

void Form::SetTop(int top) {
    if (top == top_) return;
    top_ = top;
    moveDue_ = true;
}

void Form::MovePending() {
    if (!std::exchange(moveDue_, false)) return;
    Backend().MoveWindow(id_, application_.Scaling().ToDevice(Point{left_, top_}));
}

// Takes over a place the window already has; a move still due is dropped, or it would pull the
// window away again.
void Form::Moved(Point topLeft) {
    left_ = topLeft.X;
    top_ = topLeft.Y;
    moveDue_ = false;
}

void Form::Show() {
    if (visible_) return;
    // Set before painting, because PaintPending does nothing for a form that is not visible.
    visible_ = true;
    // Shown where it was moved to meanwhile.
    MovePending();
    // Painted before the show where the backend keeps the pixels, so that the
    // window shows complete; else just after it, not at its first expose.
    const bool kept = Backend().KeepsHiddenPixels();
    if (kept) PaintPending();
    Backend().SetVisible(id_, true);
    if (!kept) PaintPending();
}

void Form::Hide() {
    if (!visible_) return;
    // Capture and hot state go while the form still counts as visible. No OnMouseUp is sent here,
    // unlike in CancelPointer.
    ReleaseCapture();
    SetHot(nullptr, {});
    visible_ = false;
    Backend().SetVisible(id_, false);
}

void Form::Close() {
    Hide();
    application_.FormClosed(Badge<Form>{}, *this);
}

void Form::SetIcon(const Bitmap& icon) { Backend().SetIcon(id_, icon); }

void Form::Activate() { Backend().Activate(id_); }

toolkit::Backend& Form::Backend() const { return application_.Backend(Badge<Form>{}); }

// Takes ownership of the region; null makes the window its full rectangle again.
void Form::AdoptRegion(std::unique_ptr<platform::Region> region, bool redraw) {
    shape_ = std::move(region);
    ApplyShape();
    if (redraw) Invalidate({0, 0, ClientWidth(), ClientHeight()});
}

void Form::ApplyShape() {
    const Scale& scale = application_.Scaling();
    // The scaled copy exists only where scaling changes something; otherwise shape_ itself serves,
    // and ShownExtent makes the same choice.
    if (shape_ && !scale.Identity()) deviceShape_ = scale.ToDevice(*shape_);
    else deviceShape_.reset();
    Backend().SetShape(id_, deviceShape_ ? &*deviceShape_ : shape_.get());
    // What the shape now shows is painted anew, also where no redraw was asked.
    const Rect extent = ShownExtent();
    // Replacing dirty_ loses nothing: the new extent holds all that PaintPending could paint.
    if (extent != paintedExtent_) dirty_ = extent;
    paintedExtent_ = extent;
}

void Form::ScaleChanged() {
    ApplyShape();
    Invalidate({0, 0, ClientWidth(), ClientHeight()});
}

// The order of registering is the stacking order: the last control is painted last and is hit
// first.
void Form::Register(Control& control) { controls_.push_back(&control); }

// Clears every pointer the form holds to the control, which would dangle otherwise. HotChanged is
// not called, since this runs from ~Control, when the derived part is already gone.
void Form::Unregister(Control& control) {
    std::erase(controls_, &control);
    application_.ControlGone(Badge<Form>{}, control);
    if (hot_ == &control) hot_ = nullptr;
    if (capture_ == &control) ReleaseCapture();
    if (clickCandidate_ == &control) clickCandidate_ = nullptr;
}

void Form::Invalidate(Rect area) {
    // Cut in layout units first, then scaled. dirty_ is a single rectangle, so two small areas in
    // opposite corners cause nearly the whole window to be painted.
    dirty_ = dirty_.Union(application_.Scaling().ToDevice(area.Intersect({0, 0, width_, height_})));
}

// The area comes in device pixels already and is not scaled.
void Form::Exposed(Rect deviceArea) { dirty_ = dirty_.Union(deviceArea.Intersect(paintedExtent_)); }

// Device pixels outside the shape never show, so the framebuffer stops at the
// shape's right and bottom edges.
Rect Form::ShownExtent() const {
    const Scale& scale = application_.Scaling();
    const Rect client{0, 0, scale.ToDevice(width_), scale.ToDevice(height_)};
    const platform::Region* shown = deviceShape_ ? &*deviceShape_ : shape_.get();
    if (shown == nullptr) return client;
    const Rect bounds = shown->Bounds();
    // The origin stays at 0,0 whatever the shape's left and top: a client of 400 by 300 with shape
    // bounds from 20,10 to 250,120 gives 0,0 to 250,120.
    return client.Intersect({0, 0, bounds.Right, bounds.Bottom});
}

void Form::CaptureFor(Control& control, bool capture) {
    if (!capture) {
        // A control can give up only its own capture, not one that another has taken since.
        if (capture_ == &control) ReleaseCapture();
        return;
    }
    capture_ = &control;
    // Remembers which button ends the capture. Outside a press that is the left one.
    captureButton_ = buttonInPress_.value_or(MouseButton::Left);
    Backend().SetPointerCapture(id_, true);
}

// The form takes the pointer itself for every left press, to tell a click;
// only a handler's capture says the press may move the window.
void Form::CaptureForHandler(Control& control, bool capture) {
    const bool inPress = buttonInPress_.has_value();
    CaptureFor(control, capture);
    if (capture && inPress) Backend().DragMayStart(id_);
}

void Form::CancelPointer() {
    // Copied first, because ReleaseCapture clears capture_ and the handler below still needs its
    // control.
    Control* held = capture_;
    const MouseButton button = captureButton_;
    if (held != nullptr && button == MouseButton::Left) held->DownChanged(false);
    // Without a candidate no click can follow; the holder only gets the OnMouseUp that ends what
    // its press began.
    clickCandidate_ = nullptr;
    ReleaseCapture();
    SetHot(nullptr, lastPointer_);
    if (held == nullptr || !held->OnMouseUp) return;
    const ShiftState shift = lastShift_ & ~ButtonFlag(button);
    const Point at{lastPointer_.X - held->Left(), lastPointer_.Y - held->Top()};
    application_.Dispatch([&] { held->OnMouseUp(*held, button, shift, at.X, at.Y); });
}

void Form::ReleaseCapture() {
    if (capture_ == nullptr) return;
    capture_ = nullptr;
    Backend().SetPointerCapture(id_, false);
}

Control* Form::ControlAt(Point position) const {
    // The position is in layout units, so it is tested against shape_ and not the scaled copy.
    if (shape_ && !shape_->Contains(position)) return nullptr;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->Visible() && (*it)->BoundsRect().Contains(position)) return *it;
    return nullptr;
}

void Form::SetHot(Control* control, Point position) {
    if (control != hot_) {
        if (hot_ != nullptr) hot_->HotChanged(false);
        hot_ = control;
        if (hot_ != nullptr) hot_->HotChanged(true);
    }
    // Reported even when the hot control stays the same, as the position may have changed; it is
    // given relative to the screen, not the form.
    application_.PointerOver(Badge<Form>{}, *this, hot_, {left_ + position.X, top_ + position.Y});
}

bool Form::IsDoublePress(MouseButton button, Point position, TimePoint now) const {
    if (!lastPress_ || lastPress_->Button != button) return false;
    const SystemMetrics metrics = Backend().Metrics();
    // Half the width lies on each side of the first press: a width of 4 allows 2 to the left or
    // right.
    return now - lastPress_->When <= metrics.DoubleClickTime &&
           std::abs(position.X - lastPress_->Where.X) <= metrics.DoubleClickWidth / 2 &&
           std::abs(position.Y - lastPress_->Where.Y) <= metrics.DoubleClickHeight / 2;
}

void Form::PointerMoved(Point position, ShiftState shift) {
    lastPointer_ = position;
    lastShift_ = shift;
    // The holder of the capture gets moves from outside its bounds too, so its handler can see
    // negative coordinates.
    Control* target = capture_;
    if (target != nullptr) {
        const bool inside = target->BoundsRect().Contains(position);
        if (captureButton_ == MouseButton::Left) target->DownChanged(inside);
        // During a capture no other control can become hot.
        SetHot(inside ? target : nullptr, position);
    } else {
        target = ControlAt(position);
    }
    if (target != nullptr && target->OnMouseMove)
        application_.Dispatch([&] {
            target->OnMouseMove(*target, shift, position.X - target->Left(), position.Y - target->Top());
        });
    // The control under the pointer once the move was handled: a handler that
    // shows a lit picture there puts its tip under the pointer at once.
    if (capture_ == nullptr) SetHot(ControlAt(position), position);
}

void Form::PointerLeft() {
    // A captured pointer may leave the window and still belongs to its control.
    if (capture_ == nullptr) SetHot(nullptr, {});
}

void Form::ButtonPressed(MouseButton button, Point position, ShiftState shift) {
    lastPointer_ = position;
    lastShift_ = shift | ButtonFlag(button);
    application_.ButtonOrKeyPressed(Badge<Form>{});
    const TimePoint now = application_.Now();
    const bool isDouble = IsDoublePress(button, position, now);
    // The press after a double click starts a new pair.
    if (isDouble) lastPress_.reset();
    else lastPress_ = Press{now, position, button};

    Control* target = capture_ != nullptr ? capture_ : ControlAt(position);
    if (target == nullptr) return;
    if (button == MouseButton::Left) {
        // A left press takes the pointer at once, so that the release reaches the same control
        // wherever it happens. An existing capture is kept.
        if (capture_ == nullptr) {
            buttonInPress_ = button;
            CaptureFor(*target, true);
        }
        // The second press of a double click gives pictures and labels no click.
        clickCandidate_ = (isDouble && !target->ClicksOnDoublePress()) ? nullptr : target;
        target->DownChanged(true);
    }
    if (target->OnMouseDown) {
        // Set around the handler so that a SetMouseCapture made inside it lasts until this button
        // is released, and so that CaptureForHandler knows a press is under way.
        buttonInPress_ = button;
        application_.Dispatch([&] {
            target->OnMouseDown(*target, button, shift | (isDouble ? ssDouble : 0u), position.X - target->Left(),
                                position.Y - target->Top());
        });
    }
    buttonInPress_.reset();
}

void Form::ButtonReleased(MouseButton button, Point position, ShiftState shift) {
    lastPointer_ = position;
    lastShift_ = shift & ~ButtonFlag(button);
    Control* target = capture_ != nullptr ? capture_ : ControlAt(position);
    bool click = false;
    if (button == MouseButton::Left) {
        if (target != nullptr) target->DownChanged(false);
        // A click needs the press and the release on the same control; dragging off and letting go
        // gives none. This is settled before the candidate and the capture are cleared.
        click = target != nullptr && target == clickCandidate_ && target->BoundsRect().Contains(position);
        clickCandidate_ = nullptr;
    }
    // Let go before the handlers run, so a capture one of them takes is not undone here. Releasing
    // another button leaves the capture in place.
    if (capture_ != nullptr && button == captureButton_) ReleaseCapture();
    if (target != nullptr) {
        if (click && target->OnClick) application_.Dispatch([&] { target->OnClick(*target); });
        if (target->OnMouseUp)
            application_.Dispatch([&] {
                target->OnMouseUp(*target, button, shift, position.X - target->Left(), position.Y - target->Top());
            });
    }
    // A handler may have hidden the form or captured the pointer; then nothing is to become hot.
    if (capture_ == nullptr && visible_) SetHot(ControlAt(position), position);
}

void Form::KeyPressed(Key key, ShiftState shift) {
    // The topmost visible control is asked first, and the first to take the key ends the search;
    // OnKeyDown gets only what none took.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->Visible() && (*it)->KeyPressed(key, shift)) return;
    if (OnKeyDown) application_.Dispatch([&] { OnKeyDown(key, shift); });
}

void Form::PaintBackground(Canvas& canvas) const { canvas.FillRect({0, 0, width_, height_}, ColorToPixel(color_)); }

namespace {

// Small enough to stay in the cache, large enough that a whole window takes
// few bands.
constexpr int kBandBytes = 32 * 1024;

}  // namespace

void Form::PaintPending() {
    // Comes before the visibility test, so a hidden form is moved as well. Its dirty_ is kept
    // until it shows.
    MovePending();
    if (!visible_) return;
    const Rect area = dirty_.Intersect(paintedExtent_);
    // Cleared before painting, so that an area marked meanwhile waits for the next call.
    dirty_ = {};
    // Also keeps a zero width out of the division below.
    if (area.Empty()) return;
    // With pixels of 4 bytes, an area 400 wide gives 32768 / 1600 = 20 rows a band. Beyond 8192
    // pixels the quotient is 0, and the lower limit of one row keeps the loop moving.
    const int bandRows = std::max(1, kBandBytes / (area.Width() * static_cast<int>(sizeof(Pixel))));
    for (int top = area.Top; top < area.Bottom; top += bandRows)
        PaintBand({area.Left, top, area.Right, std::min(area.Bottom, top + bandRows)});
}

void Form::PaintBand(Rect band) {
    const Scale& scale = application_.Scaling();
    // The framebuffer holds just this band and is reused by the next; the canvas is told the
    // band's origin so that controls paint at their usual coordinates.
    framebuffer_.Reshape(band.Width(), band.Height());
    Canvas canvas(framebuffer_, band, application_.Fonts(), scale, {band.Left, band.Top});
    // Start at the topmost opaque control that covers the whole band: what
    // lies beneath it would only be painted over (the background, every tick).
    const auto covers = [&](const Control* c) {
        return c->Visible() && c->Opaque() && scale.ToDevice(c->BoundsRect()).Intersect(band) == band;
    };
    auto first = controls_.end();
    // Runs to the end on purpose: the last control that covers the band is the topmost.
    for (auto it = controls_.begin(); it != controls_.end(); ++it)
        if (covers(*it)) first = it;
    // With no such control the background goes first and every control is considered.
    if (first == controls_.end()) {
        PaintBackground(canvas);
        first = controls_.begin();
    }
    // Creation order puts later controls over earlier ones; those that do not touch the band are
    // skipped.
    for (auto it = first; it != controls_.end(); ++it)
        if ((*it)->Visible() && !scale.ToDevice((*it)->BoundsRect()).Intersect(band).Empty()) (*it)->Paint(canvas);
    Backend().Present(id_, framebuffer_, {band.Left, band.Top});
}

}  // namespace toolkit
