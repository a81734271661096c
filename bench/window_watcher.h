// Watches the top-level windows of one X display from outside: when each is
// created and mapped, when it first shows a frame, and every rectangle drawn
// into it afterwards (XDamage, raw rectangles, inferiors included). It owns its
// own connection, so one thread at a time may pump it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/processes.h"

struct _XDisplay;

namespace bench {

struct Box {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool Intersects(const Box& other) const {
        return X < other.X + other.Width && other.X < X + Width && Y < other.Y + other.Height &&
               other.Y < Y + Height;
    }
};

struct DamageHit {
    Nanos At = 0;   // when the event was read
    Box Area;       // in window coordinates
};

struct WatchedWindow {
    unsigned long Xid = 0;
    pid_t Pid = 0;                 // _NET_WM_PID, or the program expected at the map
    std::string Name;              // WM_NAME
    Box Geometry;                  // on the root window
    Nanos CreatedAt = 0;
    Nanos MappedAt = 0;
    Nanos FirstFrameAt = 0;        // first damage after the map that leaves more than one flat color
    bool WatchedLate = false;      // damage watch began after the map: a first frame could be missed
    bool Destroyed = false;
    std::vector<DamageHit> Damage; // from the map on
};

class WindowWatcher {
public:
    // Throws std::runtime_error without a display or without XDamage.
    explicit WindowWatcher(const std::string& display);
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    // A top-level mapped without _NET_WM_PID is counted as this program's.
    void ExpectUnlabelledFrom(pid_t pid) { expectedPid_ = pid; }

    // Prints every window event and damage rectangle to stderr.
    void SetTrace(bool on) { trace_ = on; }

    // Handles events until `deadline`, or sooner once `done` holds.
    void Pump(Nanos deadline, const std::function<bool()>& done = {});
    // For a pumping thread: returns once Stop has been called from another.
    void PumpUntilStopped();
    void Stop();

    // The first mapped, not override-redirect top-level of `pid`; nullptr if none yet.
    const WatchedWindow* Find(pid_t pid) const;
    // Pumps until `pid` has shown its first frame; throws at the deadline.
    const WatchedWindow& WaitForFirstFrame(pid_t pid, Nanos deadline);
    // Drops recorded damage, keeping the windows.
    void ForgetDamage();

private:
    void Handle(void* event, Nanos now, bool& madeRoundTrip);
    void OnCreate(void* event, Nanos now);
    void OnMap(WatchedWindow& window, Nanos now);
    bool ShowsContent(const WatchedWindow& window);

    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    int damageEventBase_ = 0;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    pid_t expectedPid_ = 0;
    bool trace_ = false;
    std::map<unsigned long, WatchedWindow> windows_;
};

// Ticks of a clock window between `from` and `to`: runs of damage touching
// `region` (the whole window when empty), each at least `minGap` after the
// start of the previous run; a tick is the time of its run's first damage.
std::vector<Nanos> TickTimes(const WatchedWindow& window, Box region, Nanos from, Nanos to,
                             Nanos minGap = 500 * kMillisecond);

}  // namespace bench
