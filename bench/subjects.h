// What the benchmarks measure and the plumbing they share: the programs under
// test (Vespra and the reference clock), their safe start, the command line,
// and the few statistics the tables print.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/processes.h"
#include "bench/window_watcher.h"

namespace bench {

// Long enough for a countdown to show each of the ten digits.
inline constexpr int kEveryDigitSeconds = 11;

// Label1's box in the main window: every tick repaints it and nothing else does.
inline constexpr Box kVespraClockBox{45, 55, 161, 51};

struct Subject {
    std::string Label;               // "vespra", "floor", "xclock"
    std::vector<std::string> Argv;
    Box TickRegion;                  // where a tick repaints; empty: anywhere in the window
    // XDG_CACHE_HOME of its runs; empty: the user's own.
    std::string CacheHome;
};

// One run of a subject: its own empty config directory, the subject's cache
// directory, no reachable system bus (nothing it does can power the machine
// off), stderr kept for errors.
class SubjectRun {
public:
    SubjectRun(const Subject& subject, const std::string& display);
    pid_t Pid() const { return process_.Pid(); }
    Nanos StartedAt() const { return process_.StartedAt(); }
    ChildProcess& Process() { return process_; }
    // The end of its stderr and how it ended, for an error message.
    std::string Diagnose();
    void Stop() { process_.Stop(); }

private:
    TempDir config_;
    std::string logPath_;
    ChildProcess process_;
};

class Arguments {
public:
    Arguments(int argc, char** argv, std::string usage);
    bool Flag(const std::string& name);
    std::string Text(const std::string& name, const std::string& fallback);
    int Int(const std::string& name, int fallback);
    // Throws (with the usage) when anything was not asked for; prints the usage for --help.
    void Finish();
    bool HelpShown() const { return help_; }

private:
    std::vector<std::string> left_;
    std::string usage_;
    bool help_ = false;
};

// Options every benchmark takes: --vespra PATH, --floor PATH, --reference "CMD ARGS".
struct SubjectOptions {
    Subject Vespra;
    Subject Floor;       // the bare Xlib window of floor_clock.c
    Subject Reference;
    bool Trace = false;
};
SubjectOptions ReadSubjectOptions(Arguments& args);
inline const char* kSubjectUsage =
    "  --vespra PATH        the program under test (default: the build's vespra)\n"
    "  --floor PATH         the bare Xlib clock, the floor (default: the build's vespra_floor_clock)\n"
    "  --reference \"CMD\"    the reference clock (default: xclock -digital -update 1)\n"
    "  --trace              print every window event and damage rectangle\n";

// Throws with a hint when the program under test has not been built.
void RequireBuilt(const Subject& subject);

// Reads the subject's executable through once, so that all its pages are in
// the page cache. The kernel maps a file's cached pages around each one a
// program touches, so a build just linked (all cached) would otherwise show
// more resident memory than the same program read long ago.
void ReadProgramFile(const Subject& subject);

// Each tick's lateness against the ideal schedule origin + k × period, k the
// nearest whole period; ticks the program skipped show up in Missed.
struct ScheduleErrors {
    std::vector<double> ErrorsMs;
    std::vector<long> Index;
    long Missed = 0;
};
ScheduleErrors CompareWithSchedule(const std::vector<Nanos>& ticks, Nanos origin, Nanos period = kSecond);

double Median(std::vector<double> values);
double Mean(const std::vector<double>& values);
double Max(const std::vector<double>& values);

}  // namespace bench
