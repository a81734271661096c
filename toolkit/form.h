// A top-level window and the controls on it; every native window of the
// program is a form (the main window, the error box, the tooltip window).
// The form hit-tests the pointer itself (the topmost visible control, later
// controls on top), keeps the pointer capture, decides what a click and a
// double click are, and paints its controls into its own framebuffer,
// earliest first, clipped to the dirty rectangle. The framebuffer holds one
// band of the dirty rectangle at a time, which then goes to the backend:
// a tick touches a few rows' worth of memory, not the whole window's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_shape.h"
#include "toolkit/backend.h"
#include "toolkit/graphics/bitmap.h"
#include "toolkit/graphics/canvas.h"
#include "toolkit/graphics/color.h"

namespace toolkit {

class Application;
class Control;

class Form : public platform::ShapedWindow {
public:
    // `bounds` is the place on screen and the client size, in design units
    // like every place and size the form and its controls speak of. Dialogs
    // and tips stay above their owner.
    Form(Application& application, std::string caption, Rect bounds, TColor color,
         WindowKind kind = WindowKind::Main, const Form* owner = nullptr);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Application& App() const { return application_; }
    WindowId Id() const { return id_; }
    WindowKind Kind() const { return kind_; }
    // What SetWindowRgn takes: the form adopts the region on every system.
    platform::HWND Handle() { return this; }
    const std::string& Caption() const { return caption_; }
    TColor Color() const { return color_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeft(int left);
    void SetTop(int top);
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }

    bool Visible() const { return visible_; }
    void Show();
    void Hide();
    // Closing the main form ends the program.
    virtual void Close();
    void SetIcon(const Bitmap& icon);
    const platform::Region* Shape() const { return shape_.get(); }

    std::function<void()> OnCreate;
    // The form's keyboard accelerators: a key no control of the form took,
    // while the form takes input.
    std::function<void(Key key, ShiftState shift)> OnKeyDown;

    // The control under `position`, topmost first, inside the shape.
    Control* ControlAt(Point position) const;
    // Every control on the form, in creation order.
    const std::vector<Control*>& Controls() const { return controls_; }

protected:
    // What lies beneath the controls: the form's color.
    virtual void PaintBackground(Canvas& canvas) const;
    // Makes this form's window the one that takes input.
    void Activate();

private:
    friend class Application;
    friend class Control;
    friend class AccessibleTree;

    // The application's side: what the backend reported for this window.
    // Where someone else put the window.
    void Moved(Point topLeft);
    // The application's scale changed: the shape and every pixel anew.
    void ScaleChanged();
    // What the window system exposed, in device pixels.
    void Exposed(Rect deviceArea);
    void PointerMoved(Point position, ShiftState shift);
    void PointerLeft();
    void ButtonPressed(MouseButton button, Point position, ShiftState shift);
    void ButtonReleased(MouseButton button, Point position, ShiftState shift);
    // Offered to the controls, topmost first, until one takes it, then to OnKeyDown.
    void KeyPressed(Key key, ShiftState shift);
    void PaintPending();
    // Left and Top set since the last call reach the window in one move, so a
    // handler that sets both moves it once.
    void MovePending();
    // A modal box took the pointer: the press in progress ends without a click
    // and the capture goes, as a window that is disabled loses it. The control
    // that held the capture is told the button went up where the pointer was
    // last seen, since the real release will go to the box, and no control
    // stays hot under the box.
    void CancelPointer();

    // The controls' side.
    void Register(Control& control);
    void Unregister(Control& control);
    void Invalidate(Rect area);
    void CaptureFor(Control& control, bool capture);
    // A handler's own capture; taken during a press, it may start a drag of the window.
    void CaptureForHandler(Control& control, bool capture);

    // SetWindowRgn's way in.
    void AdoptRegion(std::unique_ptr<platform::Region> region, bool redraw) override;

    // The application's backend, which only forms reach.
    toolkit::Backend& Backend() const;

    struct Press {
        TimePoint When;
        Point Where;
        MouseButton Button;
    };

    void SetHot(Control* control, Point position);
    void ReleaseCapture();
    bool IsDoublePress(MouseButton button, Point position, TimePoint now) const;
    Rect ShownExtent() const;
    void PaintBand(Rect band);
    // Shows shape_ at the application's scale.
    void ApplyShape();

    Application& application_;
    std::string caption_;
    TColor color_;
    WindowKind kind_;
    WindowId id_;
    int left_;
    int top_;
    bool moveDue_ = false;
    int width_;
    int height_;
    bool visible_ = false;
    Rect paintedExtent_;  // device pixels: the client area up to the shape's right and bottom edges
    Bitmap framebuffer_;  // device pixels of the band being painted
    Rect dirty_;          // device pixels
    std::unique_ptr<platform::Region> shape_;
    std::optional<platform::Region> deviceShape_;
    std::vector<Control*> controls_;  // creation order; later ones lie on top

    Control* hot_ = nullptr;
    Control* capture_ = nullptr;
    MouseButton captureButton_ = MouseButton::Left;
    std::optional<MouseButton> buttonInPress_;  // the button whose press is being dispatched
    Control* clickCandidate_ = nullptr;
    std::optional<Press> lastPress_;
    Point lastPointer_;        // where the last pointer event was
    ShiftState lastShift_ = 0; // what was held then
};

}  // namespace toolkit
