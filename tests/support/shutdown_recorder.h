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
    // From now on a request goes out without an answer, as on Linux: each
    // request's answer waits on a pipe of its own until Answer gives it.
    static void AnswerLater();  // not on Windows, where the system answers at once
    // The late answer to the oldest request still unanswered: accepted, or
    // refused with `reason` when it is not empty.
    static void Answer(const std::string& reason = {});
    // No calls recorded, and requests succeed again at once.
    static void Reset();
};

}  // namespace testing_support
