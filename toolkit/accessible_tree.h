// The program's windows as a screen reader sees them: under the application,
// every visible form (the main window, an error box, the tip) with those of
// its visible controls that describe themselves. A form or control keeps its
// id for its life. The backend's bridge serves the tree only while assistive
// technology is on; then, after each round of events, the changes a reader
// follows go out: a window that opened, a field that became selected (the
// keyboard's place in edit mode), and a name's announced part that changed
// while the pointer or the keyboard is on it. While nothing is served, none
// of this is even looked at.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "toolkit/backend.h"

namespace toolkit {

class Application;
class Control;
class Form;

class AccessibleTree final : public platform::AccessibleContent {
public:
    explicit AccessibleTree(Application& application) : application_(application) {}

    // Takes the backend's bridge; its connections are for the loop to watch.
    void Start(Backend& backend);
    std::vector<platform::DescriptorSource*> Sources();
    // After a round of events: what changed, to the bridge.
    void Follow();
    // A window of the program became active.
    void Activated();
    // `thing`, a form or a control, is gone.
    void Forget(const void* thing);

    std::vector<platform::AccessibleNode> Nodes() override;
    bool Press(platform::AccessibleId id) override;

private:
    struct Seen {
        std::string Announced;
        bool Selected = false;
        std::size_t Children = 0;
        bool Window = false;
    };

    platform::AccessibleId IdOf(const void* thing);
    void AddForm(std::vector<platform::AccessibleNode>& nodes, Form& form);
    // The pointer is on `control`, or the keyboard on its active window.
    bool Attended(const Control& control) const;

    Application& application_;
    std::unique_ptr<platform::AccessibilityBridge> bridge_;
    std::map<const void*, platform::AccessibleId> ids_;
    platform::AccessibleId nextId_ = 1;
    std::map<platform::AccessibleId, Control*> controls_;  // as of the last Nodes
    std::map<platform::AccessibleId, Seen> seen_;
    bool serving_ = false;
};

}  // namespace toolkit
