// A recording fake of the shutdown request, linked into tests in place of
// the real one (target vespra_shutdown_recorder): ExitWindowsEx only notes
// its arguments and answers as told.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ShutdownRecorder {
    // The flags of every ExitWindowsEx call so far, oldest first.
    static std::vector<unsigned>& Calls();
    // The reserved argument of the same calls.
    static std::vector<unsigned>& ReservedArguments();
    // From now on ExitWindowsEx fails and LastShutdownError() gives `reason`.
    static void FailWith(std::string reason);
    // No calls recorded, and requests succeed again.
    static void Reset();
};

}  // namespace testing_support
