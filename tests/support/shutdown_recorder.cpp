/*
 * Replaces the platform's shutdown calls with ones that note their arguments in a single static
 * state and answer from it. ExitWindowsEx answers at once, or off Windows leaves a PipeAnswer
 * pending; Answer then writes to its pipe, and the event loop's call to Ready delivers the result
 * to OnAnswer.
 */
#include "tests/support/shutdown_recorder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/shutdown.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace {

#ifndef _WIN32
// A late answer as a real connection gives one: a descriptor that becomes
// readable when it comes.
class PipeAnswer final : public platform::ShutdownAnswer {
public:
    PipeAnswer() {
        // Non-blocking, so that Ready returns when no byte has come instead of hanging.
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    }
    ~PipeAnswer() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void Give(std::string reason) {
        Given = true;
        // Stored before the byte is written, so the reason is in place once the descriptor turns
        // readable.
        reason_ = std::move(reason);
        if (::write(fds_[1], "a", 1) != 1) throw std::runtime_error("cannot answer");
    }
    std::optional<platform::WatchedDescriptor> Watched() override {
        return platform::WatchedDescriptor{fds_[0], platform::kReadable};
    }
    void Ready(unsigned) override;
    bool Pending = false;
    bool Given = false;  // written, perhaps not read yet

private:
    int fds_[2];
    std::string reason_;
};
#endif

struct RecorderState {
    std::vector<unsigned> flags;
    std::vector<unsigned> reserved;
    std::optional<std::string> failure;
    std::string lastError;
#ifndef _WIN32
    bool answerLater = false;
    // Held by pointer so that an answer handed out by PendingShutdownAnswer keeps its address
    // while the vector grows.
    std::vector<std::unique_ptr<PipeAnswer>> later;  // one per request, oldest first
#endif
};

RecorderState& State() {
    static RecorderState state;
    return state;
}

#ifndef _WIN32
void PipeAnswer::Ready(unsigned) {
    char byte;
    if (::read(fds_[0], &byte, 1) != 1) return;
    Pending = false;
    State().lastError = reason_;
    // The state is settled first and the handler taken out before it runs, so it sees the new
    // LastShutdownError, runs once, and may set another OnAnswer.
    const std::function<void(bool)> handler = std::exchange(OnAnswer, nullptr);
    if (handler) handler(reason_.empty());
}
#endif

}  // namespace

std::vector<unsigned>& ShutdownRecorder::Calls() { return State().flags; }
std::vector<unsigned>& ShutdownRecorder::ReservedArguments() { return State().reserved; }
void ShutdownRecorder::FailWith(std::string reason) { State().failure = std::move(reason); }
// Also destroys the late answers and closes their pipes, so pointers from PendingShutdownAnswer
// end here.
void ShutdownRecorder::Reset() { State() = RecorderState{}; }

#ifndef _WIN32
void ShutdownRecorder::AnswerLater() { State().answerLater = true; }
void ShutdownRecorder::Answer(const std::string& reason) {
    auto& later = State().later;
    // Pending lasts until Ready reads the byte, so Given is tested too: two Answer calls in a row
    // reach two different requests.
    const auto oldest = std::find_if(later.begin(), later.end(), [](const auto& a) { return a->Pending && !a->Given; });
    if (oldest == later.end()) throw std::logic_error("no request waits for an answer");
    (*oldest)->Give(reason);
}
#endif

}  // namespace testing_support

namespace platform {

BOOL ExitWindowsEx(unsigned flags, unsigned reserved) {
    auto& state = testing_support::State();
    state.flags.push_back(flags);
    state.reserved.push_back(reserved);
#ifndef _WIN32
    // Tested before the failure, so AnswerLater wins over FailWith when both are set.
    if (state.answerLater) {
        state.later.push_back(std::make_unique<testing_support::PipeAnswer>());
        state.later.back()->Pending = true;
        state.lastError.clear();
        return TRUE;
    }
#endif
    state.lastError = state.failure.value_or(std::string());
    return state.failure ? FALSE : TRUE;
}

std::string LastShutdownError() { return testing_support::State().lastError; }

ShutdownAnswer* PendingShutdownAnswer() {
#ifndef _WIN32
    auto& later = testing_support::State().later;
    // Only the newest request counts; once its answer is read this gives null, even if an older
    // one still waits.
    if (!later.empty() && later.back()->Pending) return later.back().get();
#endif
    return nullptr;
}

}  // namespace platform
