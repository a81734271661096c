#include "toolkit/application.h"

#include <algorithm>

#include "platform/freed_memory.h"
#include "toolkit/control.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace toolkit {

namespace {

// The box adds a full stop after a last character whose code lies above '.'.
std::string BoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace

Application::Application(Backend& backend)
    : backend_(backend), scale_(backend.Metrics().Scale), tooltips_(*this) {}

Application::~Application() {
    // Forms own timers and controls that unregister themselves here.
    errorBoxes_.clear();
    ownedForms_.clear();
}

void Application::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    platform::ReleaseFreedMemory();
    while (!terminated_) ProcessEvents(std::nullopt);
}

void Application::ProcessEvents(std::optional<TimePoint> limit) {
    PaintAll();
    std::optional<TimePoint> deadline = NextDeadline();
    if (limit && (!deadline || *limit < *deadline)) deadline = limit;
    backend_.WaitAndDispatch(deadline, *this);
    CloseFinishedBoxes();
    RunDue();
}

std::optional<TimePoint> Application::NextDeadline() const {
    std::optional<TimePoint> deadline;
    const auto consider = [&deadline](std::optional<TimePoint> t) {
        if (t && (!deadline || *t < *deadline)) deadline = t;
    };
    for (const Timer* timer : timers_) consider(timer->Due());
    consider(tooltips_.Deadline());
    return deadline;
}

std::optional<TimePoint> Application::RunDue() {
    FireDueTimers();
    tooltips_.Tick(Now());
    PaintAll();
    return NextDeadline();
}

void Application::FireDueTimers() {
    const TimePoint now = Now();
    const auto due = [now](const Timer* t) { return t->Due() && *t->Due() <= now; };
    // Most rounds are input, not ticks: they need no copy of the list.
    if (std::none_of(timers_.begin(), timers_.end(), due)) return;
    // A handler may enable, disable or even destroy timers.
    const std::vector<Timer*> snapshot = timers_;
    for (Timer* timer : snapshot) {
        if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) continue;
        if (timer->TakeTick(now) && timer->OnTimer) Dispatch([timer] { timer->OnTimer(*timer); });
    }
}

void Application::PaintAll() {
    for (Form* form : forms_) form->PaintPending();
    for (const auto& box : errorBoxes_) box->PaintPending();
}

void Application::ShowException(std::string_view message) {
    tooltips_.Cancel();
    for (Form* form : forms_) form->CancelPointer();
    if (backend_.ShowSystemErrorBox(Title, BoxText(message), *this)) return;
    // The box stands over the active form, or the main form while that shows.
    Form* ownerForm = FormOf(activeWindow_);
    if (ownerForm == nullptr && mainForm_ != nullptr && mainForm_->Visible()) ownerForm = mainForm_;
    WindowId owner = 0;
    Rect ownerArea = Rect::FromSize(0, 0, 640, 480);
    if (ownerForm != nullptr) {
        owner = ownerForm->Id();
        const Rect shape = ownerForm->Shape() != nullptr ? ownerForm->Shape()->Bounds()
                                                         : Rect{0, 0, ownerForm->ClientWidth(), ownerForm->ClientHeight()};
        ownerArea = shape.Offset(ownerForm->Left(), ownerForm->Top());
    }
    errorBoxes_.push_back(std::make_unique<ErrorBox>(*this, BoxText(message), owner, ownerArea));
}

void Application::CloseFinishedBoxes() {
    while (true) {
        auto it = std::find_if(errorBoxes_.begin(), errorBoxes_.end(), [](const auto& box) { return box->Finished(); });
        if (it == errorBoxes_.end()) return;
        const WindowId previous = (*it)->PreviouslyActive();
        errorBoxes_.erase(it);
        if (previous != 0 && (FormOf(previous) != nullptr || BoxOf(previous) != nullptr)) {
            activeWindow_ = previous;
            backend_.Activate(previous);
        }
    }
}

bool Application::IsActive(const Form& form) const { return activeWindow_ == form.Id(); }

void Application::RegisterForm(Form& form) { forms_.push_back(&form); }

void Application::UnregisterForm(Form& form) {
    std::erase(forms_, &form);
    if (mainForm_ == &form) mainForm_ = nullptr;
}

void Application::FormClosed(Form& form) {
    if (&form == mainForm_) terminated_ = true;
}

void Application::RegisterTimer(Timer& timer) { timers_.push_back(&timer); }

void Application::UnregisterTimer(Timer& timer) { std::erase(timers_, &timer); }

void Application::ControlGone(const Control& control) { tooltips_.Forget(control); }

void Application::PointerOver(Form& form, Control* control, Point screen) { tooltips_.PointerOver(form, control, screen); }

void Application::ButtonOrKeyPressed() { tooltips_.Cancel(); }

Form* Application::FormOf(WindowId window) const {
    for (Form* form : forms_)
        if (form->Id() == window) return form;
    return nullptr;
}

ErrorBox* Application::BoxOf(WindowId window) const {
    for (const auto& box : errorBoxes_)
        if (box->Id() == window) return box.get();
    return nullptr;
}

bool Application::InputBlocked(WindowId window) const {
    return !errorBoxes_.empty() && errorBoxes_.back()->Id() != window;
}

void Application::PointerMoved(WindowId window, Point device, ShiftState shift) {
    if (InputBlocked(window)) return;
    const Point position = scale_.ToDesign(device);
    if (ErrorBox* box = BoxOf(window)) box->PointerMoved(position);
    else if (Form* form = FormOf(window)) form->PointerMoved(position, shift);
}

void Application::PointerLeft(WindowId window) {
    if (InputBlocked(window)) return;
    if (Form* form = FormOf(window)) form->PointerLeft();
}

void Application::ButtonPressed(WindowId window, MouseButton button, Point device, ShiftState shift) {
    if (InputBlocked(window)) return;
    const Point position = scale_.ToDesign(device);
    if (ErrorBox* box = BoxOf(window)) box->ButtonPressed(button, position);
    else if (Form* form = FormOf(window)) form->ButtonPressed(button, position, shift);
}

void Application::ButtonReleased(WindowId window, MouseButton button, Point device, ShiftState shift) {
    if (InputBlocked(window)) return;
    const Point position = scale_.ToDesign(device);
    if (ErrorBox* box = BoxOf(window)) box->ButtonReleased(button, position);
    else if (Form* form = FormOf(window)) form->ButtonReleased(button, position, shift);
}

void Application::KeyPressed(WindowId window, Key key) {
    if (InputBlocked(window)) return;
    tooltips_.Cancel();
    if (ErrorBox* box = BoxOf(window)) box->KeyPressed(key);
}

void Application::ActiveChanged(WindowId window, bool active) {
    if (active) activeWindow_ = window;
    else if (activeWindow_ == window) activeWindow_ = 0;
    Form* form = FormOf(window);
    if (form == nullptr) return;
    if (active) tooltips_.Activated(*form);
    else tooltips_.Deactivated(*form);
}

void Application::Exposed(WindowId window, Rect area) {
    tooltips_.Exposed(window);
    if (ErrorBox* box = BoxOf(window)) box->Exposed(area);
    else if (Form* form = FormOf(window)) form->Exposed(area);
}

void Application::WindowMoved(WindowId window, Point topLeft) {
    if (Form* form = FormOf(window)) form->Moved(scale_.ToDesign(topLeft));
}

// A tip shown at the old scale goes; the forms take the new one.
void Application::ScaleChanged(WindowId window, double scale, Point topLeft) {
    tooltips_.Cancel();
    scale_ = Scale(scale);
    for (Form* form : forms_) form->ScaleChanged();
    if (Form* form = FormOf(window)) form->Moved(scale_.ToDesign(topLeft));
}

void Application::CloseRequested(WindowId window) {
    if (ErrorBox* box = BoxOf(window)) box->Finish();
    else if (Form* form = FormOf(window); form != nullptr && !InputBlocked(window)) form->Close();
}

}  // namespace toolkit
