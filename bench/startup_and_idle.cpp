// Start-up and idle cost of Vespra beside two references, on one private
// Xvfb in the same run: the bare Xlib window of floor_clock.c (the floor of
// the job) and xclock (a peer). Time from exec to the window's map and to its
// first frame, memory two seconds after start, and wake-ups and CPU time per
// tick while all count. Medians of several runs, and Vespra's ratios to each.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/processes.h"
#include "bench/subjects.h"
#include "bench/window_watcher.h"

namespace bench {
namespace {

const char* kUsage =
    "usage: vespra_bench_startup [options]\n"
    "  --runs N             start-up runs of each program (default 7)\n"
    "  --idle-runs N        idle runs, both programs counting at once (default 3)\n"
    "  --idle-seconds N     length of each idle run (default 20)\n"
    "  --reference-only     measure the references alone (to try the harness)\n"
    "  --before PATH        an earlier build of Vespra, measured in the same run (idle apart from\n"
    "                       the other Vespra, beside the two references: a desktop runs only one)\n";


struct Figures {
    std::vector<double> MapMs, FrameMs, StartCpuMs, RssKb, PssKb, UssKb;
    std::vector<double> WakeupsPerSecond, WakeupsPerTick, SleepsPerTick, CpuPerTickUs, RssAfterIdleKb;
    int LateWatches = 0;
};

void AddIdle(Figures& to, const Figures& from) {
    for (auto field : {&Figures::WakeupsPerSecond, &Figures::WakeupsPerTick, &Figures::SleepsPerTick,
                       &Figures::CpuPerTickUs, &Figures::RssAfterIdleKb})
        (to.*field).insert((to.*field).end(), (from.*field).begin(), (from.*field).end());
}

const WatchedWindow& WaitForWindow(WindowWatcher& watcher, SubjectRun& run, const Subject& subject) {
    watcher.ExpectUnlabelledFrom(run.Pid());
    try {
        return watcher.WaitForFirstFrame(run.Pid(), run.StartedAt() + 10 * kSecond);
    } catch (const std::exception& e) {
        throw std::runtime_error(subject.Label + ": " + e.what() + " (" + run.Diagnose() + ")");
    }
}

ProcessSample Sample(SubjectRun& run, const Subject& subject, ProcessSample (*take)(pid_t) = SampleProcess) {
    if (!run.Process().Running()) throw std::runtime_error(subject.Label + " ended early (" + run.Diagnose() + ")");
    return take(run.Pid());
}

void MeasureStartup(const Subject& subject, const std::string& display, WindowWatcher& watcher, Figures* figures) {
    SubjectRun run(subject, display);
    const WatchedWindow& window = WaitForWindow(watcher, run, subject);
    watcher.Pump(run.StartedAt() + 2 * kSecond);
    const ProcessSample sample = Sample(run, subject);
    run.Stop();
    watcher.ForgetDamage();
    if (figures == nullptr) return;  // a warm-up run
    figures->MapMs.push_back(ToMillis(window.MappedAt - run.StartedAt()));
    figures->FrameMs.push_back(ToMillis(window.FirstFrameAt - run.StartedAt()));
    figures->StartCpuMs.push_back(ToMillis(sample.CpuTime));
    figures->RssKb.push_back(static_cast<double>(sample.RssKb));
    figures->PssKb.push_back(static_cast<double>(sample.PssKb));
    figures->UssKb.push_back(static_cast<double>(sample.UssKb));
    if (window.WatchedLate) ++figures->LateWatches;
    std::printf("  %-8s map %6.1f ms   first frame %6.1f ms   CPU %5.1f ms   RSS %5ld kB   PSS %5ld kB   USS %5ld kB%s\n",
                subject.Label.c_str(), figures->MapMs.back(), figures->FrameMs.back(), figures->StartCpuMs.back(),
                sample.RssKb, sample.PssKb, sample.UssKb,
                window.WatchedLate ? "   (damage watch began after the map)" : "");
}

// The two samples whose window counts each tick of `ticks` with all of its
// work: the first taken at least `settled` after the first tick (and before
// the next), and the first taken as long after the last tick that has one, so
// that a subject whose tick falls at an edge counts neither a tick without its
// work nor work without its tick, and the window spans whole periods.
// Nothing without two such samples.
std::optional<std::pair<ProcessSample, ProcessSample>> TickAlignedWindow(const std::vector<ProcessSample>& samples,
                                                                          const std::vector<Nanos>& ticks) {
    constexpr Nanos settled = 300 * kMillisecond;
    const ProcessSample* first = nullptr;
    const ProcessSample* last = nullptr;
    Nanos lastTick = 0;
    for (const ProcessSample& sample : samples) {
        const auto next = std::upper_bound(ticks.begin(), ticks.end(), sample.At);
        if (next == ticks.begin() || next == ticks.end() || sample.At - *(next - 1) < settled) continue;
        if (first == nullptr) first = &sample;
        if (*(next - 1) != lastTick) {
            lastTick = *(next - 1);
            last = &sample;
        }
    }
    if (first == nullptr || last == first) return std::nullopt;
    return std::make_pair(*first, *last);
}

// Waits, pumping the watcher, until `phase` (0 to 1) of the wall clock's second.
void PumpUntilPhase(WindowWatcher& watcher, double phase) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const Nanos target = static_cast<Nanos>(phase * static_cast<double>(kSecond));
    watcher.Pump(MonotonicNow() + (target - now.tv_nsec + kSecond) % kSecond);
}

// The subjects `group` names counting at once: their wake-ups are far too few
// to disturb each other. They start at moments spread over the wall clock's
// second, which leaves its turn to xclock, so that no two tick together: one
// ticking a few milliseconds after another would find what they share (libc,
// Xlib, the server's paths) still in the caches and count less.
void MeasureIdle(const std::vector<Subject>& all, const std::vector<std::size_t>& group, const std::string& display,
                 WindowWatcher& watcher, int idleSeconds, std::vector<Figures>& allFigures) {
    std::vector<Subject> subjects;
    for (const std::size_t i : group) subjects.push_back(all[i]);
    std::vector<std::unique_ptr<SubjectRun>> runs;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        PumpUntilPhase(watcher, (static_cast<double>(i) + 0.5) / static_cast<double>(subjects.size()));
        runs.push_back(std::make_unique<SubjectRun>(subjects[i], display));
        WaitForWindow(watcher, *runs.back(), subjects[i]);
    }
    watcher.Pump(runs.back()->StartedAt() + 2 * kSecond);
    watcher.ForgetDamage();

    // Sampled often, for windows between each subject's own ticks.
    std::vector<std::vector<ProcessSample>> samples(runs.size());
    const Nanos from = MonotonicNow();
    const Nanos to = from + idleSeconds * kSecond;
    for (Nanos now = from; now < to; now = MonotonicNow()) {
        for (std::size_t i = 0; i < runs.size(); ++i) samples[i].push_back(Sample(*runs[i], subjects[i], SampleScheduling));
        watcher.Pump(std::min(to, now + 50 * kMillisecond));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Figures* const figures = &allFigures[group[i]];
        const ProcessSample last = Sample(*runs[i], subjects[i]);
        const WatchedWindow* window = watcher.Find(runs[i]->Pid());
        const std::vector<Nanos> seen =
            window == nullptr ? std::vector<Nanos>{} : TickTimes(*window, subjects[i].TickRegion, from, to);
        const auto edges = TickAlignedWindow(samples[i], seen);
        if (!edges) throw std::runtime_error(subjects[i].Label + " did not tick twice in the idle run");
        const auto& [before, after] = *edges;
        const auto ticks = static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [&](Nanos t) { return t > before.At && t <= after.At; }));
        const double seconds = static_cast<double>(after.At - before.At) / kSecond;
        const double wakeups = static_cast<double>(after.ContextSwitches - before.ContextSwitches);
        const long voluntary = after.Voluntary - before.Voluntary;
        const double cpuUs = static_cast<double>(after.CpuTime - before.CpuTime) / 1000.0;
        const double perTick = ticks == 0 ? 0 : 1.0 / static_cast<double>(ticks);
        figures->WakeupsPerSecond.push_back(wakeups / seconds);
        figures->WakeupsPerTick.push_back(wakeups * perTick);
        figures->SleepsPerTick.push_back(static_cast<double>(voluntary) * perTick);
        figures->CpuPerTickUs.push_back(cpuUs * perTick);
        figures->RssAfterIdleKb.push_back(static_cast<double>(last.RssKb));
        std::printf("  %-8s %zu ticks in %.1f s   wake-ups %.0f (%ld voluntary; %.2f/s)   CPU %.0f us (%.1f us/tick)\n",
                    subjects[i].Label.c_str(), ticks, seconds, wakeups, voluntary, wakeups / seconds, cpuUs,
                    cpuUs * perTick);
    }
    for (auto& run : runs) run->Stop();
    watcher.ForgetDamage();
}

// A target on Vespra's ratio to one reference; Limit 0: none.
struct Target {
    double Limit = 0;
    const char* Text = "";
};

struct Row {
    const char* Name;
    const char* Unit;
    std::vector<double> Figures::*Values;
    Target ToFloor;
    Target ToReference;
    bool OneATick = false;   // judged by its own value: exactly one
};

// Vespra's ratio to one reference, its target and the verdict.
void PrintRatio(double vespra, double reference, const Target& target) {
    const double ratio = reference > 0 ? vespra / reference : 0;
    std::printf("%7.2f %-8s%-5s", ratio, target.Text, target.Limit <= 0 ? "" : ratio <= target.Limit ? "PASS" : "FAIL");
}

// Subjects are Vespra (when measured) first, then the floor, the reference and
// any earlier build.
void PrintTable(const std::vector<Subject>& subjects, const std::vector<Figures>& figures, bool withVespra, int runs,
                int idleRuns, int idleSeconds) {
    std::printf("\nMedians: start-up over %d runs each, idle over %d runs of %d s.\n", runs, idleRuns, idleSeconds);
    std::printf("%-27s", "");
    for (const Subject& subject : subjects) std::printf("%12s", subject.Label.c_str());
    if (withVespra)
        std::printf("  %-19s  %-19s", ("/ " + subjects[1].Label + "  target").c_str(),
                    ("/ " + subjects[2].Label + "  target").c_str());
    std::printf("\n");
    const Row rows[] = {
        {"exec to window mapped", "ms", &Figures::MapMs, {}, {0.5, "<= 0.5"}},
        {"exec to first frame", "ms", &Figures::FrameMs, {1.5, "<= 1.5"}, {0.5, "<= 0.5"}},
        {"CPU time in the first 2 s", "ms", &Figures::StartCpuMs, {}, {}},
        {"resident memory at 2 s", "kB", &Figures::RssKb, {1.5, "<= 1.5"}, {0.75, "<= 0.75"}},
        {"  proportional (PSS)", "kB", &Figures::PssKb, {}, {}},
        {"  its own alone (USS)", "kB", &Figures::UssKb, {}, {}},
        {"wake-ups per second", "", &Figures::WakeupsPerSecond, {}, {}},
        {"wake-ups per tick", "", &Figures::WakeupsPerTick, {}, {}},  // preemptions included: no target
        {"  of them voluntary", "", &Figures::SleepsPerTick, {}, {}, true},
        {"CPU per tick", "us", &Figures::CpuPerTickUs, {1.2, "<= 1.2"}, {1.0, "<= 1"}},
        {"resident memory after idle", "kB", &Figures::RssAfterIdleKb, {}, {}},
    };
    for (const Row& row : rows) {
        std::printf("%-27s", row.Name);
        std::vector<double> medians;
        for (const Figures& f : figures) {
            medians.push_back(Median(f.*row.Values));
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.*f %s", row.Unit[0] == 'k' ? 0 : 2, medians.back(), row.Unit);
            std::printf("%12s", cell);
        }
        if (withVespra) {
            std::printf("  ");
            PrintRatio(medians[0], medians[1], row.ToFloor);
            std::printf("  ");
            PrintRatio(medians[0], medians[2], row.ToReference);
            // One wake-up a tick, give or take one at either edge of the window.
            const double slack = 1.0 / idleSeconds + 1e-9;
            if (row.OneATick)
                std::printf("exactly 1 %s", medians[0] >= 1 - slack && medians[0] <= 1 + slack ? "PASS" : "FAIL");
        }
        std::printf("\n");
    }
    std::printf("(wake-ups: voluntary and involuntary context switches; the involuntary ones are preemptions\n"
                " by whatever else the machine runs. USS: private pages; PSS adds a share of the shared ones)\n");
    for (std::size_t i = 0; i < subjects.size(); ++i)
        if (figures[i].LateWatches > 0)
            std::printf("note: %s: %d run(s) where the damage watch began after the map; a first frame may be late\n",
                        subjects[i].Label.c_str(), figures[i].LateWatches);
}

int Run(int argc, char** argv) {
    Arguments args(argc, argv, std::string(kUsage) + kSubjectUsage);
    const int runs = args.Int("--runs", 7);
    const int idleRuns = args.Int("--idle-runs", 3);
    const int idleSeconds = std::max(1, args.Int("--idle-seconds", 20));
    const bool referenceOnly = args.Flag("--reference-only");
    const std::string before = args.Text("--before", "");
    const SubjectOptions options = ReadSubjectOptions(args);
    if (args.HelpShown()) return 0;
    args.Finish();

    std::vector<Subject> subjects;
    if (!referenceOnly) {
        RequireBuilt(options.Vespra);
        subjects.push_back(options.Vespra);
    }
    RequireBuilt(options.Floor);
    subjects.push_back(options.Floor);
    subjects.push_back(options.Reference);
    // Vespra, floor, reference keep their places; an earlier build comes last.
    std::vector<std::size_t> idleGroup(subjects.size()), beforeGroup;
    for (std::size_t i = 0; i < subjects.size(); ++i) idleGroup[i] = i;
    if (!before.empty() && !referenceOnly) {
        subjects.push_back({"before", {before}, kVespraClockBox, {}});
        RequireBuilt(subjects.back());
        // Idle beside the same two references as the other Vespra: alone it
        // would show less CPU a tick than the same build among them.
        beforeGroup = {subjects.size() - 1, 1, 2};
    }

    // A cache directory of each subject's own for the whole run, as a user's
    // is: two builds of Vespra would otherwise each find the other's cache
    // foreign at every start, and rebuild it.
    std::vector<std::unique_ptr<TempDir>> caches;
    for (Subject& subject : subjects) {
        caches.push_back(std::make_unique<TempDir>("vespra-bench-cache"));
        subject.CacheHome = caches.back()->Path();
        ReadProgramFile(subject);
    }

    XvfbServer xvfb;
    WindowWatcher watcher(xvfb.Display());
    watcher.SetTrace(options.Trace);
    std::printf("Xvfb %s (pid %d); programs: ", xvfb.Display().c_str(), static_cast<int>(xvfb.Pid()));
    for (const Subject& subject : subjects) std::printf("%s ", subject.Argv[0].c_str());
    std::printf("\nwarm-up run of each (not counted)\n");
    for (const Subject& subject : subjects) MeasureStartup(subject, xvfb.Display(), watcher, nullptr);

    std::vector<Figures> figures(subjects.size());
    std::printf("start-up runs\n");
    for (int run = 0; run < runs; ++run) {
        // Reversing the order each run keeps any program from always going first.
        for (std::size_t n = 0; n < subjects.size(); ++n) {
            const std::size_t i = run % 2 == 0 ? n : subjects.size() - 1 - n;
            MeasureStartup(subjects[i], xvfb.Display(), watcher, &figures[i]);
        }
    }
    if (idleRuns > 0) {
        // Counting, Vespra shows every digit within ten seconds and keeps
        // their glyphs in its cache, as any day's use leaves them there.
        std::printf("idle warm-up run (not counted)\n");
        std::vector<Figures> warmUp(subjects.size());
        MeasureIdle(subjects, idleGroup, xvfb.Display(), watcher, kEveryDigitSeconds, warmUp);
        if (!beforeGroup.empty())
            MeasureIdle(subjects, beforeGroup, xvfb.Display(), watcher, kEveryDigitSeconds, warmUp);
    }
    std::printf("idle runs\n");
    for (int run = 0; run < idleRuns; ++run) {
        MeasureIdle(subjects, idleGroup, xvfb.Display(), watcher, idleSeconds, figures);
        if (beforeGroup.empty()) continue;
        // The references' figures come from the runs beside Vespra alone.
        std::vector<Figures> beside(subjects.size());
        MeasureIdle(subjects, beforeGroup, xvfb.Display(), watcher, idleSeconds, beside);
        AddIdle(figures[beforeGroup[0]], beside[beforeGroup[0]]);
    }
    PrintTable(subjects, figures, !referenceOnly, runs, idleRuns, idleSeconds);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::RunMain("vespra_bench_startup", bench::Run, argc, argv); }
