// How long the window waits for the system's answer to the power-off
// request, with the event loop running: the window repaints and answers the
// pointer meanwhile, and the clock holds at zero.
#pragma once

#include <chrono>
#include <vector>

#include "platform/shutdown.h"
#include "toolkit/application.h"
#include "toolkit/timer.h"

namespace ui {

// As long as D-Bus itself waits for a reply by default.
constexpr std::chrono::milliseconds kShutdownAnswerWait{25'000};

class ShutdownAnswerWait {
public:
    explicit ShutdownAnswerWait(toolkit::Application& application);
    ~ShutdownAnswerWait();
    ShutdownAnswerWait(const ShutdownAnswerWait&) = delete;
    ShutdownAnswerWait& operator=(const ShutdownAnswerWait&) = delete;

    // Watches `answer` from now, for a full wait. A refusal shows the error
    // box; no answer in time shows that the request went out unanswered.
    // An answer given up on, by the time running out or by a newer request,
    // stays watched, so a request still queued can go out, but its answer
    // changes nothing.
    void Start(platform::ShutdownAnswer& answer);

private:
    void Answered(bool accepted);
    void TimedOut();
    void GiveUp(platform::ShutdownAnswer& answer);

    toolkit::Application& application_;
    toolkit::Timer timeout_;
    platform::ShutdownAnswer* answer_ = nullptr;
    std::vector<platform::ShutdownAnswer*> givenUp_;
};

}  // namespace ui
