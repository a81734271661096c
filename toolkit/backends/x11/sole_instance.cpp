#include "toolkit/backends/x11/sole_instance.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <string>

namespace toolkit::x11 {

SoleInstance::SoleInstance(Display* display, int screen) : display_(display) {
    const std::string name = "_VESPRA_INSTANCE_S" + std::to_string(screen) + "_U" + std::to_string(getuid());
    selection_ = XInternAtom(display_, name.c_str(), False);
    showMessage_ = XInternAtom(display_, "_VESPRA_SHOW", False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
}

SoleInstance::~SoleInstance() { XDestroyWindow(display_, window_); }

// Selections want a real timestamp: the server's, from a change of our own.
Time SoleInstance::ServerTime() {
    XChangeProperty(display_, window_, showMessage_, XA_ATOM, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool SoleInstance::Claim() {
    const Time now = ServerTime();
    // Looking and taking under one grab, so two starts cannot both take it.
    XGrabServer(display_);
    const ::Window owner = XGetSelectionOwner(display_, selection_);
    if (owner == None) XSetSelectionOwner(display_, selection_, window_, now);
    XUngrabServer(display_);
    if (owner == None) return XGetSelectionOwner(display_, selection_) == window_;

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = owner;
    request.xclient.message_type = showMessage_;
    request.xclient.format = 32;
    // The start is the user's doing: its time lets the owner take the focus.
    request.xclient.data.l[0] = static_cast<long>(now);
    XSendEvent(display_, owner, False, NoEventMask, &request);
    XSync(display_, False);
    return false;
}

bool SoleInstance::IsShowRequest(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.window == window_ &&
           event.xclient.message_type == showMessage_ && event.xclient.format == 32;
}

}  // namespace toolkit::x11
