// What a screen reader is told of the program's windows, in terms both
// systems' accessibility interfaces share (AT-SPI on Linux, MSAA on
// Windows). The toolkit describes its forms as a flat list of nodes; the
// backend's bridge serves that list to assistive technology and passes a
// reader's press back. The bridge costs nothing while no assistive
// technology is on: it connects only once the desktop says one is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/watched_descriptor.h"

namespace platform {

// Stable for as long as the thing it names exists; 0 is the application.
using AccessibleId = std::uint32_t;

enum class AccessibleRole { Application, Frame, Alert, ToolTip, Label, PushButton, Text };

enum AccessibleState : unsigned {
    asShowing = 1u << 0,    // on screen now
    asVisible = 1u << 1,    // not hidden, though perhaps outside the window's shape
    asSensitive = 1u << 2,  // a press would do something
    asSelected = 1u << 3,
    asSelectable = 1u << 4,
    asFocused = 1u << 5,
    asActive = 1u << 6,     // the window that takes input
    asTransient = 1u << 7,  // its name changes more often than it is announced: never to be cached
};

struct AccessibleNode {
    AccessibleId Id = 0;
    AccessibleId Parent = 0;
    AccessibleRole Role = AccessibleRole::Label;
    std::string Name;
    std::string Text;        // a label's or a field's content
    unsigned States = 0;     // AccessibleState flags
    Rect Extents;            // screen pixels
    bool Pressable = false;  // has the one action, a click
    std::vector<AccessibleId> Children;
    std::uint32_t Window = 0;  // a window's: the backend's id of it
};

// What the toolkit offers a bridge.
class AccessibleContent {
public:
    // The whole tree, the application first, each parent before its children.
    virtual std::vector<AccessibleNode> Nodes() = 0;
    // Does what a click on `id` does; false when it cannot be pressed now.
    virtual bool Press(AccessibleId id) = 0;

protected:
    ~AccessibleContent() = default;
};

// The system's bridge; the event loop watches its connections like any other.
class AccessibilityBridge {
public:
    virtual ~AccessibilityBridge() = default;

    // Fixed for the bridge's life; each says itself when it has nothing to watch.
    virtual std::vector<DescriptorSource*> Sources() = 0;

    // True while assistive technology is on and the tree is served.
    virtual bool Serving() const = 0;
    // The program took the focus: a reader that came since would look for it now.
    virtual void Reconsider() {}
    // Events a reader follows; each is dropped while nothing is served.
    virtual void NameChanged(AccessibleId id) = 0;
    virtual void FocusChanged(AccessibleId id) = 0;
    virtual void SelectionChanged(AccessibleId id) = 0;
    // A window appeared (a dialog, a tip) or went; the tree changed under `parent`.
    virtual void WindowOpened(AccessibleId id) = 0;
    virtual void ChildrenChanged(AccessibleId parent) = 0;
};

}  // namespace platform
