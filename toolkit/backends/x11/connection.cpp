#include "toolkit/backends/x11/connection.h"

#include "platform/posix/sudden_end.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "toolkit/graphics/scale.h"

namespace toolkit::x11 {
namespace {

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
    "WM_LOCALE_NAME",
    nullptr,  // the instance selection: its name is made per screen and user
    "_VESPRA_SHOW",
    "_VESPRA_SHOWN",
};

// XSetWMProtocols and XSetWMProperties intern these themselves.
constexpr AtomIndex kXlibLooksUp[] = {aWmProtocols, aWmLocaleName};

bool XlibLooksUp(std::size_t atom) {
    return std::find(std::begin(kXlibLooksUp), std::end(kXlibLooksUp), atom) != std::end(kXlibLooksUp);
}

int OnIoError(::Display*) {
    // Xlib must not return from here; what is still owed elsewhere (the
    // warning on the desktop) goes first, as far as it can.
    static constexpr char kMessage[] = "vespra: lost the connection to the X display\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    }
    platform::posix::SuddenEnd();
    _exit(1);
}

int OnXError(::Display* display, XErrorEvent* error) {
    // Focus asked for on map can race with an unmap or a destroy; losing it then is right.
    if (error->request_code == X_SetInputFocus) return 0;
    // An answer to a start that has given up waiting, or to a window made up
    // by a client that only pretends to ask, finds no window.
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vespra: X error: %s (request %d.%d)\n", text, error->request_code, error->minor_code);
    return 0;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// An XCB reply, or null for an error, which is then dropped: each caller
// takes a missing answer as "not there".
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

template <typename T>
Reply<T> Take(T* reply, xcb_generic_error_t* error) {
    std::free(error);
    return Reply<T>(reply);
}

bool IsRgb888(const Visual* visual) {
    return visual->c_class == TrueColor && visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF;
}

}  // namespace

Connection::Connection() {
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
        xcb_ = XGetXCBConnection(display_);
        // Asked now, answered with the atoms below: one round trip for all.
        xcb_prefetch_extension_data(xcb_, &xcb_shape_id);
        xcb_prefetch_extension_data(xcb_, &xcb_randr_id);
        ChooseVisual();
        ChooseArgbVisual();
        InternAtoms();
        AskVersions();
        // Tells when _NET_SUPPORTED changes (a window manager starts or goes).
        XSelectInput(display_, root_, PropertyChangeMask);
        ReadMetrics();
    } catch (...) {
        XCloseDisplay(display_);
        throw;
    }
}

Connection::~Connection() {
    if (ownColormap_) XFreeColormap(display_, colormap_);
    if (argbColormap_ != None) XFreeColormap(display_, argbColormap_);
    XCloseDisplay(display_);
}

// One request each, all sent before the first reply is read. XCB takes the
// answers as they have come, where Xlib reads the socket again for each; only
// the atoms Xlib looks up itself go through it, into its cache. An atom the
// server refuses stays None.
void Connection::InternAtoms() {
    const std::string instance = "_VESPRA_INSTANCE_S" + std::to_string(screen_) + "_U" + std::to_string(getuid());
    std::array<const char*, kAtomCount> names = kAtomNames;
    names[aVespraInstance] = instance.c_str();
    std::array<xcb_intern_atom_cookie_t, kAtomCount> asked{};
    for (std::size_t i = 0; i < kAtomCount; ++i)
        if (!XlibLooksUp(i))
            asked[i] = xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<char*, std::size(kXlibLooksUp)> cachedNames{};
    std::array<Atom, std::size(kXlibLooksUp)> cached{};
    for (std::size_t i = 0; i < cachedNames.size(); ++i) cachedNames[i] = const_cast<char*>(names[kXlibLooksUp[i]]);
    XInternAtoms(display_, cachedNames.data(), static_cast<int>(cachedNames.size()), False, cached.data());
    for (std::size_t i = 0; i < cached.size(); ++i) atoms_[kXlibLooksUp[i]] = cached[i];
    for (std::size_t i = 0; i < kAtomCount; ++i) {
        if (XlibLooksUp(i)) continue;
        xcb_generic_error_t* error = nullptr;
        if (const auto reply = Take(xcb_intern_atom_reply(xcb_, asked[i], &error), error)) atoms_[i] = reply->atom;
    }
}

// SHAPE must be there; both versions are asked for now and read when first
// needed, by then come with the next round trip (the instance's selection).
void Connection::AskVersions() {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(xcb_, &xcb_shape_id);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb_, &xcb_randr_id);
    if (shape == nullptr || !shape->present) throw std::runtime_error(NoShape());
    shapeAsked_ = xcb_shape_query_version(xcb_).sequence;
    if (randr != nullptr && randr->present) randrAsked_ = xcb_randr_query_version(xcb_, 1, 5).sequence;
}

// SHAPE 1.1 brought input shapes, RandR 1.5 monitors.
void Connection::RequireVersions() const {
    if (!versionsRead_) {
        versionsRead_ = true;
        xcb_generic_error_t* error = nullptr;
        const auto shape = Take(xcb_shape_query_version_reply(xcb_, {shapeAsked_}, &error), error);
        shapeUsable_ = shape && shape->major_version * 100 + shape->minor_version >= 101;
        if (randrAsked_ != 0) {
            const auto randr = Take(xcb_randr_query_version_reply(xcb_, {randrAsked_}, &error), error);
            randrMonitors_ = randr && randr->major_version * 100 + randr->minor_version >= 105;
        }
    }
    if (!shapeUsable_) throw std::runtime_error(NoShape());
}

std::string Connection::NoShape() const {
    return "the X display \"" + displayName_ + "\" has no SHAPE extension 1.1";
}

void Connection::ChooseVisual() {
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
void Connection::ChooseArgbVisual() {
    XVisualInfo info{};
    if (!XMatchVisualInfo(display_, screen_, 32, TrueColor, &info) || !IsRgb888(info.visual)) return;
    argbVisual_ = info.visual;
    argbColormap_ = XCreateColormap(display_, root_, argbVisual_, AllocNone);
}

// The classic resource is the only desktop-neutral source; the toolkit's defaults stand otherwise.
void Connection::ReadMetrics() {
    // Desktops publish the scale the user chose as Xft.dpi in the resource database.
    if (const char* dpi = XGetDefault(display_, "Xft", "dpi")) metrics_.Scale = ScaleForDpi(std::strtod(dpi, nullptr));
    const char* value = XGetDefault(display_, "vespra", "multiClickTime");
    if (value == nullptr) return;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && ms >= 100 && ms <= 5000) metrics_.DoubleClickTime = std::chrono::milliseconds(ms);
}

// RandR's monitors, else Xinerama's screens, else the root window.
std::vector<Monitor> Connection::LookAround() const {
    RequireVersions();
    const ManagerAsked manager = AskForManager();
    xcb_randr_get_monitors_cookie_t monitorsAsked{};
    if (randrMonitors_) monitorsAsked = xcb_randr_get_monitors(xcb_, root_, 1);
    TakeManager(manager);
    xcb_generic_error_t* error = nullptr;
    std::vector<Monitor> monitors;
    if (randrMonitors_) {
        if (const auto reply = Take(xcb_randr_get_monitors_reply(xcb_, monitorsAsked, &error), error)) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it))
                monitors.push_back(
                    {Rect::FromSize(it.data->x, it.data->y, it.data->width, it.data->height), it.data->primary != 0});
        }
    }
    if (monitors.empty()) monitors = XineramaScreens();
    if (monitors.empty())
        monitors.push_back(
            {Rect::FromSize(0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)), true});
    return monitors;
}

// Only where RandR has no monitors: each answer waits for the one before.
std::vector<Monitor> Connection::XineramaScreens() const {
    std::vector<Monitor> screens;
    const xcb_query_extension_reply_t* xinerama = xcb_get_extension_data(xcb_, &xcb_xinerama_id);
    if (xinerama == nullptr || !xinerama->present) return screens;
    xcb_generic_error_t* error = nullptr;
    const auto active = Take(xcb_xinerama_is_active_reply(xcb_, xcb_xinerama_is_active(xcb_), &error), error);
    if (!active || active->state == 0) return screens;
    const auto reply = Take(xcb_xinerama_query_screens_reply(xcb_, xcb_xinerama_query_screens(xcb_), &error), error);
    if (!reply) return screens;
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(reply.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(reply.get());
    for (int i = 0; i < count; ++i)
        screens.push_back({Rect::FromSize(info[i].x_org, info[i].y_org, info[i].width, info[i].height), i == 0});
    return screens;
}

Point Connection::ScreenPlace(::Window xid) const {
    int x = 0;
    int y = 0;
    ::Window child = None;
    XTranslateCoordinates(display_, xid, root_, 0, 0, &x, &y, &child);
    return {x, y};
}

Connection::ManagerAsked Connection::AskForManager() const {
    return {xcb_get_window_attributes(xcb_, root_),
            xcb_get_property(xcb_, 0, root_, atoms_[aNetSupported], XCB_ATOM_ATOM, 0, 4096)};
}

// Whoever redirects the root's substructure is the window manager; without one we focus ourselves.
void Connection::TakeManager(ManagerAsked asked) const {
    xcb_generic_error_t* error = nullptr;
    const auto attributes = Take(xcb_get_window_attributes_reply(xcb_, asked.Attributes, &error), error);
    managerRunning_ = attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    const auto atoms = Take(xcb_get_property_reply(xcb_, asked.Supported, &error), error);
    std::vector<unsigned long> features;
    if (managerRunning_ && atoms && atoms->type == XCB_ATOM_ATOM && atoms->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(atoms.get()));
        features.assign(values, values + xcb_get_property_value_length(atoms.get()) / 4);
    }
    supported_ = std::move(features);
}

void Connection::LookForManager() const { TakeManager(AskForManager()); }

bool Connection::WindowManagerSupports(Atom feature) const {
    if (!supported_) LookForManager();
    return std::find(supported_->begin(), supported_->end(), feature) != supported_->end();
}

bool Connection::ForgetsSupported(const XPropertyEvent& event) {
    if (event.send_event || event.window != root_ || event.atom != atoms_[aNetSupported]) return false;
    supported_.reset();
    return true;
}

}  // namespace toolkit::x11
