// Pointer load: XTest moves the pointer over Vespra's window (background,
// buttons and clock, never pressing) at a fixed rate for a while, under its own
// Xvfb, while the clock's ticks are timed from outside as in the timer
// benchmark, before, during and after the load; Vespra's CPU is sampled around it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/processes.h"
#include "bench/subjects.h"
#include "bench/window_watcher.h"

namespace bench {
namespace {

const char* kUsage =
    "usage: vespra_bench_load [options]\n"
    "  --rate N             pointer events per second (default 10000)\n"
    "  --seconds N          length of the load (default 10)\n"
    "  --quiet-seconds N    ticks timed before and after the load (default 5)\n"
    "  --reference-only     load the reference instead (to try the harness)\n";

// Bounds only the ticks due during the load; the quiet phases are printed but not judged.
constexpr double kLateTargetMs = 50;

struct Point {
    int X = 0;
    int Y = 0;
};

// A loop through the collapsed window: along the button row (NEW,
// background mode, close), down the background at the sides, across the
// clock and along the bottom strip. Three pixels a step.
std::vector<Point> VespraPath() {
    const Point corners[] = {{8, 24}, {240, 24}, {240, 115}, {8, 115}, {8, 80}, {240, 80}, {240, 60}, {8, 60}};
    std::vector<Point> path;
    // Eight corners give eight edges, because the modulo below joins the last corner to the first.
    // The path is a closed loop that MovePointer can repeat without a jump.
    const std::size_t count = std::size(corners);
    for (std::size_t i = 0; i < count; ++i) {
        const Point from = corners[i];
        const Point to = corners[(i + 1) % count];
        // The longer axis sets the number of steps: the top edge is 232 pixels, so 77 steps. The
        // loop stops short of the end point, which is the first point of the next edge, so no
        // corner comes twice. All edges together give 367 points.
        const int steps = std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) / 3;
        for (int s = 0; s < steps; ++s)
            path.push_back({from.X + (to.X - from.X) * s / steps, from.Y + (to.Y - from.Y) * s / steps});
    }
    return path;
}

// Round the edge of any other window.
std::vector<Point> BorderPath(const Box& geometry) {
    std::vector<Point> path;
    // At least 1 even for a tiny window, so each loop below adds a point. MovePointer takes a
    // remainder by the path's size, so the path must not be empty.
    const int w = std::max(geometry.Width - 4, 1), h = std::max(geometry.Height - 4, 1);
    for (int x = 0; x < w; x += 3) path.push_back({2 + x, 2});
    for (int y = 0; y < h; y += 3) path.push_back({2 + w, 2 + y});
    for (int x = w; x > 0; x -= 3) path.push_back({2 + x, 2 + h});
    for (int y = h; y > 0; y -= 3) path.push_back({2, 2 + y});
    return path;
}

struct LoadResult {
    long Sent = 0;
    Nanos Started = 0;
    Nanos Finished = 0;   // when the server had taken the last event
};

// Events go out in batches each millisecond, as many as the rate owes by then.
LoadResult MovePointer(const std::string& displayName, const std::vector<Point>& path, const Box& geometry, int rate,
                       Nanos until) {
    // A connection of its own, as the watcher's thread is busy with the same server while this
    // runs.
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) throw std::runtime_error("cannot open the X display " + displayName);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        throw std::runtime_error("the X display has no XTEST extension");
    }
    const int screen = DefaultScreen(display);
    LoadResult result;
    result.Started = MonotonicNow();
    std::size_t step = 0;
    for (Nanos tick = result.Started; tick < until; tick += kMillisecond) {
        // Counted from the time really passed, so a late wake-up is made up by a larger batch. At
        // 10000 events a second, 1 ms after the start 10 + 1 = 11 are owed in total; the extra one
        // sends the first event at once.
        const long owed = static_cast<long>(static_cast<double>(MonotonicNow() - result.Started) * rate / kSecond) + 1;
        // The position in the path carries over from batch to batch and wraps at the end, so the
        // pointer goes on where it stopped.
        for (; result.Sent < owed; ++result.Sent, step = (step + 1) % path.size())
            XTestFakeMotionEvent(display, screen, geometry.X + path[step].X, geometry.Y + path[step].Y, CurrentTime);
        XFlush(display);
        // The deadline comes from the planned tick, not from the present time, so delays do not
        // add up. A deadline already past returns at once.
        SleepUntil(tick + kMillisecond);
    }
    // Waits until the server has worked through all the requests. Without it the finish time would
    // mark only when the events were written, not when they were taken.
    XSync(display, False);
    result.Finished = MonotonicNow();
    // Off the window again, so the afterwards ticks run without hovering.
    XTestFakeMotionEvent(display, screen, 1, 1, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return result;
}

void PrintPhase(const char* name, const std::vector<double>& errors) {
    // The median and the worst are taken from magnitudes, so that early and late ticks do not
    // cancel out.
    std::vector<double> size;
    for (const double e : errors) size.push_back(std::fabs(e));
    std::printf("  %-8s %3zu ticks   median |error| %6.2f ms   worst %7.2f ms\n", name, errors.size(), Median(size),
                Max(size));
}

int Run(int argc, char** argv) {
    Arguments args(argc, argv, std::string(kUsage) + kSubjectUsage);
    const int rate = std::max(1, args.Int("--rate", 10000));
    const int seconds = std::max(1, args.Int("--seconds", 10));
    // The first tick is the reference and is not counted itself, so the quiet time before the load
    // needs room for a second one.
    const int quietSeconds = std::max(2, args.Int("--quiet-seconds", 5));
    const bool referenceOnly = args.Flag("--reference-only");
    const SubjectOptions options = ReadSubjectOptions(args);
    if (args.HelpShown()) return 0;
    args.Finish();
    const Subject subject = referenceOnly ? options.Reference : options.Vespra;
    if (!referenceOnly) RequireBuilt(subject);

    // The order of these objects matters: they are destroyed in reverse, so the program stops
    // first and the server goes last, after the watcher that is connected to it.
    XvfbServer xvfb;
    WindowWatcher watcher(xvfb.Display());
    watcher.SetTrace(options.Trace);
    SubjectRun run(subject, xvfb.Display());
    watcher.ExpectUnlabelledFrom(run.Pid());
    const WatchedWindow* window = nullptr;
    try {
        // The ten seconds run from the start of the process, not from this call.
        window = &watcher.WaitForFirstFrame(run.Pid(), run.StartedAt() + 10 * kSecond);
    } catch (const std::exception& e) {
        throw std::runtime_error(subject.Label + ": " + e.what() + " (" + run.Diagnose() + ")");
    }
    // Past the start-up frame before timing.
    watcher.Pump(window->FirstFrameAt + 1500 * kMillisecond);
    // Copied before the watcher's thread starts, so MovePointer does not read a record that thread
    // may be changing.
    const Box geometry = window->Geometry;
    const std::vector<Point> path = referenceOnly ? BorderPath(geometry) : VespraPath();
    std::printf("Xvfb %s; %s at %d,%d %dx%d; %d s quiet, %d s of %d pointer events/s, %d s quiet\n",
                xvfb.Display().c_str(), subject.Label.c_str(), geometry.X, geometry.Y, geometry.Width, geometry.Height,
                quietSeconds, seconds, rate, quietSeconds);
    // The run is silent for about 20 seconds with the defaults; flushing shows the heading first
    // even when the output goes to a pipe.
    std::fflush(stdout);

    // From here the watcher has a thread of its own; its records are read only after the join.
    const Nanos quietFrom = MonotonicNow();
    // All phase limits are fixed in advance on the monotonic clock. With the defaults the load
    // runs from 5 s to 15 s and the watching ends at 20 s.
    const Nanos loadFrom = quietFrom + quietSeconds * kSecond;
    const Nanos loadTo = loadFrom + seconds * kSecond;
    const Nanos quietTo = loadTo + quietSeconds * kSecond;
    std::thread pump([&] { watcher.PumpUntilStopped(); });
    // Destroying a thread that can still be joined ends the process through std::terminate. An
    // exception from the load or a sample would do that, so this guard, declared after the thread
    // and destroyed before it, stops the watcher and joins. On the normal path the thread is
    // already joined and only Stop runs again.
    struct Joiner {
        WindowWatcher& Watcher;
        std::thread& Thread;
        ~Joiner() {
            Watcher.Stop();
            if (Thread.joinable()) Thread.join();
        }
    } joiner{watcher, pump};

    SleepUntil(loadFrom);
    // Sampled right around the load, so the quiet phases do not thin out the CPU figures.
    const ProcessSample programBefore = SampleProcess(run.Pid());
    const ProcessSample serverBefore = SampleProcess(xvfb.Pid());
    const LoadResult load = MovePointer(xvfb.Display(), path, geometry, rate, loadTo);
    const ProcessSample programAfter = SampleProcess(run.Pid());
    const ProcessSample serverAfter = SampleProcess(xvfb.Pid());
    SleepUntil(quietTo);
    watcher.Stop();
    pump.join();
    // Checked before the ticks are looked at, so a program that died is reported as such and not
    // as one with too few ticks.
    if (!run.Process().Running())
        throw std::runtime_error(subject.Label + " ended under the load (" + run.Diagnose() + ")");

    const std::vector<Nanos> ticks = TickTimes(*window, subject.TickRegion, quietFrom, quietTo);
    if (ticks.size() < 3) throw std::runtime_error("too few ticks seen (" + std::to_string(ticks.size()) + ")");
    // The first tick is the zero of the schedule, so a constant delay in seeing ticks drops out
    // and only deviations from whole seconds remain.
    const ScheduleErrors errors = CompareWithSchedule(ticks, ticks.front());
    std::vector<double> before, during, after;
    // Starts at 1 because the first tick is compared with itself. If it came 0.4 s into the run,
    // the tick with index 5 is due at 5.4 s and counts as during, the one with index 15 at 15.4 s
    // as after.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        // By when the tick was due, so a tick the load delayed still counts as the load's.
        const Nanos due = ticks.front() + errors.Index[i] * kSecond;
        (due < loadFrom ? before : due < loadTo ? during : after).push_back(errors.ErrorsMs[i]);
    }
    // Counts damage that misses the clock while the events were being taken. Without a tick region
    // a repaint cannot be told from a tick, so the count stays 0.
    long hoverRepaints = 0;
    for (const DamageHit& hit : window->Damage)
        if (hit.At >= loadFrom && hit.At < load.Finished && !subject.TickRegion.Empty() &&
            !subject.TickRegion.Intersects(hit.Area))
            ++hoverRepaints;

    // Runs up to the final sync, so a server that falls behind lowers the achieved rate.
    const double loadSeconds = static_cast<double>(load.Finished - load.Started) / kSecond;
    const double sampledSeconds = static_cast<double>(programAfter.At - programBefore.At) / kSecond;
    const double programCpuMs = static_cast<double>(programAfter.CpuTime - programBefore.CpuTime) / kMillisecond;
    const double serverCpuMs = static_cast<double>(serverAfter.CpuTime - serverBefore.CpuTime) / kMillisecond;

    std::printf("\npointer events sent      %ld in %.2f s (%.0f/s achieved, server caught up)\n", load.Sent,
                loadSeconds, static_cast<double>(load.Sent) / loadSeconds);
    std::printf("repaints outside clock   %ld during the load (hover changes on the buttons)\n", hoverRepaints);
    // Milliseconds over ten times the seconds is a percentage: 250 ms in 10 s is 250 / 100 = 2.5%.
    std::printf("%s CPU under load    %.0f ms in %.2f s = %.1f%% of one core; %ld wake-ups\n", subject.Label.c_str(),
                programCpuMs, sampledSeconds, programCpuMs / (10 * sampledSeconds),
                programAfter.ContextSwitches - programBefore.ContextSwitches);
    std::printf("Xvfb CPU under load      %.0f ms = %.1f%% of one core\n", serverCpuMs,
                serverCpuMs / (10 * sampledSeconds));
    std::printf("%s resident memory   %.2f MiB before, %.2f MiB after\n", subject.Label.c_str(),
                static_cast<double>(programBefore.RssKb) / 1024, static_cast<double>(programAfter.RssKb) / 1024);
    std::printf("tick error against the schedule of the first tick (+ late):\n");
    PrintPhase("before", before);
    PrintPhase("during", during);
    PrintPhase("after", after);
    std::printf("  missed ticks %ld\n", errors.Missed);
    // The signed maximum is used, so ticks that came early do not count against the target. With
    // no tick due under the load the value is 0, but the verdict is still FAIL.
    const double worst = during.empty() ? 0 : *std::max_element(during.begin(), during.end());
    const bool pass = !during.empty() && errors.Missed == 0 && worst <= kLateTargetMs;
    std::printf("no tick later than %.0f ms under load: %s (latest %+.2f ms)\n", kLateTargetMs,
                pass ? "PASS" : "FAIL", worst);
    // The verdict is only printed. The exit status stays 0 after FAIL; exceptions are what RunMain
    // turns into 1.
    run.Stop();
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::RunMain("vespra_bench_load", bench::Run, argc, argv); }
