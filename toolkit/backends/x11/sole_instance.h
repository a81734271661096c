// One Vespra per user and X screen, as ICCCM managers do it: the running one
// owns a selection named for the screen and the user, through a small unmapped
// window of its own. A later start finds the owner, asks it by a client message
// to show its window, and ends once the owner says it did; an owner that says
// nothing (hung, or not Vespra at all) is reported, not trusted. The server
// drops the selection with its owner's connection, so a crashed instance never
// blocks the next start; a client that takes it from a running owner has it
// taken back, and one that asks for its contents is told there are none.
#pragma once

#include <X11/Xlib.h>

namespace toolkit::x11 {

class Connection;

class SoleInstance {
public:
    // The selection's and the messages' atoms are the connection's.
    explicit SoleInstance(const Connection& connection);
    ~SoleInstance();
    SoleInstance(const SoleInstance&) = delete;
    SoleInstance& operator=(const SoleInstance&) = delete;

    // True when this process now owns the selection; false when another
    // instance does and has shown itself. Throws when the owner does not
    // answer within a short time.
    bool Claim();
    // Whether `event` is a later start's request to show.
    bool IsShowRequest(const XEvent& event) const;
    // The window of the start that sent the request `event`, to answer.
    ::Window Requester(const XEvent& event) const;
    // Tells the start at `requester` that the window was shown.
    void Acknowledge(::Window requester);
    // Whether `event` is the owner's answer Claim waits for.
    bool IsAnswer(const XEvent& event) const;
    // Whether `event` is the change of the selection's time stamp Claim waits for.
    bool IsOwnChange(const XEvent& event) const;
    // Whether `event` says another client took the selection.
    bool IsTakenAway(const XEvent& event) const;
    // Takes the selection back; false when the server would not give it.
    bool TakeBack();
    // Whether `event` asks for the selection's contents. It has none: it is
    // held only to be found, and every such request is refused.
    bool IsContentsRequest(const XEvent& event) const;
    // Tells the client that made `request` that nothing can be given.
    void Refuse(const XSelectionRequestEvent& request);

private:
    bool Acknowledged();

    Display* display_;
    Atom selection_;
    Atom showMessage_;
    Atom shownMessage_;
    ::Window window_ = None;
};

}  // namespace toolkit::x11
