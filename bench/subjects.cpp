/*
 * Starts a program under test in surroundings of its own, reads the benchmarks' command line, and
 * works out the figures their tables print. Argument parsing consumes: each query removes what it
 * recognises from one shared list, so whatever is left once every option has been asked for is an
 * error. The resulting subjects are checked for an executable, read through once if wanted, and
 * handed to a run that launches them with a private configuration directory. The statistics are
 * plain functions that return 0 for empty input.
 */
#include "bench/subjects.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

#ifndef VESPRA_BENCH_PROGRAM
#define VESPRA_BENCH_PROGRAM "build/vespra"
#endif
#ifndef VESPRA_BENCH_FLOOR
#define VESPRA_BENCH_FLOOR "build/bench/vespra_floor_clock"
#endif

namespace bench {

// The log lies inside the configuration directory and is removed with it. config_ is declared
// before logPath_, which is built from it, and process_ comes last, so it is destroyed before the
// directory goes.
SubjectRun::SubjectRun(const Subject& subject, const std::string& display)
    : config_("vespra-bench-config"), logPath_(config_.Path() + "/output.log") {
    LaunchSpec spec;
    spec.Argv = subject.Argv;
    spec.LogPath = logPath_;
    spec.Env = {
        {"DISPLAY", display},
        {"XDG_CONFIG_HOME", config_.Path()},
        // No shutdown service may ever answer a benchmark run.
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent"},
    };
    if (!subject.CacheHome.empty()) spec.Env.emplace_back("XDG_CACHE_HOME", subject.CacheHome);
    process_ = ChildProcess(spec);
}

std::string SubjectRun::Diagnose() { return process_.Describe() + "; output: " + FileTail(logPath_, 3); }

Arguments::Arguments(int argc, char** argv, std::string usage) : left_(argv + 1, argv + argc), usage_(std::move(usage)) {
    help_ = Flag("--help") || Flag("-h");
    if (help_) std::fputs(usage_.c_str(), stdout);
}

bool Arguments::Flag(const std::string& name) {
    const auto found = std::find(left_.begin(), left_.end(), name);
    if (found == left_.end()) return false;
    left_.erase(found);
    return true;
}

// Takes the following word whatever it looks like, even another option. Only the first occurrence
// is consumed; a repeated option stays behind for Finish to reject.
std::string Arguments::Text(const std::string& name, const std::string& fallback) {
    const auto found = std::find(left_.begin(), left_.end(), name);
    if (found == left_.end()) return fallback;
    if (found + 1 == left_.end()) throw std::runtime_error(name + " needs a value\n" + usage_);
    std::string value = *(found + 1);
    left_.erase(found, found + 2);
    return value;
}

int Arguments::Int(const std::string& name, int fallback) {
    const std::string text = Text(name, "");
    if (text.empty()) return fallback;
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must be used up: "12x" stops after 2 of 3 characters and is refused, as is
    // "-3".
    if (used != text.size() || value < 0) throw std::runtime_error(name + " wants a whole number\n" + usage_);
    return value;
}

void Arguments::Finish() {
    if (!left_.empty()) throw std::runtime_error("unknown argument " + left_.front() + "\n" + usage_);
}

SubjectOptions ReadSubjectOptions(Arguments& args) {
    SubjectOptions options;
    options.Trace = args.Flag("--trace");
    options.Vespra = {"vespra", {args.Text("--vespra", VESPRA_BENCH_PROGRAM)}, kVespraClockBox, {}};
    options.Floor = {"floor", {args.Text("--floor", VESPRA_BENCH_FLOOR)}, kVespraClockBox, {}};
    // Split at white space alone: quotes inside the command do not group words.
    std::istringstream words(args.Text("--reference", "xclock -digital -update 1"));
    std::vector<std::string> argv;
    for (std::string word; words >> word;) argv.push_back(word);
    if (argv.empty()) throw std::runtime_error("--reference needs a command");
    const std::size_t slash = argv[0].rfind('/');
    options.Reference = {slash == std::string::npos ? argv[0] : argv[0].substr(slash + 1), argv, {}, {}};
    return options;
}

void RequireBuilt(const Subject& subject) {
    if (access(subject.Argv[0].c_str(), X_OK) != 0)
        throw std::runtime_error(subject.Argv[0] + " is not built yet: build its target (vespra, vespra_floor_clock) "
                                 "first, or pass --reference-only to try the harness on the reference alone");
}

void ReadProgramFile(const Subject& subject) {
    std::string path = subject.Argv[0];
    if (path.find('/') == std::string::npos) {
        const char* search = std::getenv("PATH");
        std::istringstream directories(search != nullptr ? search : "");
        for (std::string directory; std::getline(directories, directory, ':');)
            if (!directory.empty() && access((directory + "/" + path).c_str(), X_OK) == 0) {
                path = directory + "/" + path;
                break;
            }
    }
    std::ifstream file(path, std::ios::binary);
    char block[1 << 16];
    // The last, short block makes read fail yet leaves gcount above zero; the next attempt reads
    // nothing and ends the loop.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
    }
}

ScheduleErrors CompareWithSchedule(const std::vector<Nanos>& ticks, Nanos origin, Nanos period) {
    ScheduleErrors result;
    long expected = -1;
    for (const Nanos at : ticks) {
        const Nanos since = at - origin;
        // Adding half a period rounds to the nearest one. With a 1000 ms period, a tick at 2990 ms
        // gives k = 3 and an error of -10 ms; if the tick before had k = 1, expected is 2 and one
        // tick is missed.
        const long k = static_cast<long>((since + period / 2) / period);
        result.Index.push_back(k);
        result.ErrorsMs.push_back(ToMillis(since - k * period));
        if (expected >= 0 && k > expected) result.Missed += k - expected;
        expected = k + 1;
    }
    return result;
}

// Taken by value, since sorting reorders it. An even count averages the middle two: 1, 2, 4, 9
// gives 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0;
    // The 0.0 makes the sum a double; an integer 0 would truncate at each addition.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
