#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/box_icon.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/picture.h"
#include "toolkit/push_button.h"

namespace toolkit {

// The standard error box: a dialog form with the application title as its
// caption, the error or the information sign, the message line by line and an
// OK button. It is
// modal by the application's rule that only the newest box takes input;
// nothing waits for it in a nested loop, so timers go on ticking and other
// windows go on repainting while it is open.
class ErrorBox : public Form {
    struct Layout;

public:
    // `ownerArea` is the screen area the box is centred over.
    ErrorBox(Application& application, std::string message, BoxIcon icon, const Form* owner, Rect ownerArea);

    Picture Icon;
    std::vector<std::unique_ptr<Label>> Lines;
    PushButton OkButton;

    const std::string& Message() const { return message_; }
    bool Finished() const { return finished_; }
    // The window that was active when the box opened, to be active again after.
    WindowId PreviouslyActive() const { return previouslyActive_; }
    // The box goes once the event that closed it has been handled.
    void Close() override { finished_ = true; }

private:
    ErrorBox(Application& application, std::string message, BoxIcon icon, const Form* owner, const Layout& layout);

    std::string message_;
    WindowId previouslyActive_;
    bool finished_ = false;
};

}  // namespace toolkit
