/*
 * Follows the top-level windows of a display by reading the X server's event stream. Pump is the
 * one loop that takes events in; it stamps each with a read time and passes it to Handle, which
 * creates or updates an entry in windows_. Find, WaitForFirstFrame and TickTimes draw their
 * answers from those entries, which are marked destroyed rather than erased. Stop touches just an
 * atomic flag and a pipe, whereas windows_ has no lock, so queries from another thread have to
 * wait until pumping has ended.
 */
#include "bench/window_watcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

// Requests on a window that vanished meanwhile fail harmlessly; Xlib's default would exit.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Xlib ends the process itself if this handler returns, so the children are killed first. _exit
// skips destructors, among them the one that would call XCloseDisplay on the dead connection.
int OnLostDisplay(Display*) {
    std::fputs("benchmark: lost the X display; its processes were killed\n", stderr);
    KillAllChildren();
    _exit(1);
}

}  // namespace

WindowWatcher::WindowWatcher(const std::string& display) {
    // Both handlers are process-wide in Xlib, not tied to this connection, and replace whatever
    // was set before.
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(OnLostDisplay);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open the X display " + display);
    int errorBase = 0;
    if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase)) {
        // A constructor that throws gets no destructor call, so each failure after the open has to
        // close the display itself.
        XCloseDisplay(display_);
        throw std::runtime_error("the X display " + display + " has no DAMAGE extension");
    }
    int major = 1, minor = 1;
    XDamageQueryVersion(display_, &major, &minor);
    root_ = DefaultRootWindow(display_);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    // The round trip makes sure the server has the event selection before the constructor returns,
    // so a program started afterwards cannot create a window unseen.
    XSync(display_, False);
    // Non-blocking at both ends: the drain loop in Pump stops at an empty pipe, and Stop cannot
    // hang on a full one.
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(display_);
        throw std::runtime_error("cannot make a pipe");
    }
}

WindowWatcher::~WindowWatcher() {
    if (display_ != nullptr) XCloseDisplay(display_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
}

void WindowWatcher::Pump(Nanos deadline, const std::function<bool()>& done) {
    Display* d = display_;
    XFlush(d);
    while (!stop_.load() && !(done && done())) {
        // Events already in Xlib's queue have left the socket, so poll would not wake for them; it
        // is used only when the queue is empty.
        if (XQLength(d) == 0) {
            const Nanos left = deadline - MonotonicNow();
            if (left <= 0) return;
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            // Rounded up, so that poll does not return just short of the deadline and spin: with
            // 2.4 ms left it waits 3 ms. The cap keeps the endless deadline of PumpUntilStopped
            // within poll's int.
            const Nanos waitMs = std::min<Nanos>(left / kMillisecond + 1, INT_MAX);
            poll(fds, 2, static_cast<int>(waitMs));
            if (fds[1].revents != 0) {
                char drain[16];
                while (read(wakePipe_[0], drain, sizeof drain) > 0) {
                }
            }
        } else if (MonotonicNow() >= deadline) {
            return;
        }
        // Events read in one go share the time they arrived; a handler's round
        // trip may read more, which then get a fresh time.
        Nanos now = MonotonicNow();
        XEventsQueued(d, QueuedAfterReading);
        while (XQLength(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            bool madeRoundTrip = false;
            Handle(&event, now, madeRoundTrip);
            if (madeRoundTrip) now = MonotonicNow();
        }
        XFlush(d);
    }
}

void WindowWatcher::PumpUntilStopped() { Pump(INT64_MAX); }

void WindowWatcher::Stop() {
    // The flag goes first, so a pump woken by the byte finds it set. If the pipe is full the write
    // fails, but then it is readable already and wakes the pump anyway. Nothing resets the flag:
    // later Pump calls return at once.
    stop_.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &byte, 1);
}

void WindowWatcher::Handle(void* raw, Nanos now, bool& madeRoundTrip) {
    XEvent& event = *static_cast<XEvent*>(raw);
    if (event.type == damageEventBase_ + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const auto found = windows_.find(damage.drawable);
        // Damage before the first map is dropped, so it can neither count as a first frame nor as
        // a tick.
        if (found == windows_.end() || found->second.MappedAt == 0) return;
        WatchedWindow& window = found->second;
        window.Damage.push_back({now, {damage.area.x, damage.area.y, damage.area.width, damage.area.height}});
        // Stays true through flat damage, so the window's image is fetched again at each hit until
        // one shows content. After that a hit costs no round trip.
        const bool first = window.FirstFrameAt == 0;
        if (first) {
            madeRoundTrip = true;
            if (ShowsContent(window)) window.FirstFrameAt = now;
        }
        if (trace_)
            std::fprintf(stderr, "%.3f damage 0x%lx %d,%d %dx%d%s\n", ToMillis(now), window.Xid, damage.area.x,
                         damage.area.y, damage.area.width, damage.area.height,
                         first ? (window.FirstFrameAt != 0 ? " (first frame)" : " (flat)") : "");
        return;
    }
    switch (event.type) {
    case CreateNotify:
        if (event.xcreatewindow.parent == root_ && !event.xcreatewindow.override_redirect) {
            OnCreate(raw, now);
            madeRoundTrip = true;
            if (trace_) std::fprintf(stderr, "%.3f create 0x%lx\n", ToMillis(now), event.xcreatewindow.window);
        }
        break;
    case MapNotify:
        if (event.xmap.event == root_) {
            const auto found = windows_.find(event.xmap.window);
            // Only the first map counts: a window hidden and shown again keeps its original times,
            // pid and name.
            if (found != windows_.end() && found->second.MappedAt == 0) {
                OnMap(found->second, now);
                madeRoundTrip = true;
                if (trace_)
                    std::fprintf(stderr, "%.3f map 0x%lx pid %d \"%s\"\n", ToMillis(now), found->second.Xid,
                                 static_cast<int>(found->second.Pid), found->second.Name.c_str());
            }
        }
        break;
    case ConfigureNotify:
        if (event.xconfigure.event == root_) {
            const auto found = windows_.find(event.xconfigure.window);
            if (found != windows_.end())
                found->second.Geometry = {event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                          event.xconfigure.height};
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.event == root_) {
            const auto found = windows_.find(event.xdestroywindow.window);
            if (found != windows_.end()) found->second.Destroyed = true;
        }
        break;
    default:
        break;
    }
}

void WindowWatcher::OnCreate(void* raw, Nanos now) {
    const XCreateWindowEvent& created = static_cast<XEvent*>(raw)->xcreatewindow;
    WatchedWindow window;
    window.Xid = created.window;
    window.CreatedAt = now;
    window.Geometry = {created.x, created.y, created.width, created.height};
    // Damage must be watched before the program draws; a map that got in first
    // means its first frame may have come before the watch.
    XDamageCreate(display_, created.window, XDamageReportRawRectangles);
    XWindowAttributes attributes{};
    // Asked after the damage request, and the server handles requests in order: a window still
    // unmapped here was watched before its map. If the window is already gone the call returns 0
    // and WatchedLate stays false.
    if (XGetWindowAttributes(display_, created.window, &attributes) != 0)
        window.WatchedLate = attributes.map_state != IsUnmapped;
    windows_[created.window] = std::move(window);
}

void WindowWatcher::OnMap(WatchedWindow& window, Nanos now) {
    window.MappedAt = now;
    // The fallback, overwritten below when the window carries a well-formed _NET_WM_PID.
    window.Pid = expectedPid_;
    const Atom netWmPid = XInternAtom(display_, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window.Xid, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so the value is
        // read as unsigned long and not as a 32-bit integer.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            window.Pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    char* name = nullptr;
    if (XFetchName(display_, window.Xid, &name) != 0 && name != nullptr) {
        window.Name = name;
        XFree(name);
    }
}

// A frame is there once the window shows more than one flat color: the
// server's clearing to the background pixel is not the program's frame.
bool WindowWatcher::ShowsContent(const WatchedWindow& window) {
    // The server rejects an image request of zero size, so here too the damage itself counts as
    // the frame.
    if (window.Geometry.Empty()) return true;
    XImage* image = XGetImage(display_, window.Xid, 0, 0, static_cast<unsigned>(window.Geometry.Width),
                              static_cast<unsigned>(window.Geometry.Height), AllPlanes, ZPixmap);
    // Not readable (partly off screen): take the damage itself as the frame.
    if (image == nullptr) return true;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < image->height && !varied; ++y) {
        // At 32 bits per pixel the rows are read directly and the top byte is masked off:
        // 0xFF202020 and 0x00202020 count as the same color. Other layouts take the slower
        // XGetPixel.
        if (image->bits_per_pixel == 32) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width && !varied; ++x) varied = (row[x] & 0xFFFFFF) != (first & 0xFFFFFF);
        } else {
            for (int x = 0; x < image->width && !varied; ++x) varied = XGetPixel(image, x, y) != first;
        }
    }
    XDestroyImage(image);
    return varied;
}

// Picks by creation time, not by map time; on a tie the lower window id wins, as the map is walked
// in id order. MappedAt is not reset by an unmap, so a hidden window still qualifies.
const WatchedWindow* WindowWatcher::Find(pid_t pid) const {
    const WatchedWindow* best = nullptr;
    for (const auto& [xid, window] : windows_) {
        if (window.Pid != pid || window.MappedAt == 0 || window.Destroyed) continue;
        if (best == nullptr || window.CreatedAt < best->CreatedAt) best = &window;
    }
    return best;
}

// Pump also returns at the deadline or after Stop, hence the second look-up to tell success from
// the two failures. The reference points into windows_, so later pumping keeps changing what it
// shows.
const WatchedWindow& WindowWatcher::WaitForFirstFrame(pid_t pid, Nanos deadline) {
    Pump(deadline, [&] {
        const WatchedWindow* window = Find(pid);
        return window != nullptr && window->FirstFrameAt != 0;
    });
    const WatchedWindow* window = Find(pid);
    if (window == nullptr) throw std::runtime_error("no window of process " + std::to_string(pid) + " was mapped");
    if (window->FirstFrameAt == 0)
        throw std::runtime_error("the window of process " + std::to_string(pid) + " was mapped but never drew");
    return *window;
}

void WindowWatcher::ForgetDamage() {
    for (auto& [xid, window] : windows_) window.Damage.clear();
}

// Relies on Damage being in time order, as Handle appends it. The range includes `from` but not
// `to`. The gap is measured from the last tick, not the last hit: with a gap of 500 ms, hits at 0,
// 300, 500 and 900 ms give ticks at 0 and 500.
std::vector<Nanos> TickTimes(const WatchedWindow& window, Box region, Nanos from, Nanos to, Nanos minGap) {
    std::vector<Nanos> ticks;
    for (const DamageHit& hit : window.Damage) {
        if (hit.At < from || hit.At >= to) continue;
        if (!region.Empty() && !region.Intersects(hit.Area)) continue;
        if (ticks.empty() || hit.At - ticks.back() >= minGap) ticks.push_back(hit.At);
    }
    return ticks;
}

}  // namespace bench
