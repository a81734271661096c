#include "tests/support/shutdown_recorder.h"

#include <optional>

#include "platform/shutdown.h"

namespace testing_support {

namespace {

struct RecorderState {
    std::vector<unsigned> flags;
    std::vector<unsigned> reserved;
    std::optional<std::string> failure;
    std::string lastError;
};

RecorderState& State() {
    static RecorderState state;
    return state;
}

}  // namespace

std::vector<unsigned>& ShutdownRecorder::Calls() { return State().flags; }
std::vector<unsigned>& ShutdownRecorder::ReservedArguments() { return State().reserved; }
void ShutdownRecorder::FailWith(std::string reason) { State().failure = std::move(reason); }
void ShutdownRecorder::Reset() { State() = RecorderState{}; }

}  // namespace testing_support

namespace platform {

BOOL ExitWindowsEx(unsigned flags, unsigned reserved) {
    auto& state = testing_support::State();
    state.flags.push_back(flags);
    state.reserved.push_back(reserved);
    state.lastError = state.failure.value_or(std::string());
    return state.failure ? FALSE : TRUE;
}

std::string LastShutdownError() { return testing_support::State().lastError; }

}  // namespace platform
