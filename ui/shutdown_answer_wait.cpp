/*
 * Follows one power-off answer at a time: Start binds and watches it, then either Answered or
 * TimedOut ends the wait. Both clear answer_ before they throw, so a later Start finds no old
 * request. Answers no longer waited for move to givenUp_, where they stay watched until they
 * arrive or the object is destroyed.
 */
#include "ui/shutdown_answer_wait.h"

#include <stdexcept>
#include <string>

#include "toolkit/notice.h"

namespace ui {

ShutdownAnswerWait::ShutdownAnswerWait(toolkit::Application& application)
    : application_(application), timeout_(application, kShutdownAnswerWait, false) {
    timeout_.OnTimer = [this](toolkit::Timer&) { TimedOut(); };
}

ShutdownAnswerWait::~ShutdownAnswerWait() {
    // The current answer joins the list so that one loop clears each answer handler that captures
    // this.
    if (answer_ != nullptr) givenUp_.push_back(answer_);
    for (platform::ShutdownAnswer* answer : givenUp_) {
        answer->OnAnswer = nullptr;
        application_.Unwatch(*answer);
    }
}

void ShutdownAnswerWait::Start(platform::ShutdownAnswer& answer) {
    if (answer_ != nullptr && answer_ != &answer) GiveUp(*answer_);
    // An answer given up on earlier may be started again; it must not be listed as both current
    // and given up.
    std::erase(givenUp_, &answer);
    answer_ = &answer;
    answer.OnAnswer = [this](bool accepted) { Answered(accepted); };
    application_.Watch(answer);
    // A timer already running would keep the earlier request's deadline.
    timeout_.SetEnabled(false);
    timeout_.SetEnabled(true);
}

void ShutdownAnswerWait::Answered(bool accepted) {
    timeout_.SetEnabled(false);
    application_.Unwatch(*answer_);
    answer_ = nullptr;
    if (!accepted) throw std::runtime_error("Power-off request failed: " + platform::LastShutdownError());
}

void ShutdownAnswerWait::TimedOut() {
    timeout_.SetEnabled(false);
    GiveUp(*answer_);
    answer_ = nullptr;
    throw toolkit::Notice("Power-off request sent; no answer from the system yet");
}

// Once its answer is read there is nothing left to watch.
void ShutdownAnswerWait::GiveUp(platform::ShutdownAnswer& answer) {
    givenUp_.push_back(&answer);
    answer.OnAnswer = [this, given = &answer](bool) {
        std::erase(givenUp_, given);
        application_.Unwatch(*given);
    };
}

}  // namespace ui
