#include "toolkit/backends/x11/sole_instance.h"

#include "toolkit/backends/x11/connection.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace toolkit::x11 {

namespace {

// How long a later start waits for the owner to say it showed itself: a
// running Vespra answers between two events, even under load.
constexpr std::chrono::milliseconds kAnswerWait{2000};

}  // namespace

SoleInstance::SoleInstance(const Connection& connection)
    : display_(connection.X()),
      selection_(connection[aVespraInstance]),
      showMessage_(connection[aVespraShow]),
      shownMessage_(connection[aVespraShown]) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, connection.Root(), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
}

SoleInstance::~SoleInstance() { XDestroyWindow(display_, window_); }

bool SoleInstance::Claim() {
    // Looking and taking under one grab, so two starts cannot both take it.
    XGrabServer(display_);
    // Selections want a real timestamp: the server's, from a change of our
    // own. Its event comes before the owner's reply, in the same round trip.
    XChangeProperty(display_, window_, showMessage_, XA_ATOM, 32, PropModeAppend, nullptr, 0);
    const ::Window owner = XGetSelectionOwner(display_, selection_);
    XEvent change;
    XWindowEvent(display_, window_, PropertyChangeMask, &change);
    const Time now = change.xproperty.time;
    // Taken inside the grab, that time is no earlier than any change to the
    // selection, and no client can change it meanwhile: the server takes it.
    if (owner == None) XSetSelectionOwner(display_, selection_, window_, now);
    XUngrabServer(display_);
    // The grab holds every other client back: it ends now, not at the next wait.
    XFlush(display_);
    if (owner == None) return true;

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = owner;
    request.xclient.message_type = showMessage_;
    request.xclient.format = 32;
    // The start is the user's doing: its time lets the owner take the focus.
    request.xclient.data.l[0] = static_cast<long>(now);
    request.xclient.data.l[1] = static_cast<long>(window_);
    XSendEvent(display_, owner, False, NoEventMask, &request);
    XFlush(display_);
    if (!Acknowledged()) throw std::runtime_error("another Vespra on this display does not answer");
    return false;
}

bool SoleInstance::Acknowledged() {
    const auto end = std::chrono::steady_clock::now() + kAnswerWait;
    while (true) {
        XEvent event;
        while (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event))
            if (IsAnswer(event)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

bool SoleInstance::IsShowRequest(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.window == window_ &&
           event.xclient.message_type == showMessage_ && event.xclient.format == 32;
}

::Window SoleInstance::Requester(const XEvent& event) const { return static_cast<::Window>(event.xclient.data.l[1]); }

void SoleInstance::Acknowledge(::Window requester) {
    XEvent answer{};
    answer.xclient.type = ClientMessage;
    answer.xclient.window = requester;
    answer.xclient.message_type = shownMessage_;
    answer.xclient.format = 32;
    XSendEvent(display_, requester, False, NoEventMask, &answer);
}

bool SoleInstance::IsAnswer(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.window == window_ &&
           event.xclient.message_type == shownMessage_ && event.xclient.format == 32;
}

bool SoleInstance::IsOwnChange(const XEvent& event) const {
    return event.type == PropertyNotify && !event.xany.send_event && event.xproperty.window == window_ &&
           event.xproperty.atom == showMessage_;
}

bool SoleInstance::IsTakenAway(const XEvent& event) const {
    return event.type == SelectionClear && !event.xany.send_event && event.xselectionclear.window == window_ &&
           event.xselectionclear.selection == selection_;
}

bool SoleInstance::IsContentsRequest(const XEvent& event) const {
    return event.type == SelectionRequest && !event.xany.send_event && event.xselectionrequest.owner == window_ &&
           event.xselectionrequest.selection == selection_;
}

void SoleInstance::Refuse(const XSelectionRequestEvent& request) {
    // ICCCM 2.2: a conversion that cannot be made is answered with no property.
    XEvent answer{};
    answer.xselection.type = SelectionNotify;
    answer.xselection.requestor = request.requestor;
    answer.xselection.selection = request.selection;
    answer.xselection.target = request.target;
    answer.xselection.property = None;
    answer.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &answer);
}

bool SoleInstance::TakeBack() {
    // The thief's time is past by now; the server's current time is later.
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    return XGetSelectionOwner(display_, selection_) == window_;
}

}  // namespace toolkit::x11
