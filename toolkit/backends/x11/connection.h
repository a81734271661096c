// The display side of the X11 backend: the one Xlib connection and what it
// tells of the screen the windows live on. What must be asked before the
// window shows goes through the connection's XCB side, several questions a
// round trip, where Xlib would wait for each answer in turn.
//
// Implemented: opening the display (SHAPE 1.1 required, an ARGB visual where
// offered), the error handlers, the atoms the backend names, the desktop's
// scale (Xft.dpi) and double-click time (vespra.multiClickTime), monitors from
// RandR 1.5, else Xinerama, else the root; whether a window manager runs and
// what _NET_SUPPORTED says it offers, read again when it changes.
// Not implemented: _NET_WORKAREA (monitors are whole screens), more than one
// screen per display, XSETTINGS.
#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/backends/window_placement.h"

namespace toolkit::x11 {

enum AtomIndex {
    aWmProtocols,
    aWmDeleteWindow,
    aNetWmPing,
    aMotifWmHints,
    aUtf8String,
    aNetWmName,
    aNetWmPid,
    aNetWmIcon,
    aNetWmWindowType,
    aNetWmWindowTypeNormal,
    aNetWmWindowTypeDialog,
    aNetWmWindowTypeTooltip,
    aNetWmState,
    aNetWmStateModal,
    aNetActiveWindow,
    aNetSupported,
    aNetWmMoveResize,
    // Interned by XSetWMProperties itself; asked for here, with the rest, it
    // comes from Xlib's atom cache there instead of a round trip of its own.
    aWmLocaleName,
    // The instance selection of this screen and user, and its two messages.
    aVespraInstance,
    aVespraShow,
    aVespraShown,
    kAtomCount
};

class Connection {
public:
    // Throws with a line for the user when the display cannot be used.
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ::Display* X() const { return display_; }
    xcb_connection_t* Xcb() const { return xcb_; }
    int Screen() const { return screen_; }
    ::Window Root() const { return root_; }
    Atom operator[](AtomIndex atom) const { return atoms_[atom]; }
    const SystemMetrics& Metrics() const { return metrics_; }
    // Throws unless the display has SHAPE 1.1, which every window needs.
    void RequireVersions() const;

    // Framebuffer pixels are 0x00RRGGBB: a visual that takes them as they are.
    Visual* Rgb() const { return visual_; }
    int RgbDepth() const { return depth_; }
    Colormap RgbColormap() const { return colormap_; }
    // A 32-bit TrueColor visual, or null where the server has none.
    Visual* Argb() const { return argbVisual_; }
    Colormap ArgbColormap() const { return argbColormap_; }

    // What a window about to show needs: reads anew, in one round trip,
    // whether a window manager runs and what _NET_SUPPORTED says, and
    // returns the monitors.
    std::vector<Monitor> LookAround() const;
    // Where the first pixel of `xid` is on the screen now.
    Point ScreenPlace(::Window xid) const;
    // Reads anew whether a window manager runs and what _NET_SUPPORTED
    // says, in one round trip.
    void LookForManager() const;
    // What the last look found, without asking.
    bool ManagerSeen() const { return managerRunning_; }
    // What _NET_SUPPORTED says, read once and again only after it changed:
    // asking the server each time would cost a round trip per request shown.
    bool WindowManagerSupports(Atom feature) const;
    // Whether the last look for a window manager found none; false while
    // none was taken. Asks the server nothing, so Xlib's read filters may call it.
    bool KnownWithoutManager() const { return supported_ && !managerRunning_; }
    // Whether `event` says _NET_SUPPORTED changed, which it then forgets.
    bool ForgetsSupported(const XPropertyEvent& event);

private:
    void ChooseVisual();
    void ChooseArgbVisual();
    void ReadMetrics();
    void InternAtoms();
    void AskVersions();
    std::string NoShape() const;
    std::vector<Monitor> XineramaScreens() const;
    // The window manager's two questions, asked so that their answers can
    // share a round trip with others.
    struct ManagerAsked {
        xcb_get_window_attributes_cookie_t Attributes;
        xcb_get_property_cookie_t Supported;
    };
    ManagerAsked AskForManager() const;
    void TakeManager(ManagerAsked asked) const;

    ::Display* display_ = nullptr;
    xcb_connection_t* xcb_ = nullptr;
    std::string displayName_;
    int screen_ = 0;
    ::Window root_ = None;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Colormap colormap_ = None;
    bool ownColormap_ = false;
    Visual* argbVisual_ = nullptr;
    Colormap argbColormap_ = None;
    std::array<Atom, kAtomCount> atoms_{};
    // The version requests' sequence numbers; RandR's is 0 where it is missing.
    unsigned int shapeAsked_ = 0;
    unsigned int randrAsked_ = 0;
    mutable bool versionsRead_ = false;
    mutable bool shapeUsable_ = false;
    mutable bool randrMonitors_ = false;  // RandR 1.5
    SystemMetrics metrics_;
    // _NET_SUPPORTED as last read, empty without a window manager.
    mutable std::optional<std::vector<unsigned long>> supported_;
    mutable bool managerRunning_ = false;
};

}  // namespace toolkit::x11
