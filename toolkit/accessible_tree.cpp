/*
 * Builds a list of accessible nodes from the application's visible forms and tells the backend's
 * bridge what differs from the round before. Nodes makes the list afresh on each call, the
 * application at index 0 and then each form followed by its controls, and refills controls_,
 * through which Press gets from an id to a control. Ids belong to object addresses and last until
 * Forget. Follow compares a new list with seen_ and then updates seen_. Until Start has obtained a
 * bridge, Sources, Activated and Follow do nothing.
 */
#include "toolkit/accessible_tree.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/control.h"
#include "toolkit/error_box.h"
#include "toolkit/form.h"

namespace toolkit {

namespace {

using platform::AccessibleId;
using platform::AccessibleNode;
using platform::AccessibleRole;

AccessibleRole RoleOf(WindowKind kind) {
    switch (kind) {
    case WindowKind::Main: return AccessibleRole::Frame;
    case WindowKind::Dialog: return AccessibleRole::Alert;
    case WindowKind::Tooltip: return AccessibleRole::ToolTip;
    }
    return AccessibleRole::Frame;
}

}  // namespace

void AccessibleTree::Start(Backend& backend) { bridge_ = backend.CreateAccessibilityBridge(*this); }

std::vector<platform::DescriptorSource*> AccessibleTree::Sources() {
    if (!bridge_) return {};
    return bridge_->Sources();
}

AccessibleId AccessibleTree::IdOf(const void* thing) {
    // Only a new address uses up nextId_. Ids start at 1 and are not reused, as 0 stands for the
    // application.
    const auto [at, added] = ids_.try_emplace(thing, nextId_);
    if (added) ++nextId_;
    return at->second;
}

void AccessibleTree::Forget(const void* thing) {
    // Must run when the object dies: a new one at the same address would otherwise inherit its id,
    // and controls_ would keep a dangling pointer.
    const auto at = ids_.find(thing);
    if (at == ids_.end()) return;
    controls_.erase(at->second);
    seen_.erase(at->second);
    ids_.erase(at);
}

std::vector<AccessibleNode> AccessibleTree::Nodes() {
    std::vector<AccessibleNode> nodes(1);
    nodes[0].Role = AccessibleRole::Application;
    nodes[0].Name = application_.Title;
    controls_.clear();
    for (Form* form : application_.forms_)
        if (form->Visible()) AddForm(nodes, *form);
    return nodes;
}

void AccessibleTree::AddForm(std::vector<AccessibleNode>& nodes, Form& form) {
    const Scale& scale = application_.Scaling();
    const platform::Region* shape = form.Shape();
    // A shaped form reports only the bounds of its shape: at (100, 50) with bounds [10, 0, 200,
    // 80) its place is [110, 50, 300, 130).
    const Rect client = shape != nullptr ? shape->Bounds() : Rect{0, 0, form.ClientWidth(), form.ClientHeight()};
    const Rect place = client.Offset(form.Left(), form.Top());

    AccessibleNode window;
    window.Id = IdOf(&form);
    window.Role = RoleOf(form.Kind());
    window.Window = form.Id();
    window.Name = form.Kind() == WindowKind::Main ? application_.Title : form.Caption();
    if (const auto* box = dynamic_cast<const ErrorBox*>(&form)) window.Text = box->Message();
    window.States = platform::asShowing | platform::asVisible | platform::asSensitive;
    if (application_.IsActive(form)) window.States |= platform::asActive;
    window.Extents = scale.ToDevice(place);
    nodes[0].Children.push_back(window.Id);
    // An index, since each push_back below may move the nodes. The local window was copied in, so
    // children must go to nodes[windowIndex].
    const std::size_t windowIndex = nodes.size();
    nodes.push_back(window);

    for (Control* control : form.controls_) {
        // A hidden control stays in the tree while its twin is visible; Showing() below then
        // decides whether it gets asShowing.
        if (!control->Visible() && (control->Twin == nullptr || !control->Twin->Visible())) continue;
        const auto description = control->Describe();
        if (!description) continue;
        AccessibleNode node;
        node.Id = IdOf(control);
        node.Parent = window.Id;
        node.Role = description->Role;
        node.Name = description->Name;
        node.Text = description->Text;
        node.Pressable = description->Pressable;
        node.States = platform::asVisible;
        // While a dialog is open InputForm gives null for the main form, so its pressable controls
        // lose asSensitive until the dialog closes.
        if (control->Showing()) {
            node.States |= platform::asShowing;
            // What can be pressed is sensitive only while that would do something.
            if (!node.Pressable ||
                (application_.InputForm(form.Id()) == &form && (!control->Offered || control->Offered())))
                node.States |= platform::asSensitive;
        }
        if (description->Selectable) node.States |= platform::asSelectable;
        if (description->Selected) node.States |= platform::asSelected | platform::asFocused;
        if (description->AnnouncedLength < description->Name.size()) node.States |= platform::asTransient;
        node.Extents = scale.ToDevice(control->BoundsRect().Offset(form.Left(), form.Top()));
        nodes[windowIndex].Children.push_back(node.Id);
        controls_[node.Id] = control;
        nodes.push_back(std::move(node));
    }
}

bool AccessibleTree::Press(AccessibleId id) {
    // Refreshes controls_, so an id whose control has since been hidden finds nothing. Ids of
    // windows and of the application are not in it either.
    Nodes();
    const auto at = controls_.find(id);
    if (at == controls_.end()) return false;
    Control& control = *at->second;
    // A form behind an open dialog refuses the press, as it does a mouse click.
    if (application_.InputForm(control.Owner().Id()) != &control.Owner()) return false;
    return control.Press();
}

void AccessibleTree::Activated() {
    if (bridge_ && !bridge_->Serving()) bridge_->Reconsider();
}

bool AccessibleTree::Attended(const Control& control) const {
    const Form& form = control.Owner();
    return form.hot_ == &control || application_.IsActive(form);
}

void AccessibleTree::Follow() {
    if (!bridge_) return;
    const bool serving = bridge_->Serving();
    // A reader that comes has read nothing yet: what is there now is its start.
    const bool fresh = serving && !serving_;
    // Set before the return below, so a reader that leaves and comes back counts as fresh.
    serving_ = serving;
    if (!serving) return;
    const std::vector<AccessibleNode> nodes = Nodes();
    // A bridge may read the tree again while it is told, which renews controls_.
    const std::map<AccessibleId, Control*> controls = controls_;
    bool windowsChanged = false;
    for (const AccessibleNode& node : nodes) {
        if (node.Id == 0) continue;
        const auto [at, added] = seen_.try_emplace(node.Id);
        Seen& seen = at->second;
        const auto control = controls.find(node.Id);
        std::string announced = node.Name;
        if (control != controls.end()) {
            const auto description = control->second->Describe();
            // With the name "Edit 0042" and an AnnouncedLength of 4 only "Edit" is compared, and
            // changing digits go unreported.
            announced = node.Name.substr(0, description ? description->AnnouncedLength : std::string::npos);
        }
        const bool selected = node.States & platform::asSelected;
        const bool isWindow = node.Parent == 0;
        if (!fresh) {
            if (isWindow && added) {
                bridge_->WindowOpened(node.Id);
                windowsChanged = true;
            }
            if (isWindow && !added && seen.Children != node.Children.size()) bridge_->ChildrenChanged(node.Id);
            // A control first seen already selected counts too, since a new Seen starts
            // unselected.
            if (selected && !seen.Selected) {
                bridge_->SelectionChanged(node.Id);
                bridge_->FocusChanged(node.Id);
            }
            const bool attended = control == controls.end() || Attended(*control->second);
            if (!added && announced != seen.Announced && attended) bridge_->NameChanged(node.Id);
        }
        // Updated also when nothing was reported: a change made while unattended is not announced
        // later, and a fresh reader's first pass only fills seen_.
        seen.Window = isWindow;
        seen.Announced = std::move(announced);
        seen.Selected = selected;
        seen.Children = node.Children.size();
    }
    // Windows that went: forget them, so that one opening again is new.
    for (auto it = seen_.begin(); it != seen_.end();) {
        const bool present =
            std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& n) { return n.Id == it->first; });
        if (present) {
            ++it;
            continue;
        }
        windowsChanged = windowsChanged || it->second.Window;
        it = seen_.erase(it);
    }
    // One report on the application itself, however many windows changed in this round.
    if (windowsChanged && !fresh) bridge_->ChildrenChanged(0);
}

}  // namespace toolkit
