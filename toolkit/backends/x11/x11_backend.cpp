// The X11 backend: the toolkit's Backend over one Xlib connection. It keeps
// the X windows behind the toolkit's window ids, waits for X events, timer
// deadlines and watched descriptors, and turns X events into BackendEvents
// calls through a table indexed by event type. It keeps no pixels: an Expose
// goes back to the toolkit, which presents again. What the window manager will
// do is WindowManager's to decide; this file tells it the events and carries
// out its answers.
//
// Any client on the display may send the program events, as fast as it likes.
// So the loop keeps time: each round handles a bounded number of events before
// due timers and the deadline are looked at, and what the program has no use
// for (events without a handler, synthetic events it does not expect) is
// dropped as Xlib reads it, never queued; show requests and pings are merged
// there too and acted on once a round.
//
// Implemented: pointer motion, crossing, the three buttons with modifiers,
// Enter, Escape and Space, focus changes, Expose (merged as Xlib reads them),
// WM_DELETE_WINDOW, _NET_WM_PING, _NET_ACTIVE_WINDOW, _NET_WM_MOVERESIZE for
// managers that move windows themselves, pointer grabs for capture, a second
// start asking the first to show itself (SoleInstance), which answers, and
// takes the selection back from a client that took it.
// Not implemented: other keys and input methods, the wheel and side buttons,
// XInput 2, drag and drop, clipboard, XSETTINGS changes while running.
#include "toolkit/backends/x11/x11_backend.h"

#include "platform/descriptor_poll.h"
#include "platform/posix/atspi_bridge.h"
#include "toolkit/backends/x11/connection.h"
#include "toolkit/backends/x11/read_filter.h"
#include "toolkit/backends/x11/sole_instance.h"
#include "toolkit/backends/x11/window_manager.h"
#include "toolkit/backends/x11/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace toolkit {
namespace {

using x11::Connection;
using x11::XWindow;

// Events handled in one round before timers and the deadline are looked at.
constexpr int kEventsPerRound = 64;
// Later starts answered in one round; more asking at once are not real ones.
constexpr std::size_t kRequestersPerRound = 4;
// Requests for the selection's contents refused in one round; a flood's
// rest go unanswered.
constexpr std::size_t kRefusalsPerRound = 4;

constexpr unsigned kAnyButtonMask = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// _NET_WM_MOVERESIZE: a move that the pointer drives, asked for by the program.
constexpr long kMoveResizeMove = 8;
constexpr long kSourceApplication = 1;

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

// The buttons of an X state mask as WindowManager counts them.
unsigned HeldOf(unsigned state) { return (state & kAnyButtonMask) / Button1Mask; }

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

// `symbol` as the keyboard's layout, Shift and Num Lock make it: keypad
// digits only while Num Lock is on, Shift+Tab as ISO_Left_Tab.
Key KeyOf(KeySym symbol) {
    if (symbol >= XK_0 && symbol <= XK_9) return static_cast<Key>(static_cast<int>(Key::Digit0) + (symbol - XK_0));
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (symbol - XK_KP_0));
    switch (symbol) {
    case XK_Return:
    case XK_KP_Enter: return Key::Enter;
    case XK_Escape: return Key::Escape;
    case XK_space: return Key::Space;
    case XK_Tab:
    case XK_ISO_Left_Tab: return Key::Tab;
    case XK_Left:
    case XK_KP_Left: return Key::Left;
    case XK_Right:
    case XK_KP_Right: return Key::Right;
    case XK_h:
    case XK_H: return Key::H;
    case XK_n:
    case XK_N: return Key::N;
    case XK_q:
    case XK_Q: return Key::Q;
    default: return Key::Other;
    }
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
    bool KeepsHiddenPixels() const override;
    void Present(WindowId window, const Bitmap& pixels, Point at) override;
    void SetPointerCapture(WindowId window, bool captured) override;
    void DragMayStart(WindowId window) override;
    void Activate(WindowId window) override;
    TimePoint Now() override;
    void WaitAndDispatch(std::optional<TimePoint> deadline, std::span<const platform::WatchedDescriptor> watched,
                         BackendEvents& events) override;
    SystemMetrics Metrics() override { return x_.Metrics(); }
    std::unique_ptr<platform::AccessibilityBridge> CreateAccessibilityBridge(
        platform::AccessibleContent& content) override {
        return platform::CreateAtspiBridge(content);
    }
    bool ClaimSoleInstance() override;

    unsigned long XidOf(WindowId window) const;
    void Sync() { XSync(x_.X(), False); }
    void TraceWindowManager(std::ostream* trace) { manager_.Trace(trace); }

private:
    using Handler = void (X11Backend::*)(XEvent&);
    static const std::array<Handler, LASTEvent> kHandlers;

    int RulesId(const XWindow& window) const { return static_cast<int>(window.Id()); }
    x11::PointerSample Sample(const XWindow& window, int rootX, int rootY, int x, int y, unsigned state) const;
    void HandOverDrag(const XWindow& window, const x11::MoveDecision& decision);
    // Tells the toolkit what the rules found in a pointer event before the event itself.
    void FollowReading(XWindow& window, const x11::PointerReading& reading, unsigned state);
    void DeliverOwnChanges();
    void ActOnMerged();

    XWindow* Find(WindowId window);
    XWindow* FindX(::Window xid);
    void SetActive(XWindow& window, bool active);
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
    static bool KeepAsRead(::Display* display, const XEvent& event);
    bool Keep(const XEvent& event);
    bool KeepExpose(const XExposeEvent& event);
    bool KeepMessage(const XEvent& event);
    void OnMap(XEvent& event);
    void OnUnmap(XEvent& event);
    void OnClientMessage(XEvent& event);
    void OnMappingChange(XEvent& event);
    void OnReparent(XEvent& event);
    void OnConfigure(XEvent& event);

    Connection x_;
    x11::WindowManager manager_;
    std::vector<Pixel> shapedBand_;  // a band of shaped pixels on its way to the server

    std::unordered_map<WindowId, std::unique_ptr<XWindow>> windows_;
    WindowId nextId_ = 1;
    std::unique_ptr<x11::SoleInstance> instance_;
    ::Window grabbed_ = None;
    unsigned buttonsHeld_ = 0;  // X button masks after the last pointer event
    // What the backend did on its own, told to the toolkit at the next wait.
    std::vector<std::pair<WindowId, Point>> placed_;
    std::vector<WindowId> reshaped_;
    Time lastUserTime_ = CurrentTime;

    BackendEvents* events_ = nullptr;  // set only inside WaitAndDispatch
    bool delivered_ = false;

    // Merged as Xlib reads them, acted on once a round.
    bool showRequested_ = false;
    std::vector<::Window> requesters_;
    std::unordered_map<::Window, XClientMessageEvent> pings_;
    bool takenAway_ = false;
    std::vector<XSelectionRequestEvent> refusals_;

    // KeepAsRead is called by Xlib without an argument of its own: the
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
    // GenericEvent has a conversion of its own, for extensions the program does not select.
    for (int type = KeyPress; type < LASTEvent; ++type)
        if (type != GenericEvent) x11::FilterAsRead(x_.X(), type, KeepAsRead);
    live_.push_back(this);
}

X11Backend::~X11Backend() {
    std::erase(live_, this);
    windows_.clear();
    instance_.reset();
}

WindowId X11Backend::CreateWindow(const WindowSpec& request) {
    const WindowId id = nextId_++;
    const XWindow* owner = request.Kind == WindowKind::Dialog ? Find(request.Owner) : nullptr;
    auto window = std::make_unique<XWindow>(x_, id, request, owner != nullptr ? owner->Xid() : None);
    manager_.Created(static_cast<int>(id), {request.Bounds.Left, request.Bounds.Top}, request.Kind == WindowKind::Main);
    windows_.emplace(id, std::move(window));
    return id;
}

XWindow* X11Backend::Find(WindowId window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

XWindow* X11Backend::FindX(::Window xid) {
    for (auto& [id, window] : windows_)
        if (window->Xid() == xid) return window.get();
    return nullptr;
}

unsigned long X11Backend::XidOf(WindowId window) const {
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second->Xid();
}

void X11Backend::DestroyWindow(WindowId window) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    if (grabbed_ == w->Xid()) grabbed_ = None;  // the server ends a grab on a destroyed window itself
    manager_.Forget(RulesId(*w));
    windows_.erase(window);
}

void X11Backend::MoveWindow(WindowId window, Point topLeft) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    const x11::MoveDecision decision = manager_.Move(RulesId(*w), topLeft, HeldOf(buttonsHeld_), grabbed_ == w->Xid());
    switch (decision.What) {
    case x11::MoveDecision::Action::Nothing: return;
    case x11::MoveDecision::Action::HandOver:
        if (decision.Request) w->Move(*decision.Request);
        HandOverDrag(*w, decision);
        return;
    case x11::MoveDecision::Action::Request: break;
    }
    w->Move(*decision.Request);
    // A tip moved to the next control stays above the window it explains.
    if (w->Kind() == WindowKind::Tooltip && w->Mapped) XRaiseWindow(x_.X(), w->Xid());
}

// The press position tells managers that read it which point was grabbed.
void X11Backend::HandOverDrag(const XWindow& window, const x11::MoveDecision& decision) {
    // The manager can take the pointer only once the program lets it go,
    // also the grab the server gave the program with the press.
    XUngrabPointer(x_.X(), CurrentTime);
    grabbed_ = None;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.Xid();
    event.xclient.message_type = x_[x11::aNetWmMoveResize];
    event.xclient.format = 32;
    event.xclient.data.l[0] = decision.PressRoot.X;
    event.xclient.data.l[1] = decision.PressRoot.Y;
    event.xclient.data.l[2] = kMoveResizeMove;
    event.xclient.data.l[3] = static_cast<long>(decision.Button);
    event.xclient.data.l[4] = kSourceApplication;
    XSendEvent(x_.X(), x_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Backend::FollowReading(XWindow& window, const x11::PointerReading& reading, unsigned state) {
    const WindowId id = window.Id();
    if (reading.Request) window.Move(*reading.Request);
    if (reading.Moved) {
        const Point moved = *reading.Moved;
        Deliver([&](BackendEvents& e) { e.WindowMoved(id, moved); });
    }
    if (!reading.EndedHandOver) return;
    const std::optional<MouseButton> released = ButtonOf(*reading.EndedHandOver);
    if (!released) return;
    const ShiftState shift = ShiftOf(state);
    Deliver([&](BackendEvents& e) { e.ButtonReleased(id, *released, reading.Position, shift); });
}

void X11Backend::SetVisible(WindowId window, bool visible) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    if (!visible) {
        // Withdrawn, not iconic: the task-bar entry goes with it.
        manager_.Hiding(RulesId(*w));
        XWithdrawWindow(x_.X(), w->Xid(), x_.Screen());
        w->MapAsked = false;
        return;
    }
    w->MapAsked = true;
    const int rules = RulesId(*w);
    switch (w->Kind()) {
    case WindowKind::Main: {
        const Point place = manager_.Place(rules);
        const Point fitted = PlaceOnMonitors(Rect::FromSize(place.X, place.Y, w->Width(), w->Height()), x_.LookAround());
        const x11::ShowDecision show =
            manager_.Showing(rules, fitted, x_.WindowManagerSupports(x_[x11::aNetWmMoveResize]));
        if (show.Request) w->Move(*show.Request);
        if (show.Announce) w->Announce(*show.Announce);
        if (show.Moved) placed_.emplace_back(w->Id(), manager_.Place(rules));
        w->SetNormalHints(manager_.Place(rules));  // a manager places a remapped window anew
        XMapWindow(x_.X(), w->Xid());
        break;
    }
    case WindowKind::Dialog:
        x_.LookForManager();  // for the map's focus
        w->SetNormalHints(manager_.Place(rules));
        XMapRaised(x_.X(), w->Xid());
        break;
    // Above every other window, the program's own too, each time it shows.
    case WindowKind::Tooltip: XMapRaised(x_.X(), w->Xid()); break;
    }
    // Sent now, the server maps while the program paints what the map's Expose will ask for.
    XFlush(x_.X());
}

void X11Backend::SetIcon(WindowId window, const Bitmap& icon) {
    if (XWindow* w = Find(window)) w->SetIcon(icon);
}

void X11Backend::SetShape(WindowId window, const platform::Region* shape) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    w->SetShape(shape, manager_.Place(RulesId(*w)));
    // The transparent pixels follow the shape: what it now shows is painted
    // anew. A window not yet on screen is painted whole when it is exposed.
    if (w->Argb() && w->Mapped) reshaped_.push_back(w->Id());
}

// Without backing store, the server has nowhere to put an unmapped window's pixels.
bool X11Backend::KeepsHiddenPixels() const { return false; }

void X11Backend::Present(WindowId window, const Bitmap& pixels, Point at) {
    if (XWindow* w = Find(window)) w->Present(pixels, at, shapedBand_);
}

void X11Backend::DragMayStart(WindowId window) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    const x11::MoveDecision decision = manager_.DragMayStart(RulesId(*w), HeldOf(buttonsHeld_));
    if (decision.What == x11::MoveDecision::Action::HandOver) HandOverDrag(*w, decision);
}

void X11Backend::SetPointerCapture(WindowId window, bool captured) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    if (captured) {
        // X grabs on a press anyway, but only until all buttons are up; this grab
        // also holds a capture taken without a button and ends only when asked to.
        const int status = XGrabPointer(x_.X(), w->Xid(), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (status == GrabSuccess) grabbed_ = w->Xid();
    } else if (grabbed_ == w->Xid()) {
        XUngrabPointer(x_.X(), CurrentTime);
        grabbed_ = None;
    }
}

void X11Backend::Activate(WindowId window) {
    XWindow* w = Find(window);
    if (w == nullptr) return;
    if (x_.WindowManagerSupports(x_[x11::aNetActiveWindow])) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w->Xid();
        event.xclient.message_type = x_[x11::aNetActiveWindow];
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // from an application
        event.xclient.data.l[1] = static_cast<long>(lastUserTime_);
        XSendEvent(x_.X(), x_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
    XRaiseWindow(x_.X(), w->Xid());
    // Focus needs a viewable window; one just shown gets it when the map arrives.
    if (w->Mapped) XSetInputFocus(x_.X(), w->Xid(), RevertToParent, CurrentTime);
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
    std::vector<platform::WatchedDescriptor> waitOn{{ConnectionNumber(x_.X()), platform::kReadable}};
    waitOn.insert(waitOn.end(), watched.begin(), watched.end());
    // After a wait in which the socket stayed quiet there is nothing to read
    // and, since nothing was sent meanwhile, nothing to flush.
    bool socketReady = true;
    while (true) {
        // XPending flushes, then reads what the socket holds without blocking
        // and moves it into Xlib's queue; once it finds that queue empty,
        // no event waits anywhere in the client library.
        int handled = 0;
        if (socketReady)
            for (; handled < kEventsPerRound && XPending(x_.X()) > 0; ++handled) {
                XEvent event;
                XNextEvent(x_.X(), &event);
                if (event.type >= 0 && event.type < LASTEvent && kHandlers[event.type] != nullptr)
                    (this->*kHandlers[event.type])(event);
            }
        ActOnMerged();
        if (delivered_) return;
        // A full round may have left events queued: no waiting then.
        const bool more = handled == kEventsPerRound;
        std::optional<std::chrono::microseconds> timeout;
        if (deadline) {
            const auto left = *deadline - Now();
            if (left.count() <= 0) return;
            timeout = left;
        }
        if (more) timeout = std::chrono::microseconds(0);
        const std::vector<unsigned> ready = platform::PollDescriptors(waitOn, timeout);
        socketReady = more || ready[0] != 0;
        for (std::size_t i = 1; i < ready.size(); ++i)
            if (ready[i] != 0) {
                const int descriptor = waitOn[i].Descriptor;
                Deliver([&](BackendEvents& e) { e.DescriptorReady(descriptor, ready[i]); });
            }
        if (delivered_) return;
    }
}

// What the read filter merged: one show for any number of requests, one
// answer to the newest ping of each window, a few refusals of the
// selection's contents, the selection taken back once.
void X11Backend::ActOnMerged() {
    const bool answering = !pings_.empty() || !refusals_.empty();
    for (auto& [xid, ping] : std::exchange(pings_, {})) {
        // Answering tells the window manager we are not hung.
        XEvent answer{};
        answer.xclient = ping;
        answer.xclient.window = x_.Root();
        XSendEvent(x_.X(), x_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &answer);
    }
    for (const XSelectionRequestEvent& request : std::exchange(refusals_, {})) instance_->Refuse(request);
    // Sent before the wait, not at the next wake-up, which may be a tick away.
    if (answering) XFlush(x_.X());
    if (std::exchange(takenAway_, false) && instance_ && !instance_->TakeBack())
        std::fprintf(stderr, "vespra: another client holds the instance selection; a later start may count down too\n");
    if (!std::exchange(showRequested_, false)) return;
    Deliver([](BackendEvents& e) { e.ShowRequested(); });
    for (const ::Window requester : std::exchange(requesters_, {})) instance_->Acknowledge(requester);
}

void X11Backend::DeliverOwnChanges() {
    for (const auto& [id, place] : std::exchange(placed_, {}))
        if (Find(id) != nullptr) Deliver([&](BackendEvents& e) { e.WindowMoved(id, place); });
    for (const WindowId id : std::exchange(reshaped_, {}))
        if (const XWindow* w = Find(id))
            Deliver([&](BackendEvents& e) { e.Exposed(id, {0, 0, w->Width(), w->Height()}); });
}

template <class Call>
void X11Backend::Deliver(Call&& call) {
    delivered_ = true;
    call(*events_);
}

void X11Backend::SetActive(XWindow& window, bool active) {
    if (window.Active == active) return;
    window.Active = active;
    const WindowId id = window.Id();
    Deliver([&](BackendEvents& e) { e.ActiveChanged(id, active); });
}

void X11Backend::OnKeyPress(XEvent& event) {
    XWindow* w = FindX(event.xkey.window);
    if (w == nullptr) return;
    lastUserTime_ = event.xkey.time;
    KeySym symbol = NoSymbol;
    char text[8];
    XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
    const Key key = KeyOf(symbol);
    const ShiftState shift = ShiftOf(event.xkey.state);
    Deliver([&](BackendEvents& e) { e.KeyPressed(w->Id(), key, shift); });
}

x11::PointerSample X11Backend::Sample(const XWindow& window, int rootX, int rootY, int x, int y,
                                      unsigned state) const {
    return {{rootX, rootY}, {x, y}, HeldOf(state), grabbed_ == window.Xid()};
}

// The shift state says what is held at the time of the event, as on Windows:
// a press includes its own button, a release no longer does.
void X11Backend::OnButtonPress(XEvent& event) {
    const XButtonEvent& b = event.xbutton;
    const std::optional<MouseButton> button = ButtonOf(b.button);
    XWindow* w = FindX(b.window);
    if (!button || w == nullptr) return;
    lastUserTime_ = b.time;
    const x11::PointerReading reading = manager_.Pressed(RulesId(*w), Sample(*w, b.x_root, b.y_root, b.x, b.y, b.state));
    FollowReading(*w, reading, b.state);
    buttonsHeld_ = (b.state & kAnyButtonMask) | MaskOf(b.button);
    const ShiftState shift = ShiftOf(b.state) | ButtonFlag(*button);
    Deliver([&](BackendEvents& e) { e.ButtonPressed(w->Id(), *button, reading.Position, shift); });
}

void X11Backend::OnButtonRelease(XEvent& event) {
    const XButtonEvent& b = event.xbutton;
    const std::optional<MouseButton> button = ButtonOf(b.button);
    XWindow* w = FindX(b.window);
    if (!button || w == nullptr) return;
    lastUserTime_ = b.time;
    const x11::PointerReading reading =
        manager_.Released(RulesId(*w), b.button, Sample(*w, b.x_root, b.y_root, b.x, b.y, b.state));
    FollowReading(*w, reading, b.state);
    buttonsHeld_ = b.state & kAnyButtonMask & ~MaskOf(b.button);
    const ShiftState shift = ShiftOf(b.state) & ~ButtonFlag(*button);
    Deliver([&](BackendEvents& e) { e.ButtonReleased(w->Id(), *button, reading.Position, shift); });
}

void X11Backend::OnMotion(XEvent& event) {
    // A drag brings bursts of motion; only the newest position matters. A
    // round's worth at most, so that a flood cannot keep the loop here.
    for (int merged = 0; merged < kEventsPerRound && XEventsQueued(x_.X(), QueuedAfterReading) > 0; ++merged) {
        XEvent next;
        XPeekEvent(x_.X(), &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(x_.X(), &event);
    }
    const XMotionEvent& m = event.xmotion;
    XWindow* w = FindX(m.window);
    if (w == nullptr) return;
    const x11::PointerReading reading = manager_.Pointer(RulesId(*w), Sample(*w, m.x_root, m.y_root, m.x, m.y, m.state));
    FollowReading(*w, reading, m.state);
    buttonsHeld_ = m.state & kAnyButtonMask;
    const ShiftState shift = ShiftOf(m.state);
    Deliver([&](BackendEvents& e) { e.PointerMoved(w->Id(), reading.Position, shift); });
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
    XWindow* w = FindX(c.window);
    if (w == nullptr) return;
    const x11::PointerReading reading = manager_.Pointer(RulesId(*w), Sample(*w, c.x_root, c.y_root, c.x, c.y, c.state));
    FollowReading(*w, reading, c.state);
    const ShiftState shift = ShiftOf(c.state);
    Deliver([&](BackendEvents& e) { e.PointerMoved(w->Id(), reading.Position, shift); });
}

void X11Backend::OnLeave(XEvent& event) {
    const XCrossingEvent& c = event.xcrossing;
    if (!IsUsersCrossing(c)) return;
    XWindow* w = FindX(c.window);
    if (w == nullptr) return;
    Deliver([&](BackendEvents& e) { e.PointerLeft(w->Id()); });
}

// Keyboard grabs (a window manager's switcher) and pointer-root focus do not
// change which window is active.
void X11Backend::OnFocusIn(XEvent& event) {
    const XFocusChangeEvent& f = event.xfocus;
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) return;
    if (XWindow* w = FindX(f.window)) SetActive(*w, true);
}

void X11Backend::OnFocusOut(XEvent& event) {
    const XFocusChangeEvent& f = event.xfocus;
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) return;
    if (XWindow* w = FindX(f.window)) SetActive(*w, false);
}

// Xlib reads every event the socket holds whenever it reads (a round trip
// reads all that came before its reply), keeps each in its queue until the
// program takes it, and keeps the queue's entries for ever after: a flood of
// events would stay as megabytes, or gigabytes. So each event is looked at as
// Xlib reads it, and only what a handler will use is queued.
bool X11Backend::KeepAsRead(Display* display, const XEvent& event) {
    const auto owner = std::find_if(live_.begin(), live_.end(), [display](X11Backend* b) { return b->x_.X() == display; });
    return owner != live_.end() && (*owner)->Keep(event);
}

bool X11Backend::Keep(const XEvent& event) {
    const bool synthetic = event.xany.send_event != 0;
    switch (event.type) {
    case Expose: return !synthetic && KeepExpose(event.xexpose);
    case ClientMessage: return KeepMessage(event);
    // Managers tell a move of a framed window by a synthetic one (ICCCM
    // 4.1.5), in order with the rest; without a manager no one has a place
    // to tell, and following one costs a round trip.
    case ConfigureNotify: return !synthetic || !x_.KnownWithoutManager();
    case PropertyNotify:
        if (x_.ForgetsSupported(event.xproperty)) return false;
        return instance_ && instance_->IsOwnChange(event);
    case SelectionClear:
        if (instance_ && instance_->IsTakenAway(event)) takenAway_ = true;
        return false;
    case SelectionRequest:
        if (instance_ && instance_->IsContentsRequest(event) && refusals_.size() < kRefusalsPerRound)
            refusals_.push_back(event.xselectionrequest);
        return false;
    default: return !synthetic && kHandlers[event.type] != nullptr;
    }
}

// Exposes that announce more to come (count > 0) are merged into the
// window's pending area and never queued; the last of a series, count 0, is
// queued as always and delivers the whole area.
bool X11Backend::KeepExpose(const XExposeEvent& x) {
    if (x.count == 0) return true;
    if (XWindow* w = FindX(x.window)) w->Exposed = w->Exposed.Union(Rect::FromSize(x.x, x.y, x.width, x.height));
    return false;
}

// Show requests and pings are merged here, for ActOnMerged; only a request to
// close is queued.
bool X11Backend::KeepMessage(const XEvent& event) {
    const XClientMessageEvent& message = event.xclient;
    if (instance_ && instance_->IsShowRequest(event)) {
        showRequested_ = true;
        // The later start was the user's doing: its time lets us take the focus.
        lastUserTime_ = static_cast<Time>(message.data.l[0]);
        const ::Window requester = instance_->Requester(event);
        if (requester != None && requesters_.size() < kRequestersPerRound &&
            std::find(requesters_.begin(), requesters_.end(), requester) == requesters_.end())
            requesters_.push_back(requester);
        return false;
    }
    if (instance_ && instance_->IsAnswer(event)) return true;
    if (message.message_type != x_[x11::aWmProtocols] || message.format != 32 || FindX(message.window) == nullptr)
        return false;
    const Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == x_[x11::aNetWmPing]) {
        pings_[message.window] = message;
        return false;
    }
    return protocol == x_[x11::aWmDeleteWindow];
}

void X11Backend::OnExpose(XEvent& event) {
    const XExposeEvent& x = event.xexpose;
    XWindow* w = FindX(x.window);
    if (w == nullptr) return;
    manager_.Exposed(RulesId(*w));
    w->Exposed = w->Exposed.Union(Rect::FromSize(x.x, x.y, x.width, x.height));
    if (x.count > 0) return;
    const Rect area = std::exchange(w->Exposed, Rect{});
    Deliver([&](BackendEvents& e) { e.Exposed(w->Id(), area); });
}

void X11Backend::OnMap(XEvent& event) {
    XWindow* w = FindX(event.xmap.window);
    if (w == nullptr) return;
    w->Mapped = true;
    if (w->Kind() == WindowKind::Tooltip) return;
    // Whether a manager runs was looked at when the window was shown.
    if (w->FocusOnMap || !x_.ManagerSeen()) XSetInputFocus(x_.X(), w->Xid(), RevertToParent, CurrentTime);
    w->FocusOnMap = false;
}

void X11Backend::OnUnmap(XEvent& event) {
    XWindow* w = FindX(event.xunmap.window);
    if (w == nullptr) return;
    w->Mapped = false;
    if (grabbed_ == w->Xid()) grabbed_ = None;  // a grab ends when its window stops being viewable
}

bool X11Backend::ClaimSoleInstance() {
    if (!instance_) instance_ = std::make_unique<x11::SoleInstance>(x_);
    return instance_->Claim();
}

// Only WM_DELETE_WINDOW on a window of ours gets this far (KeepMessage).
void X11Backend::OnClientMessage(XEvent& event) {
    if (XWindow* w = FindX(event.xclient.window)) Deliver([&](BackendEvents& e) { e.CloseRequested(w->Id()); });
}

void X11Backend::OnMappingChange(XEvent& event) { XRefreshKeyboardMapping(&event.xmapping); }

void X11Backend::OnReparent(XEvent& event) {
    if (XWindow* w = FindX(event.xreparent.window))
        manager_.Reparented(RulesId(*w), event.xreparent.parent != x_.Root());
}

void X11Backend::OnConfigure(XEvent& event) {
    const XConfigureEvent& c = event.xconfigure;
    XWindow* w = FindX(c.window);
    if (w == nullptr) return;
    w->Configured(c.width, c.height);
    const x11::ConfigureDecision decision =
        manager_.Configured(RulesId(*w), {{c.x, c.y}, c.border_width, c.send_event != 0});
    if (decision.Request) w->Move(*decision.Request);
    if (!decision.Moved) return;
    const WindowId id = w->Id();
    const Point moved = manager_.Located(RulesId(*w), x_.ScreenPlace(w->Xid()));
    Deliver([&](BackendEvents& e) { e.WindowMoved(id, moved); });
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

void TraceWindowManager(Backend& backend, std::ostream* trace) {
    if (auto* x = dynamic_cast<X11Backend*>(&backend)) x->TraceWindowManager(trace);
}

}  // namespace x11
}  // namespace toolkit
