#include "toolkit/backends/x11/window_manager.h"

#include <algorithm>
#include <ostream>
#include <utility>

namespace toolkit::x11 {
namespace {

unsigned MaskOf(unsigned button) { return 1u << (button - 1); }

std::ostream& operator<<(std::ostream& out, Point p) { return out << p.X << ' ' << p.Y; }

std::ostream& operator<<(std::ostream& out, const PointerSample& s) {
    return out << s.Root << ' ' << s.InWindow << ' ' << s.Held << ' ' << (s.Captured ? 1 : 0);
}

}  // namespace

WindowManager::State* WindowManager::Find(int window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

void WindowManager::Created(int window, Point place, bool main) {
    if (trace_ != nullptr) *trace_ << "created " << window << ' ' << place << ' ' << (main ? 1 : 0) << '\n';
    State& w = windows_[window];
    w = State{};
    w.LastPlaced = place;
    w.Placed = !main;
}

void WindowManager::Forget(int window) {
    if (trace_ != nullptr) *trace_ << "forget " << window << '\n';
    windows_.erase(window);
}

Point WindowManager::Place(int window) const {
    const auto it = windows_.find(window);
    return it == windows_.end() ? Point{} : it->second.LastPlaced;
}

void WindowManager::Hiding(int window) {
    if (trace_ != nullptr) *trace_ << "hiding " << window << '\n';
    if (State* w = Find(window)) w->Hidden = true;
}

// A frameless window opened off every monitor could never be reached. Shown
// again, the window asks for the place it had: a manager may have left the
// X window where its frame was (awesome) while it was hidden. A manager that
// kept the window in its frame while it was withdrawn (weston; the others
// take it back to the root) lets the program move it in the frame only, and
// maps it again where the last ConfigureNotify it saw put it, which was the
// frame's corner: the program tells it the window's place itself.
ShowDecision WindowManager::Showing(int window, Point fitted, bool offersMoveResize) {
    if (trace_ != nullptr) *trace_ << "showing " << window << ' ' << fitted << ' ' << (offersMoveResize ? 1 : 0) << '\n';
    State* w = Find(window);
    if (w == nullptr) return {};
    if (w->Placed) {
        if (!std::exchange(w->Hidden, false)) return {};
        w->Remapped = true;
        w->AskedPlace = w->LastPlaced;
        ShowDecision show{ServerPlace(*w, w->LastPlaced), false, std::nullopt};
        if (w->Framed) show.Announce = w->LastPlaced;
        if (trace_ != nullptr) {
            *trace_ << "= again " << *show.Request << '\n';
            if (show.Announce) *trace_ << "= announce " << *show.Announce << '\n';
        }
        return show;
    }
    offersMoveResize_ = offersMoveResize;
    w->Placed = true;
    w->AwaitingPlacement = true;
    w->AskedPlace = fitted;
    if (fitted == w->LastPlaced && !w->Displaced) return {};
    const bool moved = fitted != w->LastPlaced;
    w->LastPlaced = fitted;
    const Point request = ServerPlace(*w, fitted);
    if (trace_ != nullptr) *trace_ << "= first " << request << '\n';
    return {request, moved, std::nullopt};
}

// An X window's place as the server counts it is its border's outer corner.
Point WindowManager::ServerPlace(const State& w, Point content) { return {content.X - w.Border, content.Y - w.Border}; }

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
MoveDecision WindowManager::Move(int window, Point to, unsigned held, bool captured) {
    if (trace_ != nullptr) *trace_ << "move " << window << ' ' << to << ' ' << held << ' ' << (captured ? 1 : 0) << '\n';
    State* w = Find(window);
    if (w == nullptr || (to == w->LastPlaced && w->UnconfirmedMoves.empty())) return {};
    const bool dragging = held != 0 || captured;
    if (dragging) w->MovedByProgram = true;
    // The manager drives the drag now; its ConfigureNotify says where the window is.
    if (w->HandedOverButton != 0) return {};
    // A framing manager moves the window on from where it is when it takes
    // the drag, and from the pointer there: the step the program was asked
    // for first keeps the drag anchored at the press (fvwm, herbstluftwm).
    // sway, which does not frame, would end its move on it; it is handed a
    // drag at the press (DragMayStart), and here only one taken without a capture.
    if (held != 0 && managerMovesWindows_)
        return HandOver(*w, held, w->Framed ? std::optional<Point>(ServerPlace(*w, to)) : std::nullopt);
    w->AwaitingPlacement = false;
    w->Remapped = false;
    // A manager that ignores moves never confirms them; the oldest then stop mattering.
    constexpr std::size_t kMostUnconfirmed = 64;
    if (w->UnconfirmedMoves.size() == kMostUnconfirmed) w->UnconfirmedMoves.erase(w->UnconfirmedMoves.begin());
    w->UnconfirmedMoves.push_back(to);
    w->LastPlaced = to;
    const Point request = ServerPlace(*w, to);
    if (trace_ != nullptr) *trace_ << "= request " << request << '\n';
    return {MoveDecision::Action::Request, request, 0, {}};
}

// sway starts the move it is handed from the pointer where the request finds
// it and honours no move of the program's, so the drag is handed over at its
// press, before the pointer has gone anywhere: a hand-over at the first motion
// would leave the window behind the pointer by that motion. A press that moves
// nothing ends the same: the manager's move ends with the button.
MoveDecision WindowManager::DragMayStart(int window, unsigned held) {
    if (trace_ != nullptr) *trace_ << "maydrag " << window << ' ' << held << '\n';
    State* w = Find(window);
    if (w == nullptr || held == 0 || !managerMovesWindows_ || w->Framed || w->HandedOverButton != 0) return {};
    w->MovedByProgram = true;
    return HandOver(*w, held, std::nullopt);
}

MoveDecision WindowManager::HandOver(State& w, unsigned held, std::optional<Point> request) {
    unsigned button = 1;
    while (button < 5 && (held & MaskOf(button)) == 0) ++button;
    w.HandedOverButton = button;
    w.UnconfirmedMoves.clear();
    if (trace_ != nullptr) {
        *trace_ << "= handover " << button << ' ' << pressRoot_;
        if (request) *trace_ << ' ' << *request;
        *trace_ << '\n';
    }
    return {MoveDecision::Action::HandOver, request, button, pressRoot_};
}

// A drag measures from the program's own position: the server may still
// report motion made before the program's last moves reached it, and
// measuring from the server's position then would move the window twice.
// Outside a drag the server's coordinates are right even when someone else
// moved the window.
Point WindowManager::ToWindow(State& w, const PointerSample& sample) {
    if (sample.Held == 0 && !sample.Captured) w.MovedByProgram = false;
    if (w.MovedByProgram) return {sample.Root.X - w.LastPlaced.X, sample.Root.Y - w.LastPlaced.Y};
    return sample.InWindow;
}

// The manager ends its move at the release and keeps the release to itself;
// Xwayland reports one when the pointer comes back. Whichever comes first, the
// toolkit learns that the button is up.
std::optional<unsigned> WindowManager::EndHandedOverDrag(State& w, unsigned held) {
    if (w.HandedOverButton == 0 || (held & MaskOf(w.HandedOverButton)) != 0) return std::nullopt;
    w.MovedByProgram = false;
    const unsigned button = std::exchange(w.HandedOverButton, 0u);
    if (trace_ != nullptr) *trace_ << "= released " << button << '\n';
    return button;
}

// The pointer's place on the screen less its place in the window is where
// the window was when the server saw the pointer: truer than a manager's
// report, which may count from its own frame (weston), and there also where
// the manager never confirms a move. Not in a drag, where the server may
// still report motion from before the program's last moves. One seen before
// a move outside a drag was carried out is put right by its confirmation.
std::optional<Point> WindowManager::SeenAt(State& w, const PointerSample& sample, std::optional<Point>& back) {
    if (!w.Placed || w.MovedByProgram || w.HandedOverButton != 0) return std::nullopt;
    const Point seen{sample.Root.X - sample.InWindow.X, sample.Root.Y - sample.InWindow.Y};
    if (seen == w.LastPlaced) return std::nullopt;
    back = Back(w, seen);
    if (back) return std::nullopt;
    w.LastPlaced = seen;
    if (trace_ != nullptr) *trace_ << "= seen " << seen << '\n';
    return seen;
}

// Shown again, the window goes back where it was: a manager that offsets
// every window it maps by a frame it does not draw (i3), or maps it where
// its frame was (awesome), or by its title (fvwm), would otherwise move it
// further each time; one with a place of its own for every window it maps
// (herbstluftwm) would lose the place the user gave it.
std::optional<Point> WindowManager::Back(State& w, Point position) {
    if (!w.Remapped || position == w.AskedPlace) return std::nullopt;
    w.Remapped = false;
    w.UnconfirmedMoves.push_back(w.LastPlaced);
    const Point request = ServerPlace(w, w.LastPlaced);
    if (trace_ != nullptr) *trace_ << "= back " << request << '\n';
    return request;
}

PointerReading WindowManager::Pointer(int window, const PointerSample& sample) {
    if (trace_ != nullptr) *trace_ << "pointer " << window << ' ' << sample << '\n';
    return Read(window, sample);
}

PointerReading WindowManager::Pressed(int window, const PointerSample& sample) {
    if (trace_ != nullptr) *trace_ << "pressed " << window << ' ' << sample << '\n';
    pressRoot_ = sample.Root;
    return Read(window, sample);
}

PointerReading WindowManager::Read(int window, const PointerSample& sample) {
    State* w = Find(window);
    if (w == nullptr) return {sample.InWindow, std::nullopt, std::nullopt, std::nullopt};
    const Point position = ToWindow(*w, sample);
    const std::optional<unsigned> ended = EndHandedOverDrag(*w, sample.Held);
    std::optional<Point> back;
    const std::optional<Point> seen = SeenAt(*w, sample, back);
    return {position, ended, seen, back};
}

// The release of a handed-over drag's button ends it: the manager moved the
// window, so the server's coordinates are right again.
PointerReading WindowManager::Released(int window, unsigned button, const PointerSample& sample) {
    if (trace_ != nullptr) *trace_ << "released " << window << ' ' << button << ' ' << sample << '\n';
    State* w = Find(window);
    if (w == nullptr) return {sample.InWindow, std::nullopt, std::nullopt, std::nullopt};
    if (button == w->HandedOverButton) {
        w->HandedOverButton = 0;
        w->MovedByProgram = false;
    }
    const Point position = ToWindow(*w, sample);
    std::optional<Point> back;
    const std::optional<Point> seen = SeenAt(*w, sample, back);
    return {position, std::nullopt, seen, back};
}

// Events come in order, so at each ConfigureNotify this is its window's parent as it was then.
void WindowManager::Reparented(int window, bool framed) {
    if (trace_ != nullptr) *trace_ << "reparented " << window << ' ' << (framed ? 1 : 0) << '\n';
    if (State* w = Find(window)) w->Framed = framed;
}

// A manager that frames the window puts the frame in place, and reports a
// place other than the one asked, before it shows the frame.
void WindowManager::Exposed(int window) {
    if (trace_ != nullptr) *trace_ << "exposed " << window << '\n';
    State* w = Find(window);
    if (w != nullptr && w->Framed) w->AwaitingPlacement = false;
}

// A move the program did not make (the user through the window manager, or
// the manager placing the window) is told to the toolkit, so a later drag
// starts from where the window really is.
ConfigureDecision WindowManager::Configured(int window, const Configure& c) {
    if (trace_ != nullptr)
        *trace_ << "configured " << window << ' ' << c.Position << ' ' << c.BorderWidth << ' ' << (c.Synthetic ? 1 : 0)
                << '\n';
    State* w = Find(window);
    if (w == nullptr) return {};
    // The server's own event gives the place in the parent the window had
    // then: right under the root, the place on screen; in a frame, only the
    // place in the frame, and the manager reports moves of the frame with a
    // synthetic event. Asking the server where the window is now could catch a
    // frame not yet put in place (openbox makes it at 0,0).
    if (!c.Synthetic && w->Framed) return {};
    // The server counts from the border's outer corner, a manager's report
    // from the content's (awesome). Managers that do not frame may give the
    // window a border of its own (bspwm).
    if (!c.Synthetic) w->Border = c.BorderWidth;
    const Point position = c.Synthetic ? c.Position : Point{c.Position.X + c.BorderWidth, c.Position.Y + c.BorderWidth};
    // A window not yet shown is where the program puts it when it shows it
    // (weston moves every new window to the corner of a frame it has yet to make).
    if (!w->Placed) {
        if (position != w->LastPlaced && std::find(w->UnconfirmedMoves.begin(), w->UnconfirmedMoves.end(), position) ==
                                             w->UnconfirmedMoves.end())
            w->Displaced = true;
        return {};
    }
    if (w->AwaitingPlacement && w->UnconfirmedMoves.empty() && position != w->AskedPlace) {
        w->AwaitingPlacement = false;
        if (offersMoveResize_) managerMovesWindows_ = true;
    }
    // A move of the program's comes back once from the server and, under a
    // manager, once more from the manager, sometimes after the next move.
    const auto ours = std::find(w->UnconfirmedMoves.begin(), w->UnconfirmedMoves.end(), position);
    if (ours != w->UnconfirmedMoves.end()) {
        w->UnconfirmedMoves.erase(w->UnconfirmedMoves.begin(), ours + 1);
        w->LastConfirmed = position;
        // Outside a drag, the last of them carried out is where the window
        // is, whatever a report made before it said (herbstluftwm answers a
        // move with the place it had first).
        if (!w->UnconfirmedMoves.empty() || w->MovedByProgram || position == w->LastPlaced) return {};
        w->LastPlaced = position;
        if (trace_ != nullptr) *trace_ << "= moved " << position << '\n';
        return {position, std::nullopt};
    }
    if (position == w->LastConfirmed && w->MovedByProgram) return {};
    if (const std::optional<Point> back = Back(*w, position)) return {std::nullopt, back};
    // During the program's own drag, moves are the program's; in a handed-over
    // one they are the manager's, and the toolkit follows them.
    if (position == w->LastPlaced || (w->MovedByProgram && w->HandedOverButton == 0)) return {};
    w->LastPlaced = position;
    if (trace_ != nullptr) *trace_ << "= moved " << position << '\n';
    return {position, std::nullopt};
}

Point WindowManager::Located(int window, Point onScreen) {
    if (trace_ != nullptr) *trace_ << "located " << window << ' ' << onScreen << '\n';
    State* w = Find(window);
    if (w == nullptr) return onScreen;
    w->LastPlaced = onScreen;
    return onScreen;
}

}  // namespace toolkit::x11
