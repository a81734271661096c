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
    if (answer_ == nullptr) return;
    answer_->OnAnswer = nullptr;
    application_.Unwatch(*answer_);
}

void ShutdownAnswerWait::Start(platform::ShutdownAnswer& answer) {
    answer_ = &answer;
    answer.OnAnswer = [this](bool accepted) { Answered(accepted); };
    application_.Watch(answer);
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
    answer_->OnAnswer = nullptr;
    throw toolkit::Notice("Power-off request sent; no answer from the system yet");
}

}  // namespace ui
