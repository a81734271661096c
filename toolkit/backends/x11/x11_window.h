// The window side of the X11 backend: one X window behind a toolkit window id.
//
// Implemented: creating it (the ARGB visual for the main window where there is
// one, override-redirect for tooltips), WM_NAME/_NET_WM_NAME, WM_CLASS,
// _NET_WM_PID, the window type, Motif "no decorations", WM_NORMAL_HINTS with a
// fixed size, transient-for and modal state for dialogs, WM_DELETE_WINDOW and
// _NET_WM_PING, _NET_WM_ICON, the SHAPE bounding and input regions, its place
// reported to the manager as a synthetic ConfigureNotify, and presenting
// pixels in bands.
// Not implemented: resizing by the user, window decorations of our own,
// MIT-SHM, urgency hints.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/region.h"
#include "toolkit/backend.h"
#include "toolkit/backends/x11/connection.h"

namespace toolkit::x11 {

class XWindow {
public:
    // `owner` is the dialog's owner window, or None.
    XWindow(const Connection& connection, WindowId id, const WindowSpec& spec, ::Window owner);
    ~XWindow();
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    WindowId Id() const { return id_; }
    ::Window Xid() const { return xid_; }
    WindowKind Kind() const { return kind_; }
    bool Argb() const { return argb_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Where a manager should keep the window and that its size is fixed.
    void SetNormalHints(Point place);
    void SetIcon(const Bitmap& icon);
    // Sets the shape and sizes the window to it; `place` is for the hints.
    void SetShape(const platform::Region* shape, Point place);
    // `pixels` go to `at`; `band` is scratch space shared by the windows.
    void Present(const Bitmap& pixels, Point at, std::vector<Pixel>& band);
    // The size the X window has on the server, which a manager may have
    // made other than the shape's box (cage makes it the whole screen).
    void Configured(int width, int height);
    // Moves the X window's outer corner to `place`.
    void Move(Point place) { XMoveWindow(display_, xid_, place.X, place.Y); }
    // Tells the window manager, with a synthetic ConfigureNotify to the root,
    // that the window is at `place` on the screen.
    void Announce(Point place);

    Rect Exposed;        // gathered until the last Expose of a series
    bool Mapped = false;
    // Asked to map and not withdrawn since. Before that the server would drop
    // what is drawn; the map's Expose asks for every pixel anyway.
    bool MapAsked = false;
    bool Active = false;
    bool FocusOnMap = false;

private:
    void SetProperties(const WindowSpec& spec, ::Window owner);
    void SetTitle(const std::string& title);
    void SetAtoms(Atom property, const std::vector<Atom>& values);
    void Resize(int width, int height, Point place);
    // Makes what lies beyond the shape's box transparent: the toolkit paints
    // nothing there, and compositors that ignore X shapes would show it.
    void ClearBeyondShape();
    // Sets the bounding or the input shape to rects_.
    void SetShapeKind(std::uint8_t kind);
    void PresentShaped(const Bitmap& pixels, Point at, Rect area, int bandRows, std::vector<Pixel>& band);

    const Connection& connection_;
    ::Display* display_;
    WindowId id_;
    WindowKind kind_;
    bool argb_;          // 32-bit visual: pixels outside the shape are transparent
    int clientWidth_;    // the size the toolkit asked for
    int clientHeight_;
    int width_;          // the X window: the client area up to the shape's right and bottom edges
    int height_;
    int serverWidth_;    // what the server says, once it has
    int serverHeight_;
    ::Window xid_ = None;
    GC gc_ = nullptr;
    std::optional<platform::Region> shape_;
    std::vector<xcb_rectangle_t> rects_;  // the shape as last set
    std::uint8_t ordering_ = XCB_CLIP_ORDERING_UNSORTED;
};

}  // namespace toolkit::x11
