// Timer accuracy on X11: Vespra under its own Xvfb (beside the reference clock
// in the same run), each tick seen from outside as the repaint of the clock in
// XDamage. Each tick's error is its lateness against the ideal schedule, first
// tick + k × 1000 ms; the time the damage takes to reach us is part of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/processes.h"
#include "bench/subjects.h"
#include "bench/window_watcher.h"

namespace bench {
namespace {

const char* kUsage =
    "usage: vespra_bench_timer [options]\n"
    "  --ticks N            ticks to observe (default 61: sixty whole seconds)\n"
    "  --no-reference       observe Vespra alone\n"
    "  --reference-only     observe the reference alone (to try the harness)\n";

constexpr double kMedianTargetMs = 2;
constexpr double kWorstTargetMs = 10;
constexpr double kDriftTargetMs = 1;

// The start-up frame opens the first run of damage; ticks are the runs after it.
std::vector<Nanos> Ticks(const WatchedWindow& window, const Subject& subject) {
    std::vector<Nanos> runs = TickTimes(window, subject.TickRegion, window.FirstFrameAt, INT64_MAX);
    if (!runs.empty()) runs.erase(runs.begin());
    return runs;
}

void Report(const Subject& subject, const std::vector<Nanos>& ticks, int wanted) {
    std::printf("\n%s: %zu ticks\n", subject.Label.c_str(), ticks.size());
    if (ticks.size() < 12) {
        std::printf("  too few ticks to judge: FAIL\n");
        return;
    }
    const ScheduleErrors errors = CompareWithSchedule(ticks, ticks.front());
    std::vector<double> late(errors.ErrorsMs.begin() + 1, errors.ErrorsMs.end());
    std::vector<double> size;
    for (const double e : late) size.push_back(std::fabs(e));
    const std::vector<double> first(late.begin(), late.begin() + 10);
    const std::vector<double> last(late.end() - 10, late.end());
    const double median = Median(size);
    const double worst = Max(size);
    const double drift = Mean(last) - Mean(first);

    std::printf("  error of each tick after the first, ms (+ late, - early):\n");
    for (std::size_t i = 0; i < late.size(); ++i) {
        std::printf("%s%+6.2f", i % 10 == 0 ? "   " : " ", late[i]);
        if (i % 10 == 9 || i + 1 == late.size()) std::printf("\n");
    }
    const bool enough = static_cast<int>(ticks.size()) >= wanted;
    const bool pass = enough && errors.Missed == 0 && median < kMedianTargetMs && worst < kWorstTargetMs &&
                      std::fabs(drift) < kDriftTargetMs;
    std::printf("  median |error|          %7.2f ms   target < %.0f ms\n", median, kMedianTargetMs);
    std::printf("  worst |error|           %7.2f ms   target < %.0f ms\n", worst, kWorstTargetMs);
    std::printf("  mean error, first 10    %+7.2f ms\n", Mean(first));
    std::printf("  mean error, last 10     %+7.2f ms\n", Mean(last));
    std::printf("  growth, last - first    %+7.2f ms   target within +-%.0f ms\n", drift, kDriftTargetMs);
    std::printf("  missed ticks            %7ld\n", errors.Missed);
    // The first tick's own lateness shifts every error above; around their
    // median the spread is the timer's jitter alone (for information).
    const double phase = Median(late);
    std::vector<double> spread;
    for (const double e : late) spread.push_back(std::fabs(e - phase));
    std::printf("  jitter around %+.2f ms    median %.2f ms, worst %.2f ms\n", phase, Median(spread), Max(spread));
    std::printf("  %s\n", pass ? "PASS" : "FAIL");
}

int Run(int argc, char** argv) {
    Arguments args(argc, argv, std::string(kUsage) + kSubjectUsage);
    const int wanted = std::max(12, args.Int("--ticks", 61));
    const bool noReference = args.Flag("--no-reference");
    const bool referenceOnly = args.Flag("--reference-only");
    const SubjectOptions options = ReadSubjectOptions(args);
    if (args.HelpShown()) return 0;
    args.Finish();

    std::vector<Subject> subjects;
    // Vespra's cache is its own, and a first run that meets every digit
    // fills it: a tick that draws a digit for the first time also loads
    // FreeType and stores the glyphs, which the user's cache, last written
    // by another build, would have made of the first ten.
    const TempDir cache("vespra-bench-cache");
    if (!referenceOnly) {
        RequireBuilt(options.Vespra);
        subjects.push_back(options.Vespra);
        subjects.back().CacheHome = cache.Path();
    }
    if (!noReference || referenceOnly) subjects.push_back(options.Reference);

    XvfbServer xvfb;
    WindowWatcher watcher(xvfb.Display());
    watcher.SetTrace(options.Trace);
    if (!referenceOnly) {
        std::printf("warm-up run of vespra (not counted, %d s)\n", kEveryDigitSeconds);
        std::fflush(stdout);
        SubjectRun warmUp(subjects.front(), xvfb.Display());
        watcher.Pump(warmUp.StartedAt() + kEveryDigitSeconds * kSecond);
        if (!warmUp.Process().Running()) throw std::runtime_error("vespra ended in the warm-up (" + warmUp.Diagnose() + ")");
        warmUp.Stop();
        watcher.ForgetDamage();
    }
    std::vector<std::unique_ptr<SubjectRun>> runs;
    std::vector<const WatchedWindow*> windows;
    for (const Subject& subject : subjects) {
        runs.push_back(std::make_unique<SubjectRun>(subject, xvfb.Display()));
        watcher.ExpectUnlabelledFrom(runs.back()->Pid());
        try {
            windows.push_back(&watcher.WaitForFirstFrame(runs.back()->Pid(), runs.back()->StartedAt() + 10 * kSecond));
        } catch (const std::exception& e) {
            throw std::runtime_error(subject.Label + ": " + e.what() + " (" + runs.back()->Diagnose() + ")");
        }
    }
    std::printf("Xvfb %s; observing %d ticks of", xvfb.Display().c_str(), wanted);
    for (const Subject& subject : subjects) std::printf(" %s", subject.Label.c_str());
    std::printf(" (about %d s)\n", wanted + 2);
    std::fflush(stdout);

    const auto enough = [&] {
        for (std::size_t i = 0; i < subjects.size(); ++i)
            if (static_cast<int>(Ticks(*windows[i], subjects[i]).size()) < wanted) return false;
        return true;
    };
    // A second's grace per ten ticks for a program that misses some.
    watcher.Pump(MonotonicNow() + (wanted + 3 + wanted / 10) * kSecond, enough);
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!runs[i]->Process().Running())
            throw std::runtime_error(subjects[i].Label + " ended during the run (" + runs[i]->Diagnose() + ")");

    for (std::size_t i = 0; i < subjects.size(); ++i) {
        std::vector<Nanos> ticks = Ticks(*windows[i], subjects[i]);
        if (static_cast<int>(ticks.size()) > wanted) ticks.resize(static_cast<std::size_t>(wanted));
        Report(subjects[i], ticks, wanted);
    }
    for (auto& run : runs) run->Stop();
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::RunMain("vespra_bench_timer", bench::Run, argc, argv); }
