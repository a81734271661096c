// The X11 backend. It owns one Xlib connection and the X windows behind the
// toolkit's window ids, copies dirty rectangles of the toolkit's framebuffers
// into them, applies regions as SHAPE bounding and input shapes, and turns X
// events into BackendEvents calls through a table indexed by event type. It
// keeps no pixels: an Expose goes back to the toolkit, which presents again.
// While the program moves a window under a held pointer (a drag), pointer
// positions are root coordinates minus the position the program last gave the
// window, so motion the server reported before a move reached it cannot make
// the drag jump; otherwise they are the server's own window coordinates, which
// stay right when a window manager moved the window.
#include "toolkit/backends/x11/x11_backend.h"

#include "platform/descriptor_poll.h"
#include "toolkit/backends/x11/read_filter.h"
#include "toolkit/backends/x11/shaped_pixels.h"
#include "toolkit/backends/x11/sole_instance.h"
#include "toolkit/graphics/scale.h"
#include "toolkit/backends/window_placement.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace toolkit {
namespace {

constexpr unsigned kAnyButtonMask = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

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
    kAtomCount
};

constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_MOTIF_WM_HINTS",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTED",
    "_NET_WM_MOVERESIZE",
};

// The Motif hints a window manager reads for "no title bar, no frame".
constexpr long kMotifHintsDecorations = 1L << 1;

// _NET_WM_MOVERESIZE: a move that the pointer drives, asked for by the program.
constexpr long kMoveResizeMove = 8;
constexpr long kSourceApplication = 1;

int OnIoError(Display*) {
    // Xlib must not return from here, and there is nothing left to save.
    static constexpr char kMessage[] = "vespra: lost the connection to the X display\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    }
    _exit(1);
}

int OnXError(Display* display, XErrorEvent* error) {
    // Focus asked for on map can race with an unmap or a destroy; losing it then is right.
    if (error->request_code == X_SetInputFocus) return 0;
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vespra: X error: %s (request %d.%d)\n", text, error->request_code, error->minor_code);
    return 0;
}

constexpr std::array<std::pair<unsigned, ShiftFlag>, 6> kShiftMasks = {{
    {ShiftMask, ssShift},
    {ControlMask, ssCtrl},
    {Mod1Mask, ssAlt},
    {Button1Mask, ssLeft},
    {Button2Mask, ssMiddle},
    {Button3Mask, ssRight},
}};

// The state mask of X button `button` (Button1 to Button5).
unsigned MaskOf(unsigned button) { return Button1Mask << (button - Button1); }

ShiftState ShiftOf(unsigned state) {
    ShiftState shift = 0;
    for (const auto& [mask, flag] : kShiftMasks)
        if ((state & mask) != 0) shift |= flag;
    return shift;
}

// Wheel steps (buttons 4 to 7) and the extra side buttons have no toolkit value.
std::optional<MouseButton> ButtonOf(unsigned button) {
    switch (button) {
    case Button1: return MouseButton::Left;
    case Button2: return MouseButton::Middle;
    case Button3: return MouseButton::Right;
    default: return std::nullopt;
    }
}

Key KeyOf(KeySym symbol) {
    switch (symbol) {
    case XK_Return:
    case XK_KP_Enter: return Key::Enter;
    case XK_Escape: return Key::Escape;
    case XK_space: return Key::Space;
    default: return Key::Other;
    }
}

bool IsRgb888(const Visual* visual) {
    return visual->c_class == TrueColor && visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF;
}

short ClampShort(int v) { return static_cast<short>(std::clamp(v, SHRT_MIN, SHRT_MAX)); }
unsigned short ClampUShort(int v) { return static_cast<unsigned short>(std::clamp(v, 0, USHRT_MAX)); }

// YXBanded lets the server skip sorting, but it must be true or the request fails.
bool IsYXBanded(const std::vector<XRectangle>& rects) {
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const XRectangle& a = rects[i - 1];
        const XRectangle& b = rects[i];
        if (b.y == a.y) {
            if (b.height != a.height || b.x < a.x + a.width) return false;
        } else if (b.y < a.y + a.height) {
            return false;
        }
    }
    return true;
}

// Xlib copies a part narrower than an image through a scratch buffer that it
// keeps as large as the largest request; bands of this size keep it small.
int BandRows(int width) {
    constexpr int kBandBytes = 16 * 1024;
    return std::max(1, kBandBytes / (width * 4));
}

// An image header over 32-bit 0x00RRGGBB (or, at depth 32, 0xAARRGGBB) pixels.
XImage PixelImage(Pixel* pixels, int width, int height, int depth) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels);
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    if (XInitImage(&image) == 0) throw std::runtime_error("Xlib refused the framebuffer's image format");
    return image;
}

class X11Backend final : public Backend {
public:
    X11Backend();
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    WindowId CreateWindow(const WindowSpec& request) override;
    void DestroyWindow(WindowId window) override;
    void MoveWindow(WindowId window, Point topLeft) override;
    void SetVisible(WindowId window, bool visible) override;
    void SetIcon(WindowId window, const Bitmap& icon) override;
    void SetShape(WindowId window, const platform::Region* shape) override;
    void Present(WindowId window, const Bitmap& framebuffer, Rect dirty) override;
    void SetPointerCapture(WindowId window, bool captured) override;
    void Activate(WindowId window) override;
    TimePoint Now() override;
    void WaitAndDispatch(std::optional<TimePoint> deadline, std::span<const platform::WatchedDescriptor> watched,
                         BackendEvents& events) override;
    SystemMetrics Metrics() override { return metrics_; }
    bool ClaimSoleInstance() override;

    unsigned long XidOf(WindowId window) const;
    void Sync() { XSync(display_, False); }

private:
    struct NativeWindow {
        WindowId Id = 0;
        ::Window Xid = None;
        GC Gc = nullptr;
        WindowKind Kind = WindowKind::Main;
        bool Argb = false;      // 32-bit visual: pixels outside the shape are transparent
        int ClientWidth = 0;    // the size the toolkit asked for
        int ClientHeight = 0;
        int Width = 0;          // the X window: the client area up to the shape's right and bottom edges
        int Height = 0;
        std::optional<platform::Region> Shape;
        Point LastPlaced;            // where the program last put the window
        bool MovedByProgram = false;  // moved by the program while the pointer is held
        std::vector<Point> UnconfirmedMoves;  // the program's moves whose ConfigureNotify is still to come
        Point LastConfirmed;    // where the last of them was seen carried out
        bool Placed = false;    // the first map found it a place on the monitors
        Point AskedPlace;       // where the program asked to be first shown
        bool AwaitingPlacement = false;  // shown, and the manager's first place for it still to come
        unsigned HandedOverButton = 0;  // the held button of a drag the window manager now drives
        Rect Exposed;           // gathered until the last Expose of a series
        bool Mapped = false;
        bool Framed = false;    // a window manager's frame is its parent
        bool Active = false;
        bool FocusOnMap = false;
    };

    using Handler = void (X11Backend::*)(XEvent&);
    static const std::array<Handler, LASTEvent> kHandlers;

    void ChooseVisual();
    void ChooseArgbVisual();
    std::vector<Monitor> Monitors();
    void PlaceOnFirstMap(NativeWindow& window);
    void HandOverDrag(NativeWindow& window);
    void ManagerMovesWindows();
    void EndHandedOverDrag(NativeWindow& window, Point position, unsigned state);
    void Resize(NativeWindow& window, int width, int height);
    void PresentShaped(NativeWindow& window, const Bitmap& framebuffer, Rect area, int bandRows);
    void DeliverOwnChanges();
    void ReadMetrics();
    void SetProperties(const NativeWindow& window, const WindowSpec& request);
    void SetTitle(::Window xid, const std::string& title);
    void SetNormalHints(const NativeWindow& window);
    void SetAtoms(::Window xid, Atom property, const std::vector<Atom>& values);
    std::vector<unsigned long> ReadCardinals(::Window xid, Atom property, Atom type);
    bool WindowManagerRunning();
    bool WindowManagerSupports(Atom feature);

    NativeWindow* Find(WindowId window);
    NativeWindow* FindX(::Window xid);
    Point ToWindow(NativeWindow& window, int rootX, int rootY, int x, int y, unsigned state);
    void SetActive(NativeWindow& window, bool active);
    template <class Call>
    void Deliver(Call&& call);

    void OnKeyPress(XEvent& event);
    void OnButtonPress(XEvent& event);
    void OnButtonRelease(XEvent& event);
    void OnMotion(XEvent& event);
    void OnEnter(XEvent& event);
    void OnLeave(XEvent& event);
    void OnFocusIn(XEvent& event);
    void OnFocusOut(XEvent& event);
    void OnExpose(XEvent& event);
    static bool KeepExpose(Display* display, const XEvent& event);
    void OnMap(XEvent& event);
    void OnUnmap(XEvent& event);
    void OnClientMessage(XEvent& event);
    void OnMappingChange(XEvent& event);
    void OnReparent(XEvent& event);
    void OnConfigure(XEvent& event);

    Display* display_ = nullptr;
    std::string displayName_;
    int screen_ = 0;
    ::Window root_ = None;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Colormap colormap_ = None;
    bool ownColormap_ = false;
    Visual* argbVisual_ = nullptr;  // none where the server offers no 32-bit TrueColor visual
    Colormap argbColormap_ = None;
    std::vector<Pixel> shapedBand_;  // a band of shaped pixels on its way to the server
    std::array<Atom, kAtomCount> atoms_{};
    SystemMetrics metrics_;

    std::unordered_map<WindowId, NativeWindow> windows_;
    WindowId nextId_ = 1;
    std::unique_ptr<x11::SoleInstance> instance_;
    ::Window grabbed_ = None;
    unsigned buttonsHeld_ = 0;  // X button masks after the last pointer event
    Point pressRoot_;           // where the last press was, in root coordinates
    // The window manager kept a window where it was when the program moved it:
    // from then on drags are handed to the manager.
    bool managerMovesWindows_ = false;
    // What the backend did on its own, told to the toolkit at the next wait.
    std::vector<std::pair<WindowId, Point>> placed_;
    std::vector<WindowId> reshaped_;
    Time lastUserTime_ = CurrentTime;

    BackendEvents* events_ = nullptr;  // set only inside WaitAndDispatch
    bool delivered_ = false;

    // KeepExpose is called by Xlib without an argument of its own: the
    // backends are found by their display.
    static std::vector<X11Backend*> live_;
};

std::vector<X11Backend*> X11Backend::live_;

const std::array<X11Backend::Handler, LASTEvent> X11Backend::kHandlers = [] {
    std::array<Handler, LASTEvent> table{};
    table[KeyPress] = &X11Backend::OnKeyPress;
    table[ButtonPress] = &X11Backend::OnButtonPress;
    table[ButtonRelease] = &X11Backend::OnButtonRelease;
    table[MotionNotify] = &X11Backend::OnMotion;
    table[EnterNotify] = &X11Backend::OnEnter;
    table[LeaveNotify] = &X11Backend::OnLeave;
    table[FocusIn] = &X11Backend::OnFocusIn;
    table[FocusOut] = &X11Backend::OnFocusOut;
    table[Expose] = &X11Backend::OnExpose;
    table[MapNotify] = &X11Backend::OnMap;
    table[UnmapNotify] = &X11Backend::OnUnmap;
    table[ClientMessage] = &X11Backend::OnClientMessage;
    table[MappingNotify] = &X11Backend::OnMappingChange;
    table[ReparentNotify] = &X11Backend::OnReparent;
    table[ConfigureNotify] = &X11Backend::OnConfigure;
    return table;
}();

X11Backend::X11Backend() {
    // A write to a server that has gone must reach the I/O error handler, not
    // end the process by SIGPIPE without a word. Left alone if the program set it.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(OnIoError);
    displayName_ = XDisplayName(nullptr);
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        std::string message = "cannot open the X display \"" + displayName_ + "\"";
        if (displayName_.empty()) message += " (DISPLAY is not set)";
        throw std::runtime_error(message);
    }
    XSetErrorHandler(OnXError);
    try {
        screen_ = DefaultScreen(display_);
        root_ = RootWindow(display_, screen_);
        int shapeEvent = 0;
        int shapeError = 0;
        int major = 0;
        int minor = 0;
        // Input shapes came with SHAPE 1.1.
        if (!XShapeQueryExtension(display_, &shapeEvent, &shapeError) || !XShapeQueryVersion(display_, &major, &minor) ||
            major * 100 + minor < 101)
            throw std::runtime_error("the X display \"" + displayName_ + "\" has no SHAPE extension 1.1");
        ChooseVisual();
        ChooseArgbVisual();
        XInternAtoms(display_, const_cast<char**>(kAtomNames.data()), kAtomCount, False, atoms_.data());
        ReadMetrics();
        x11::FilterAsRead(display_, Expose, KeepExpose);
        live_.push_back(this);
    } catch (...) {
        XCloseDisplay(display_);
        throw;
    }
}

X11Backend::~X11Backend() {
    std::erase(live_, this);
    for (auto& [id, window] : windows_) {
        XFreeGC(display_, window.Gc);
        XDestroyWindow(display_, window.Xid);
    }
    if (ownColormap_) XFreeColormap(display_, colormap_);
    if (argbColormap_ != None) XFreeColormap(display_, argbColormap_);
    instance_.reset();
    XCloseDisplay(display_);
}

// Framebuffer pixels are 0x00RRGGBB, so the window needs a visual that takes them as they are.
void X11Backend::ChooseVisual() {
    Visual* visual = DefaultVisual(display_, screen_);
    if (DefaultDepth(display_, screen_) == 24 && IsRgb888(visual)) {
        visual_ = visual;
        depth_ = 24;
        colormap_ = DefaultColormap(display_, screen_);
        return;
    }
    XVisualInfo info{};
    if (!XMatchVisualInfo(display_, screen_, 24, TrueColor, &info) || !IsRgb888(info.visual))
        throw std::runtime_error("the X display \"" + displayName_ + "\" offers no 24-bit TrueColor visual");
    visual_ = info.visual;
    depth_ = 24;
    colormap_ = XCreateColormap(display_, root_, visual_, AllocNone);
    ownColormap_ = true;
}

// Compositors that ignore X shapes (wlroots, weston) still honour alpha; the
// alpha byte sits above the framebuffer's 0x00RRGGBB.
void X11Backend::ChooseArgbVisual() {
    XVisualInfo info{};
    if (!XMatchVisualInfo(display_, screen_, 32, TrueColor, &info) || !IsRgb888(info.visual)) return;
    argbVisual_ = info.visual;
    argbColormap_ = XCreateColormap(display_, root_, argbVisual_, AllocNone);
}

// The classic resource is the only desktop-neutral source; the toolkit's defaults stand otherwise.
void X11Backend::ReadMetrics() {
    // Desktops publish the scale the user chose as Xft.dpi in the resource database.
    if (const char* dpi = XGetDefault(display_, "Xft", "dpi")) metrics_.Scale = ScaleForDpi(std::strtod(dpi, nullptr));
    const char* value = XGetDefault(display_, "vespra", "multiClickTime");
    if (value == nullptr) return;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && ms >= 100 && ms <= 5000) metrics_.DoubleClickTime = std::chrono::milliseconds(ms);
}

WindowId X11Backend::CreateWindow(const WindowSpec& request) {
    NativeWindow window;
    window.Id = nextId_++;
    window.Kind = request.Kind;
    window.ClientWidth = window.Width = std::max(1, request.Bounds.Width());
    window.ClientHeight = window.Height = std::max(1, request.Bounds.Height());
    window.LastPlaced = {request.Bounds.Left, request.Bounds.Top};
    // Only the main window is shaped.
    window.Argb = request.Kind == WindowKind::Main && argbVisual_ != nullptr;

    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask;
    // No background: the framebuffer covers every pixel, so the server need not clear first.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = window.Argb ? argbColormap_ : colormap_;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    if (request.Kind == WindowKind::Tooltip) {
        attributes.override_redirect = True;
        attributes.save_under = True;
        mask |= CWOverrideRedirect | CWSaveUnder;
    } else {
        attributes.event_mask |= KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 EnterWindowMask | LeaveWindowMask | FocusChangeMask;
    }
    window.Xid = XCreateWindow(display_, root_, window.LastPlaced.X, window.LastPlaced.Y, static_cast<unsigned>(window.Width),
                               static_cast<unsigned>(window.Height), 0, window.Argb ? 32 : depth_, InputOutput,
                               window.Argb ? argbVisual_ : visual_, mask, &attributes);
    XGCValues values{};
    values.graphics_exposures = False;
    window.Gc = XCreateGC(display_, window.Xid, GCGraphicsExposures, &values);
    SetProperties(window, request);

    const WindowId id = window.Id;
    windows_.emplace(id, std::move(window));
    return id;
}

void X11Backend::SetProperties(const NativeWindow& window, const WindowSpec& request) {
    const ::Window xid = window.Xid;
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = request.Kind == WindowKind::Tooltip ? False : True;
    hints.initial_state = NormalState;
    XClassHint classHint{const_cast<char*>("vespra"), const_cast<char*>("Vespra")};
    // Also sets WM_CLIENT_MACHINE, which gives _NET_WM_PID its meaning.
    XSetWMProperties(display_, xid, nullptr, nullptr, nullptr, 0, nullptr, &hints, &classHint);
    SetTitle(xid, request.Title);

    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, xid, atoms_[aNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    switch (request.Kind) {
    case WindowKind::Main: {
        SetNormalHints(window);
        // Xlib wants format-32 data as longs.
        const std::array<long, 5> motif = {kMotifHintsDecorations, 0, 0, 0, 0};
        XChangeProperty(display_, xid, atoms_[aMotifWmHints], atoms_[aMotifWmHints], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif.data()), static_cast<int>(motif.size()));
        SetAtoms(xid, atoms_[aNetWmWindowType], {atoms_[aNetWmWindowTypeNormal]});
        break;
    }
    case WindowKind::Dialog: {
        SetNormalHints(window);
        SetAtoms(xid, atoms_[aNetWmWindowType], {atoms_[aNetWmWindowTypeDialog]});
        if (const NativeWindow* owner = Find(request.Owner)) {
            XSetTransientForHint(display_, xid, owner->Xid);
            SetAtoms(xid, atoms_[aNetWmState], {atoms_[aNetWmStateModal]});
        }
        break;
    }
    case WindowKind::Tooltip:
        SetAtoms(xid, atoms_[aNetWmWindowType], {atoms_[aNetWmWindowTypeTooltip]});
        return;
    }
    std::array<Atom, 2> protocols = {atoms_[aWmDeleteWindow], atoms_[aNetWmPing]};
    XSetWMProtocols(display_, xid, protocols.data(), static_cast<int>(protocols.size()));
}

void X11Backend::SetTitle(::Window xid, const std::string& title) {
    const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto* data = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    // Old window managers read WM_NAME only; UTF8_STRING there is what they cope with best.
    XChangeProperty(display_, xid, XA_WM_NAME, ascii ? XA_STRING : atoms_[aUtf8String], 8, PropModeReplace, data, length);
    XChangeProperty(display_, xid, atoms_[aNetWmName], atoms_[aUtf8String], 8, PropModeReplace, data, length);
}

// A window manager keeps a program-placed window where it was put, and the size is fixed.
void X11Backend::SetNormalHints(const NativeWindow& window) {
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = window.LastPlaced.X;
    hints.y = window.LastPlaced.Y;
    hints.width = hints.min_width = hints.max_width = window.Width;
    hints.height = hints.min_height = hints.max_height = window.Height;
    hints.win_gravity = NorthWestGravity;
    XSetWMNormalHints(display_, window.Xid, &hints);
}

void X11Backend::SetAtoms(::Window xid, Atom property, const std::vector<Atom>& values) {
    XChangeProperty(display_, xid, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

std::vector<unsigned long> X11Backend::ReadCardinals(::Window xid, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, xid, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        actualType == type && format == 32 && data != nullptr) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

// Whoever redirects the root's substructure is the window manager; without one we focus ourselves.
bool X11Backend::WindowManagerRunning() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, root_, &attributes) != 0 &&
           (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

bool X11Backend::WindowManagerSupports(Atom feature) {
    if (!WindowManagerRunning()) return false;
    const std::vector<unsigned long> supported = ReadCardinals(root_, atoms_[aNetSupported], XA_ATOM);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

X11Backend::NativeWindow* X11Backend::Find(WindowId window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

X11Backend::NativeWindow* X11Backend::FindX(::Window xid) {
    for (auto& [id, window] : windows_)
        if (window.Xid == xid) return &window;
    return nullptr;
}

unsigned long X11Backend::XidOf(WindowId window) const {
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.Xid;
}

void X11Backend::DestroyWindow(WindowId window) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (grabbed_ == w->Xid) grabbed_ = None;  // the server ends a grab on a destroyed window itself
    XFreeGC(display_, w->Gc);
    XDestroyWindow(display_, w->Xid);
    windows_.erase(window);
}

void X11Backend::MoveWindow(WindowId window, Point topLeft) {
    NativeWindow* w = Find(window);
    if (w == nullptr || (topLeft == w->LastPlaced && w->UnconfirmedMoves.empty())) return;
    const bool dragging = buttonsHeld_ != 0 || grabbed_ == w->Xid;
    if (dragging) w->MovedByProgram = true;
    // The manager drives the drag now; its ConfigureNotify says where the window is.
    if (w->HandedOverButton != 0) return;
    if (dragging && buttonsHeld_ != 0 && managerMovesWindows_) {
        HandOverDrag(*w);
        return;
    }
    w->AwaitingPlacement = false;
    // A manager that ignores moves never confirms them; the oldest then stop mattering.
    constexpr std::size_t kMostUnconfirmed = 64;
    if (w->UnconfirmedMoves.size() == kMostUnconfirmed) w->UnconfirmedMoves.erase(w->UnconfirmedMoves.begin());
    w->UnconfirmedMoves.push_back(topLeft);
    w->LastPlaced = topLeft;
    XMoveWindow(display_, w->Xid, topLeft.X, topLeft.Y);
    // A tip moved to the next control stays above the window it explains.
    if (w->Kind == WindowKind::Tooltip && w->Mapped) XRaiseWindow(display_, w->Xid);
}

// Some managers (sway) keep a floating X window where they put it, whatever
// the program asks, but follow the pointer in a move the program hands them
// while the button is held. Such a manager shows itself at the first map: it
// places the window elsewhere than asked. Nothing later is taken as a sign: a
// loaded manager answers moves late and out of step, a move by someone else
// says nothing of the manager, and handing it the drag would be wrong where
// it honours a move only with the left button (mutter). A framing manager
// has placed the window once it shows the frame; one without frames may
// place it only after it is shown (sway, having first reported the asked
// place), so there the wait ends only with the program's first move.
void X11Backend::ManagerMovesWindows() {
    if (WindowManagerSupports(atoms_[aNetWmMoveResize])) managerMovesWindows_ = true;
}

// The press position tells managers that read it which point was grabbed.
void X11Backend::HandOverDrag(NativeWindow& window) {
    unsigned button = Button1;
    while (button < Button5 && (buttonsHeld_ & MaskOf(button)) == 0) ++button;
    // The manager can take the pointer only once the program lets it go.
    if (grabbed_ != None) {
        XUngrabPointer(display_, CurrentTime);
        grabbed_ = None;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.Xid;
    event.xclient.message_type = atoms_[aNetWmMoveResize];
    event.xclient.format = 32;
    event.xclient.data.l[0] = pressRoot_.X;
    event.xclient.data.l[1] = pressRoot_.Y;
    event.xclient.data.l[2] = kMoveResizeMove;
    event.xclient.data.l[3] = static_cast<long>(button);
    event.xclient.data.l[4] = kSourceApplication;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    window.HandedOverButton = button;
    window.UnconfirmedMoves.clear();
}

// The manager ends its move at the release and keeps the release to itself;
// Xwayland reports one when the pointer comes back. Whichever comes first, the
// toolkit learns that the button is up.
void X11Backend::EndHandedOverDrag(NativeWindow& window, Point position, unsigned state) {
    const unsigned button = std::exchange(window.HandedOverButton, 0u);
    if (button == 0 || (state & MaskOf(button)) != 0) {
        window.HandedOverButton = button;
        return;
    }
    window.MovedByProgram = false;
    const std::optional<MouseButton> released = ButtonOf(button);
    if (!released) return;
    const ShiftState shift = ShiftOf(state);
    Deliver([&](BackendEvents& e) { e.ButtonReleased(window.Id, *released, position, shift); });
}

void X11Backend::SetVisible(WindowId window, bool visible) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (!visible) {
        // Withdrawn, not iconic: the task-bar entry goes with it.
        XWithdrawWindow(display_, w->Xid, screen_);
        return;
    }
    switch (w->Kind) {
    case WindowKind::Main:
        if (!w->Placed) PlaceOnFirstMap(*w);
        SetNormalHints(*w);  // a manager places a remapped window anew
        XMapWindow(display_, w->Xid);
        break;
    case WindowKind::Dialog:
        SetNormalHints(*w);
        XMapRaised(display_, w->Xid);
        break;
    // Above every other window, the program's own too, each time it shows.
    case WindowKind::Tooltip: XMapRaised(display_, w->Xid); break;
    }
}

// A frameless window opened off every monitor could never be reached.
void X11Backend::PlaceOnFirstMap(NativeWindow& window) {
    window.Placed = true;
    window.AwaitingPlacement = true;
    const Point place = PlaceOnMonitors(Rect::FromSize(window.LastPlaced.X, window.LastPlaced.Y, window.Width, window.Height),
                                        Monitors());
    window.AskedPlace = place;
    if (place == window.LastPlaced) return;
    window.LastPlaced = place;
    XMoveWindow(display_, window.Xid, place.X, place.Y);
    placed_.emplace_back(window.Id, place);
}

// RandR's monitors, else Xinerama's screens, else the root window.
std::vector<Monitor> X11Backend::Monitors() {
    std::vector<Monitor> monitors;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display_, &event, &error) && XRRQueryVersion(display_, &major, &minor) &&
        major * 100 + minor >= 105) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back({Rect::FromSize(info[i].x, info[i].y, info[i].width, info[i].height),
                                    info[i].primary != 0});
            XRRFreeMonitors(info);
        }
    }
    if (monitors.empty() && XineramaQueryExtension(display_, &event, &error) && XineramaIsActive(display_)) {
        int count = 0;
        if (XineramaScreenInfo* screens = XineramaQueryScreens(display_, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back({Rect::FromSize(screens[i].x_org, screens[i].y_org, screens[i].width,
                                                   screens[i].height),
                                    i == 0});
            XFree(screens);
        }
    }
    if (monitors.empty())
        monitors.push_back({Rect::FromSize(0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)), true});
    return monitors;
}

void X11Backend::SetIcon(WindowId window, const Bitmap& icon) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (icon.Empty()) {
        XDeleteProperty(display_, w->Xid, atoms_[aNetWmIcon]);
        return;
    }
    // Width, height, then ARGB rows; Xlib wants each 32-bit item in a long.
    std::vector<unsigned long> data;
    data.reserve(2 + icon.Pixels().size());
    data.push_back(static_cast<unsigned long>(icon.Width()));
    data.push_back(static_cast<unsigned long>(icon.Height()));
    for (const Pixel p : icon.Pixels()) data.push_back(0xFF000000UL | (p & 0x00FFFFFFUL));
    XChangeProperty(display_, w->Xid, atoms_[aNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The X window ends at the shape's right and bottom edges: compositors that
// ignore X shapes then show nothing beyond what the shape can show.
void X11Backend::SetShape(WindowId window, const platform::Region* shape) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (shape == nullptr) w->Shape.reset();
    else w->Shape = *shape;
    const Rect bounds = shape != nullptr ? shape->Bounds() : Rect{};
    Resize(*w, shape != nullptr ? std::clamp(bounds.Right, 1, w->ClientWidth) : w->ClientWidth,
           shape != nullptr ? std::clamp(bounds.Bottom, 1, w->ClientHeight) : w->ClientHeight);
    // The transparent pixels follow the shape: what it now shows is painted
    // anew. A window not yet on screen is painted whole when it is exposed.
    if (w->Argb && w->Mapped) reshaped_.push_back(w->Id);
    if (shape == nullptr) {
        XShapeCombineMask(display_, w->Xid, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(display_, w->Xid, ShapeInput, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rects;
    for (const Rect& r : shape->ToRects())
        if (!r.Empty())
            rects.push_back({ClampShort(r.Left), ClampShort(r.Top), ClampUShort(r.Width()), ClampUShort(r.Height())});
    const int ordering = IsYXBanded(rects) ? YXBanded : Unsorted;
    const int count = static_cast<int>(rects.size());
    XShapeCombineRectangles(display_, w->Xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet, ordering);
    XShapeCombineRectangles(display_, w->Xid, ShapeInput, 0, 0, rects.data(), count, ShapeSet, ordering);
}

void X11Backend::Resize(NativeWindow& window, int width, int height) {
    if (width == window.Width && height == window.Height) return;
    window.Width = width;
    window.Height = height;
    if (window.Kind != WindowKind::Tooltip) SetNormalHints(window);
    XResizeWindow(display_, window.Xid, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11Backend::Present(WindowId window, const Bitmap& framebuffer, Rect dirty) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    const Rect area =
        dirty.Intersect({0, 0, std::min(framebuffer.Width(), w->Width), std::min(framebuffer.Height(), w->Height)});
    if (area.Empty()) return;
    const int bandRows = BandRows(area.Width());
    if (w->Argb) {
        PresentShaped(*w, framebuffer, area, bandRows);
        return;
    }
    // An image header over the toolkit's pixels; XPutImage sends only `area` of it.
    XImage image = PixelImage(const_cast<Pixel*>(framebuffer.Pixels().data()), framebuffer.Width(),
                              framebuffer.Height(), depth_);
    for (int top = area.Top; top < area.Bottom; top += bandRows)
        XPutImage(display_, w->Xid, w->Gc, &image, area.Left, top, area.Left, top,
                  static_cast<unsigned>(area.Width()), static_cast<unsigned>(std::min(bandRows, area.Bottom - top)));
}

// The pixels go through a band of their own, alpha set from the shape.
void X11Backend::PresentShaped(NativeWindow& window, const Bitmap& framebuffer, Rect area, int bandRows) {
    shapedBand_.resize(static_cast<std::size_t>(bandRows) * static_cast<std::size_t>(area.Width()));
    XImage image = PixelImage(shapedBand_.data(), area.Width(), bandRows, 32);
    const platform::Region* shape = window.Shape ? &*window.Shape : nullptr;
    for (int top = area.Top; top < area.Bottom; top += bandRows) {
        const int rows = std::min(bandRows, area.Bottom - top);
        x11::CopyShaped(framebuffer, shape, {area.Left, top, area.Right, top + rows}, shapedBand_.data());
        XPutImage(display_, window.Xid, window.Gc, &image, 0, 0, area.Left, top, static_cast<unsigned>(area.Width()),
                  static_cast<unsigned>(rows));
    }
}

void X11Backend::SetPointerCapture(WindowId window, bool captured) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (captured) {
        // X grabs on a press anyway, but only until all buttons are up; this grab
        // also holds a capture taken without a button and ends only when asked to.
        const int status = XGrabPointer(display_, w->Xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (status == GrabSuccess) grabbed_ = w->Xid;
    } else if (grabbed_ == w->Xid) {
        XUngrabPointer(display_, CurrentTime);
        grabbed_ = None;
    }
}

void X11Backend::Activate(WindowId window) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (WindowManagerSupports(atoms_[aNetActiveWindow])) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w->Xid;
        event.xclient.message_type = atoms_[aNetActiveWindow];
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // from an application
        event.xclient.data.l[1] = static_cast<long>(lastUserTime_);
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
    XRaiseWindow(display_, w->Xid);
    // Focus needs a viewable window; one just shown gets it when the map arrives.
    if (w->Mapped) XSetInputFocus(display_, w->Xid, RevertToParent, CurrentTime);
    else w->FocusOnMap = true;
}

TimePoint X11Backend::Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return TimePoint{static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000};
}

void X11Backend::WaitAndDispatch(std::optional<TimePoint> deadline,
                                 std::span<const platform::WatchedDescriptor> watched, BackendEvents& events) {
    events_ = &events;
    delivered_ = false;
    // Handlers may throw through here; the pointer must not outlive the call.
    struct Forget {
        BackendEvents*& Events;
        ~Forget() { Events = nullptr; }
    } forget{events_};
    DeliverOwnChanges();

    // The X connection first, then what the application watches.
    std::vector<platform::WatchedDescriptor> waitOn{{ConnectionNumber(display_), platform::kReadable}};
    waitOn.insert(waitOn.end(), watched.begin(), watched.end());
    // After a wait in which the socket stayed quiet there is nothing to read
    // and, since nothing was sent meanwhile, nothing to flush.
    bool socketReady = true;
    while (true) {
        // XPending flushes, then reads what the socket holds without blocking
        // and moves it into Xlib's queue; once it finds that queue empty,
        // no event waits anywhere in the client library.
        if (socketReady)
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type >= 0 && event.type < LASTEvent && kHandlers[event.type] != nullptr)
                    (this->*kHandlers[event.type])(event);
            }
        if (delivered_) return;
        std::optional<std::chrono::milliseconds> timeout;
        if (deadline) {
            const auto left = (*deadline - Now()).count();
            if (left <= 0) return;
            // Rounded up: waking a little early would only mean polling again.
            timeout = std::chrono::milliseconds((left + 999) / 1000);
        }
        const std::vector<unsigned> ready = platform::PollDescriptors(waitOn, timeout);
        socketReady = ready[0] != 0;
        for (std::size_t i = 1; i < ready.size(); ++i)
            if (ready[i] != 0) {
                const int descriptor = waitOn[i].Descriptor;
                Deliver([&](BackendEvents& e) { e.DescriptorReady(descriptor, ready[i]); });
            }
        if (delivered_) return;
    }
}

void X11Backend::DeliverOwnChanges() {
    for (const auto& [id, place] : std::exchange(placed_, {}))
        if (Find(id) != nullptr) Deliver([&](BackendEvents& e) { e.WindowMoved(id, place); });
    for (const WindowId id : std::exchange(reshaped_, {}))
        if (const NativeWindow* w = Find(id))
            Deliver([&](BackendEvents& e) { e.Exposed(id, {0, 0, w->Width, w->Height}); });
}

template <class Call>
void X11Backend::Deliver(Call&& call) {
    delivered_ = true;
    call(*events_);
}

// `state` is what was held before the event. A drag measures from the
// program's own position: the server may still report motion made before the
// program's last moves reached it, and measuring from the server's position
// then would move the window twice. Outside a drag the server's coordinates
// are right even when someone else moved the window.
Point X11Backend::ToWindow(NativeWindow& window, int rootX, int rootY, int x, int y, unsigned state) {
    if ((state & kAnyButtonMask) == 0 && grabbed_ != window.Xid) window.MovedByProgram = false;
    if (window.MovedByProgram) return {rootX - window.LastPlaced.X, rootY - window.LastPlaced.Y};
    return {x, y};
}

void X11Backend::SetActive(NativeWindow& window, bool active) {
    if (window.Active == active) return;
    window.Active = active;
    const WindowId id = window.Id;
    Deliver([&](BackendEvents& e) { e.ActiveChanged(id, active); });
}

void X11Backend::OnKeyPress(XEvent& event) {
    NativeWindow* w = FindX(event.xkey.window);
    if (w == nullptr) return;
    lastUserTime_ = event.xkey.time;
    const Key key = KeyOf(XLookupKeysym(&event.xkey, 0));
    Deliver([&](BackendEvents& e) { e.KeyPressed(w->Id, key); });
}

// The shift state says what is held at the time of the event, as on Windows:
// a press includes its own button, a release no longer does.
void X11Backend::OnButtonPress(XEvent& event) {
    const XButtonEvent& b = event.xbutton;
    const std::optional<MouseButton> button = ButtonOf(b.button);
    NativeWindow* w = FindX(b.window);
    if (!button || w == nullptr) return;
    lastUserTime_ = b.time;
    const Point position = ToWindow(*w, b.x_root, b.y_root, b.x, b.y, b.state);
    EndHandedOverDrag(*w, position, b.state);
    pressRoot_ = {b.x_root, b.y_root};
    buttonsHeld_ = (b.state & kAnyButtonMask) | MaskOf(b.button);
    const ShiftState shift = ShiftOf(b.state) | ButtonFlag(*button);
    Deliver([&](BackendEvents& e) { e.ButtonPressed(w->Id, *button, position, shift); });
}

void X11Backend::OnButtonRelease(XEvent& event) {
    const XButtonEvent& b = event.xbutton;
    const std::optional<MouseButton> button = ButtonOf(b.button);
    NativeWindow* w = FindX(b.window);
    if (!button || w == nullptr) return;
    lastUserTime_ = b.time;
    const Point position = ToWindow(*w, b.x_root, b.y_root, b.x, b.y, b.state);
    if (b.button == w->HandedOverButton) w->HandedOverButton = 0;
    buttonsHeld_ = b.state & kAnyButtonMask & ~MaskOf(b.button);
    const ShiftState shift = ShiftOf(b.state) & ~ButtonFlag(*button);
    Deliver([&](BackendEvents& e) { e.ButtonReleased(w->Id, *button, position, shift); });
}

void X11Backend::OnMotion(XEvent& event) {
    // A drag brings bursts of motion; only the newest position matters.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(display_, &event);
    }
    const XMotionEvent& m = event.xmotion;
    NativeWindow* w = FindX(m.window);
    if (w == nullptr) return;
    const Point position = ToWindow(*w, m.x_root, m.y_root, m.x, m.y, m.state);
    EndHandedOverDrag(*w, position, m.state);
    buttonsHeld_ = m.state & kAnyButtonMask;
    const ShiftState shift = ShiftOf(m.state);
    Deliver([&](BackendEvents& e) { e.PointerMoved(w->Id, position, shift); });
}

// A grab's own crossings are not the user's, nor are those into and out of a
// child. NotifyUngrab counts: a capture released outside the window is a
// leave the grab had held back.
bool IsUsersCrossing(const XCrossingEvent& c) {
    return (c.mode == NotifyNormal || c.mode == NotifyUngrab) && c.detail != NotifyInferior;
}

// Entering reports a position, so a window shown or reshaped under a resting
// pointer learns where it is.
void X11Backend::OnEnter(XEvent& event) {
    const XCrossingEvent& c = event.xcrossing;
    if (!IsUsersCrossing(c)) return;
    NativeWindow* w = FindX(c.window);
    if (w == nullptr) return;
    const Point position = ToWindow(*w, c.x_root, c.y_root, c.x, c.y, c.state);
    EndHandedOverDrag(*w, position, c.state);
    const ShiftState shift = ShiftOf(c.state);
    Deliver([&](BackendEvents& e) { e.PointerMoved(w->Id, position, shift); });
}

void X11Backend::OnLeave(XEvent& event) {
    const XCrossingEvent& c = event.xcrossing;
    if (!IsUsersCrossing(c)) return;
    NativeWindow* w = FindX(c.window);
    if (w == nullptr) return;
    Deliver([&](BackendEvents& e) { e.PointerLeft(w->Id); });
}

// Keyboard grabs (a window manager's switcher) and pointer-root focus do not
// change which window is active.
void X11Backend::OnFocusIn(XEvent& event) {
    const XFocusChangeEvent& f = event.xfocus;
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) return;
    if (NativeWindow* w = FindX(f.window)) SetActive(*w, true);
}

void X11Backend::OnFocusOut(XEvent& event) {
    const XFocusChangeEvent& f = event.xfocus;
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) return;
    if (NativeWindow* w = FindX(f.window)) SetActive(*w, false);
}

// Xlib reads every event the socket holds whenever it reads, keeps each in
// its queue until the program takes it, and keeps the queue's entries for
// ever after: a flood of Exposes that announce more to come (count > 0) would
// stay as tens of megabytes. Those are merged into the window's pending area
// as Xlib reads them and never queued; the last of a series, count 0, is
// queued as always and delivers the whole area.
bool X11Backend::KeepExpose(Display* display, const XEvent& event) {
    const XExposeEvent& x = event.xexpose;
    if (x.count == 0) return true;
    const auto owner = std::find_if(live_.begin(), live_.end(), [display](X11Backend* b) { return b->display_ == display; });
    if (owner == live_.end()) return false;
    if (NativeWindow* w = (*owner)->FindX(x.window))
        w->Exposed = w->Exposed.Union(Rect::FromSize(x.x, x.y, x.width, x.height));
    return false;
}

void X11Backend::OnExpose(XEvent& event) {
    const XExposeEvent& x = event.xexpose;
    NativeWindow* w = FindX(x.window);
    if (w == nullptr) return;
    // A manager that frames the window puts the frame in place, and reports
    // a place other than the one asked, before it shows the frame.
    if (w->Framed) w->AwaitingPlacement = false;
    w->Exposed = w->Exposed.Union(Rect::FromSize(x.x, x.y, x.width, x.height));
    if (x.count > 0) return;
    const Rect area = std::exchange(w->Exposed, Rect{});
    Deliver([&](BackendEvents& e) { e.Exposed(w->Id, area); });
}

void X11Backend::OnMap(XEvent& event) {
    NativeWindow* w = FindX(event.xmap.window);
    if (w == nullptr) return;
    w->Mapped = true;
    if (w->Kind == WindowKind::Tooltip) return;
    if (w->FocusOnMap || !WindowManagerRunning()) XSetInputFocus(display_, w->Xid, RevertToParent, CurrentTime);
    w->FocusOnMap = false;
}

void X11Backend::OnUnmap(XEvent& event) {
    NativeWindow* w = FindX(event.xunmap.window);
    if (w == nullptr) return;
    w->Mapped = false;
    if (grabbed_ == w->Xid) grabbed_ = None;  // a grab ends when its window stops being viewable
}

bool X11Backend::ClaimSoleInstance() {
    if (!instance_) instance_ = std::make_unique<x11::SoleInstance>(display_, screen_);
    return instance_->Claim();
}

void X11Backend::OnClientMessage(XEvent& event) {
    XClientMessageEvent& message = event.xclient;
    if (instance_ && instance_->IsShowRequest(event)) {
        // The later start was the user's doing: its time lets us take the focus.
        lastUserTime_ = static_cast<Time>(message.data.l[0]);
        Deliver([](BackendEvents& e) { e.ShowRequested(); });
        return;
    }
    if (message.message_type != atoms_[aWmProtocols] || message.format != 32) return;
    NativeWindow* w = FindX(message.window);
    if (w == nullptr) return;
    const Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == atoms_[aWmDeleteWindow]) {
        Deliver([&](BackendEvents& e) { e.CloseRequested(w->Id); });
    } else if (protocol == atoms_[aNetWmPing]) {
        // Answering tells the window manager we are not hung.
        message.window = root_;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
}

void X11Backend::OnMappingChange(XEvent& event) { XRefreshKeyboardMapping(&event.xmapping); }

// Events come in order, so at each ConfigureNotify this is its window's parent as it was then.
void X11Backend::OnReparent(XEvent& event) {
    if (NativeWindow* w = FindX(event.xreparent.window)) w->Framed = event.xreparent.parent != root_;
}

// A move the program did not make (the user through the window manager, or
// the manager placing the window) is told to the toolkit, so a later drag
// starts from where the window really is.
void X11Backend::OnConfigure(XEvent& event) {
    const XConfigureEvent& c = event.xconfigure;
    NativeWindow* w = FindX(c.window);
    if (w == nullptr) return;
    // The server's own event gives the place in the parent the window had
    // then: right under the root, the place on screen; in a frame, only the
    // place in the frame, and the manager reports moves of the frame with a
    // synthetic event. Asking the server where the window is now could catch a
    // frame not yet put in place (openbox makes it at 0,0).
    if (!c.send_event && w->Framed) return;
    const Point position{c.x, c.y};
    if (w->AwaitingPlacement && w->UnconfirmedMoves.empty() && position != w->AskedPlace) {
        w->AwaitingPlacement = false;
        ManagerMovesWindows();
    }
    // A move of the program's comes back once from the server and, under a
    // manager, once more from the manager, sometimes after the next move.
    const auto ours = std::find(w->UnconfirmedMoves.begin(), w->UnconfirmedMoves.end(), position);
    if (ours != w->UnconfirmedMoves.end()) {
        w->UnconfirmedMoves.erase(w->UnconfirmedMoves.begin(), ours + 1);
        w->LastConfirmed = position;
        return;
    }
    if (position == w->LastConfirmed && w->MovedByProgram) return;
    // During the program's own drag, moves are the program's; in a handed-over
    // one they are the manager's, and the toolkit follows them.
    if (position == w->LastPlaced || (w->MovedByProgram && w->HandedOverButton == 0)) return;
    w->LastPlaced = position;
    const WindowId id = w->Id;
    Deliver([&](BackendEvents& e) { e.WindowMoved(id, position); });
}

}  // namespace

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<X11Backend>(); }

namespace x11 {

unsigned long NativeWindow(Backend& backend, WindowId window) {
    auto* x = dynamic_cast<X11Backend*>(&backend);
    return x == nullptr ? 0 : x->XidOf(window);
}

void Sync(Backend& backend) {
    if (auto* x = dynamic_cast<X11Backend*>(&backend)) x->Sync();
}

}  // namespace x11
}  // namespace toolkit
