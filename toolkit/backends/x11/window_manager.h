// What the program must guess about the window manager, as one class with no
// Xlib in it: the backend hands in what the server and the manager told it and
// what the toolkit asked for, and carries out the decisions that come back.
// Every rule here was learnt from a real manager; the sequences they answer
// are kept as recordings under tests/x11/managers and replayed by the tests.
//
// Places are the window's content corner (inside any X border) in screen
// coordinates. Buttons are X button numbers; `held` masks have bit n-1 for
// button n.
#pragma once

#include <iosfwd>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"

namespace toolkit::x11 {

using platform::Point;

// The pointer as an event saw it.
struct PointerSample {
    Point Root;              // on the screen
    Point InWindow;          // in the window, as the server counts
    unsigned Held = 0;       // buttons held before the event
    bool Captured = false;   // the program holds a pointer grab on this window
};

// A ConfigureNotify, the server's own or one a manager sent.
struct Configure {
    Point Position;          // in the parent, or on the screen when synthetic
    int BorderWidth = 0;
    bool Synthetic = false;
};

struct MoveDecision {
    enum class Action { Nothing, Request, HandOver };
    Action What = Action::Nothing;
    std::optional<Point> Request;  // where to move the X window (first, for HandOver)
    unsigned Button = 0;           // HandOver: the held button the manager takes
    Point PressRoot;               // HandOver: where that button went down
};

struct ShowDecision {
    std::optional<Point> Request;  // where to move the X window before it is mapped
    bool Moved = false;           // tell the toolkit it is there now
    // Before it is mapped, report to the manager that the window is here,
    // with a ConfigureNotify of the program's own.
    std::optional<Point> Announce;
};

struct ConfigureDecision {
    std::optional<Point> Moved;    // someone else moved the window here: tell the toolkit
    std::optional<Point> Request;  // move the X window back here
};

struct PointerReading {
    Point Position;                        // in the window, for the toolkit
    std::optional<unsigned> EndedHandOver;  // a handed-over drag's button is up: tell its release
    std::optional<Point> Moved;             // the window is elsewhere than reported: tell the toolkit first
    std::optional<Point> Request;           // move the X window back here
};

class WindowManager {
public:
    // Each input is also written to `trace`, one line each, when set: the
    // format tests/x11/managers keeps and Replay reads.
    void Trace(std::ostream* trace) { trace_ = trace; }

    // `main`: the window the rules place on the monitors when first shown;
    // the others are placed by the program, or by the manager, as asked.
    void Created(int window, Point place, bool main);
    void Forget(int window);
    // The place the window is asked to be at, where the hints say it is.
    Point Place(int window) const;

    void Hiding(int window);
    // The window is about to be mapped; `fitted` is its place moved wholly onto
    // the monitors.
    ShowDecision Showing(int window, Point fitted, bool offersMoveResize);

    MoveDecision Move(int window, Point to, unsigned held, bool captured);
    // A press of `held` buttons that may start a drag of the window.
    MoveDecision DragMayStart(int window, unsigned held);
    PointerReading Pointer(int window, const PointerSample& sample);
    PointerReading Pressed(int window, const PointerSample& sample);
    PointerReading Released(int window, unsigned button, const PointerSample& sample);

    void Reparented(int window, bool framed);
    void Exposed(int window);
    ConfigureDecision Configured(int window, const Configure& configure);
    // Where the server says the window is on the screen now, asked after a
    // report of a move by someone else: a manager's numbers may count from
    // its own frame (weston). Returns the place to tell the toolkit.
    Point Located(int window, Point onScreen);

private:
    struct State {
        Point LastPlaced;                     // where the program last put the window
        bool MovedByProgram = false;          // moved by the program while the pointer is held
        std::vector<Point> UnconfirmedMoves;  // the program's moves whose ConfigureNotify is still to come
        Point LastConfirmed;                  // where the last of them was seen carried out
        bool Placed = false;                  // shown once; the main window then found its place on the monitors
        bool Displaced = false;               // moved by someone else before it was first shown
        Point AskedPlace;                     // where the program asked to be first shown
        bool AwaitingPlacement = false;       // shown, and the manager's first place for it still to come
        unsigned HandedOverButton = 0;        // the held button of a drag the window manager now drives
        bool Framed = false;                  // a window manager's frame is its parent
        int Border = 0;                       // the X border a manager gave the window
        bool Hidden = false;                  // withdrawn since it was last shown
        bool Remapped = false;                // shown again, and the manager's place for it still to come
    };

    State* Find(int window);
    // What a pointer event at `sample` says of `window`: where it is in it, a
    // handed-over drag it ends, and where it shows the window to be.
    PointerReading Read(int window, const PointerSample& sample);
    static Point ServerPlace(const State& w, Point content);
    Point ToWindow(State& w, const PointerSample& sample);
    std::optional<Point> SeenAt(State& w, const PointerSample& sample, std::optional<Point>& back);
    // Shown again somewhere else: where to put the window back, if the manager lets it be moved.
    std::optional<Point> Back(State& w, Point position);
    std::optional<unsigned> EndHandedOverDrag(State& w, unsigned held);
    // Hands the drag of `held` buttons to the manager.
    MoveDecision HandOver(State& w, unsigned held, std::optional<Point> request);

    std::unordered_map<int, State> windows_;
    Point pressRoot_;  // where the last press was, in root coordinates
    bool offersMoveResize_ = false;
    // The window manager kept a window where it was when the program moved it:
    // from then on drags are handed to the manager.
    bool managerMovesWindows_ = false;
    std::ostream* trace_ = nullptr;
};

}  // namespace toolkit::x11
