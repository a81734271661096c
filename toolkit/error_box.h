#pragma once

#include <string>

#include "toolkit/backend.h"
#include "toolkit/bitmap.h"

namespace toolkit {

class Application;

// The standard error box: caption the application title, an error icon, the
// message and an OK button. It is modal by the application's rule that only
// the newest box takes input; nothing waits for it in a nested loop, so
// timers go on ticking and other windows go on repainting while it is open.
class ErrorBox {
public:
    ErrorBox(Application& application, std::string message, WindowId owner, Rect ownerArea);
    ~ErrorBox();
    ErrorBox(const ErrorBox&) = delete;
    ErrorBox& operator=(const ErrorBox&) = delete;

    WindowId Id() const { return id_; }
    const std::string& Message() const { return message_; }
    // In design units, like the pointer positions the box is given.
    Rect OkButton() const { return okButton_; }
    bool Finished() const { return finished_; }
    // The window that was active when the box opened, to be active again after.
    WindowId PreviouslyActive() const { return previouslyActive_; }

    void PointerMoved(Point position);
    void ButtonPressed(MouseButton button, Point position);
    void ButtonReleased(MouseButton button, Point position);
    void KeyPressed(Key key);
    void Exposed(Rect deviceArea);
    void Finish() { finished_ = true; }
    void PaintPending();

private:
    void Paint();

    Application& application_;
    std::string message_;
    WindowId previouslyActive_;
    Rect okButton_;
    Bitmap framebuffer_;
    WindowId id_;
    Rect dirty_;
    bool pressed_ = false;
    bool pointerOnButton_ = false;
    bool finished_ = false;
};

}  // namespace toolkit
