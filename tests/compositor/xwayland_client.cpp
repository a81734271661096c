/*
 * Acts as the X client side of a test: it redirects this process to the compositor's X server,
 * shows a plain backdrop window and starts the program above it. ShowBelow comes before
 * LaunchVespra so that the backdrop is mapped first, and before BelowWasPressed, which reads that
 * window's events. LaunchVespra finds the program's window by searching the window tree and keeps
 * it in main_, which Attributes then queries. The probe's one X connection serves all of these.
 */
#include "tests/compositor/xwayland_client.h"

#include <X11/Xutil.h>
#include <stdlib.h>

#include <stdexcept>

namespace compositor {

namespace {

// An empty value removes the variable. If it was not set before, previous stays empty and Restore
// removes it again.
void Replace(const char* name, const std::string& value, std::optional<std::string>& previous) {
    if (const char* old = getenv(name)) previous = old;
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
}

void Restore(const char* name, const std::optional<std::string>& previous) {
    if (previous) setenv(name, previous->c_str(), 1);
    else unsetenv(name);
}

// Xlib's default handler ends the process on an error, yet a window can vanish between being
// listed and being queried. With this handler the query just returns 0 and the search goes on.
int IgnoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

XwaylandClient::XwaylandClient(const std::string& display, const std::string& xauthority) {
    Replace("DISPLAY", display, previousDisplay_);
    Replace("XAUTHORITY", xauthority, previousAuthority_);
    XSetErrorHandler(IgnoreVanishedWindows);
    probe_ = std::make_unique<x11test::Probe>();
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-compositor-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    configDir_ = pattern;
    logind_.StartLogind();
}

XwaylandClient::~XwaylandClient() {
    vespra_.Stop();
    probe_.reset();
    std::error_code ignored;
    // Setting KEEP in the environment, to any value, leaves the directory with the program's log
    // for inspection.
    if (!getenv("KEEP")) std::filesystem::remove_all(configDir_, ignored);
    Restore("DISPLAY", previousDisplay_);
    Restore("XAUTHORITY", previousAuthority_);
}

void XwaylandClient::ShowBelow(int width, int height) {
    Display* d = probe_->Connection();
    below_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, kBelowColor);
    XStoreName(d, below_, "below");
    XSelectInput(d, below_, ButtonPressMask);
    XMapWindow(d, below_);
    XSync(d, False);
    // Under a window manager mapping is only a request, so XSync does not prove that the window is
    // visible; its map state does.
    const bool shown = WaitUntil(std::chrono::seconds(10), [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(d, below_, &attributes) != 0 && attributes.map_state == IsViewable;
    });
    if (!shown) throw std::runtime_error("the compositor did not map the window below");
}

bool XwaylandClient::BelowWasPressed() {
    Display* d = probe_->Connection();
    // Fetches the events the server has already sent. The loop below then empties the queue, so
    // several presses count as one, and a call whose result is dropped clears old presses.
    XSync(d, False);
    bool pressed = false;
    XEvent event;
    while (XCheckWindowEvent(d, below_, ButtonPressMask, &event)) pressed = true;
    return pressed;
}

void XwaylandClient::LaunchVespra() {
    std::vector<std::string> environment = {
        "DBUS_SYSTEM_BUS_ADDRESS=" + logind_.Address(),
        "DBUS_SESSION_BUS_ADDRESS=" + logind_.MissingAddress(),
        "XDG_CONFIG_HOME=" + configDir_.string(),
    };
    vespra_.Start({VESPRA_EXECUTABLE}, environment, configDir_ / "vespra.log");
    Display* d = probe_->Connection();
    const bool shown = WaitUntil(std::chrono::seconds(10), [&] {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return false;
        // A window manager may reparent the window into a frame, so the search covers all
        // descendants of the root, not just its children. The list is copied because Xlib's array
        // must be freed.
        std::vector<::Window> pending(children, children + count);
        if (children != nullptr) XFree(children);
        while (!pending.empty()) {
            const ::Window w = pending.back();
            pending.pop_back();
            XWindowAttributes attributes;
            // A dialog of the program may bear the same title, but it is transient for another
            // window and so is passed over.
            if (probe_->Read(w, "_NET_WM_NAME").Bytes == "Vespra" && probe_->Read(w, "WM_TRANSIENT_FOR").Longs.empty() &&
                XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable) {
                main_ = w;
                return true;
            }
            if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
                pending.insert(pending.end(), children, children + count);
                if (children != nullptr) XFree(children);
            }
        }
        return false;
    });
    if (!shown) throw std::runtime_error("the Vespra window did not appear");
}

XWindowAttributes XwaylandClient::Attributes() const {
    // Zeroed first, so a failed query yields a width and height of 0 rather than stray values.
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe_->Connection(), main_, &attributes);
    return attributes;
}

}  // namespace compositor
