#include "toolkit/application.h"

#include <algorithm>

#include "platform/freed_memory.h"
#include "toolkit/control.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace toolkit {

namespace {

constexpr std::chrono::seconds kSettling{1};

// The box adds a full stop after a last character whose code lies above '.'.
std::string BoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace

Application::Application(toolkit::Backend& backend)
    : backend_(backend), scale_(backend.Metrics().Scale), tooltips_(*this) {}

Application::~Application() {
    // Forms own timers and controls that unregister themselves here; the
    // newest go first, boxes before the forms they stand over.
    tooltips_.Cancel();
    while (!ownedForms_.empty()) ownedForms_.pop_back();
}

void Application::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    PaintAll();
    fonts_.Unload();
    // The start-up's pages and heap go a second on, once what runs just after
    // the window is shown (its first frame, the sleep lock, the accessibility
    // status, the first tick) has run: dropped sooner, they would only come
    // back for those.
    settleAt_ = Now() + kSettling;
    while (!terminated_) ProcessEvents(std::nullopt);
}

void Application::ProcessEvents(std::optional<TimePoint> limit) {
    PaintAll();
    // Text is drawn: the rasteriser goes for the wait, and with it the heap
    // the start-up (or a new tip's or box's text) freed.
    if (fonts_.Unload()) platform::ReleaseFreedMemory();
    // Once the first frame is out: asking whether a reader is there waits for nothing on screen.
    if (!accessibilityStarted_) {
        accessibilityStarted_ = true;
        accessibility_.Start(backend_);
        for (platform::DescriptorSource* source : accessibility_.Sources()) Watch(*source);
    }
    if (settleAt_ && Now() >= *settleAt_) {
        settleAt_.reset();
        platform::ReleaseFreedMemory();
    }
    std::optional<TimePoint> deadline = NextDeadline();
    if (limit && (!deadline || *limit < *deadline)) deadline = limit;
    watched_.clear();
    watchedSources_.clear();
    for (platform::DescriptorSource* source : sources_)
        if (const auto wanted = source->Watched()) {
            watched_.push_back(*wanted);
            watchedSources_.push_back(source);
        }
    backend_.WaitAndDispatch(deadline, watched_, *this);
    CloseFinishedBoxes();
    RunDue();
    accessibility_.Follow();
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

void Application::MovePendingForms() {
    for (Form* form : forms_) form->MovePending();
}

void Application::PaintAll() {
    for (Form* form : forms_) form->PaintPending();
}

void Application::ShowException(std::string_view message, BoxIcon icon) {
    tooltips_.Cancel();
    // A released control's handler may throw and open a box of its own,
    // which adds to forms_.
    const std::vector<Form*> open = forms_;
    for (Form* form : open) form->CancelPointer();
    if (backend_.ShowSystemErrorBox(Title, BoxText(message), icon, *this)) return;
    // The box stands over the active main form, or the main form while that shows.
    Form* owner = FormOf(activeWindow_);
    if (owner != nullptr && owner->Kind() != WindowKind::Main) owner = nullptr;
    if (owner == nullptr && mainForm_ != nullptr && mainForm_->Visible()) owner = mainForm_;
    Rect ownerArea = Rect::FromSize(0, 0, 640, 480);
    if (owner != nullptr) {
        const Rect shape = owner->Shape() != nullptr ? owner->Shape()->Bounds()
                                                     : Rect{0, 0, owner->ClientWidth(), owner->ClientHeight()};
        ownerArea = shape.Offset(owner->Left(), owner->Top());
    }
    ownedForms_.push_back(std::make_unique<ErrorBox>(*this, BoxText(message), icon, owner, ownerArea));
}

std::vector<const ErrorBox*> Application::ErrorBoxes() const {
    std::vector<const ErrorBox*> boxes;
    for (const Form* form : forms_)
        if (const auto* box = dynamic_cast<const ErrorBox*>(form)) boxes.push_back(box);
    return boxes;
}

void Application::CloseFinishedBoxes() {
    const auto finished = [](const std::unique_ptr<Form>& form) {
        const auto* box = dynamic_cast<const ErrorBox*>(form.get());
        return box != nullptr && box->Finished();
    };
    while (true) {
        auto it = std::find_if(ownedForms_.begin(), ownedForms_.end(), finished);
        if (it == ownedForms_.end()) return;
        const WindowId previous = static_cast<const ErrorBox&>(**it).PreviouslyActive();
        ownedForms_.erase(it);
        if (previous != 0 && FormOf(previous) != nullptr) {
            activeWindow_ = previous;
            backend_.Activate(previous);
        }
    }
}

bool Application::IsActive(const Form& form) const { return activeWindow_ == form.Id(); }

void Application::RegisterForm(Badge<Form>, Form& form) { forms_.push_back(&form); }

void Application::UnregisterForm(Badge<Form>, Form& form) {
    std::erase(forms_, &form);
    accessibility_.Forget(&form);
    if (mainForm_ == &form) mainForm_ = nullptr;
}

void Application::FormClosed(Badge<Form>, Form& form) {
    if (&form == mainForm_) terminated_ = true;
}

void Application::RegisterTimer(Badge<Timer>, Timer& timer) { timers_.push_back(&timer); }

void Application::UnregisterTimer(Badge<Timer>, Timer& timer) { std::erase(timers_, &timer); }

void Application::ControlGone(Badge<Form>, const Control& control) {
    tooltips_.Forget(control);
    accessibility_.Forget(&control);
}

void Application::PointerOver(Badge<Form>, Form& form, Control* control, Point screen) { tooltips_.PointerOver(form, control, screen); }

void Application::ButtonOrKeyPressed(Badge<Form>) { tooltips_.Cancel(); }

Form* Application::FormOf(WindowId window) const {
    for (Form* form : forms_)
        if (form->Id() == window) return form;
    return nullptr;
}

Form* Application::InputForm(WindowId window) const {
    Form* form = FormOf(window);
    if (form == nullptr || form->Kind() == WindowKind::Tooltip) return nullptr;
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        if ((*it)->Kind() == WindowKind::Dialog) return *it == form ? form : nullptr;
    return form;
}

void Application::PointerMoved(WindowId window, Point device, ShiftState shift) {
    if (Form* form = InputForm(window)) form->PointerMoved(scale_.ToDesign(device), shift);
}

void Application::PointerLeft(WindowId window) {
    if (Form* form = InputForm(window)) form->PointerLeft();
}

void Application::ButtonPressed(WindowId window, MouseButton button, Point device, ShiftState shift) {
    if (Form* form = InputForm(window)) form->ButtonPressed(button, scale_.ToDesign(device), shift);
}

void Application::ButtonReleased(WindowId window, MouseButton button, Point device, ShiftState shift) {
    if (Form* form = InputForm(window)) form->ButtonReleased(button, scale_.ToDesign(device), shift);
}

void Application::KeyPressed(WindowId window, Key key, ShiftState shift) {
    Form* form = InputForm(window);
    if (form == nullptr) return;
    tooltips_.Cancel();
    form->KeyPressed(key, shift);
}

void Application::ActiveChanged(WindowId window, bool active) {
    if (active) {
        activeWindow_ = window;
        accessibility_.Activated();
    } else if (activeWindow_ == window) {
        activeWindow_ = 0;
    }
    Form* form = FormOf(window);
    if (form == nullptr) return;
    if (active) tooltips_.Activated(*form);
    else tooltips_.Deactivated(*form);
}

void Application::Exposed(WindowId window, Rect area) {
    if (Form* form = FormOf(window)) form->Exposed(area);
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

void Application::ShowRequested() { ShowMainForm(); }

// The main form shows again, also after it was hidden, and the window that
// takes input (the newest box, if one is open) becomes active.
void Application::ShowMainForm() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    Form* active = mainForm_;
    for (Form* form : forms_)
        if (form->Kind() == WindowKind::Dialog && form->Visible()) active = form;
    backend_.Activate(active->Id());
}

void Application::Watch(platform::DescriptorSource& source) {
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Application::Unwatch(platform::DescriptorSource& source) { std::erase(sources_, &source); }

void Application::DescriptorReady(int descriptor, unsigned events) {
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        platform::DescriptorSource* source = watchedSources_[i];
        // A source unwatched by an earlier handler of this round is not called.
        if (watched_[i].Descriptor != descriptor ||
            std::find(sources_.begin(), sources_.end(), source) == sources_.end())
            continue;
        Dispatch([source, events] { source->Ready(events); });
        return;
    }
}

// A box closes from its title bar also while a newer box is open.
void Application::CloseRequested(WindowId window) {
    Form* form = FormOf(window);
    if (form != nullptr && (form->Kind() == WindowKind::Dialog || InputForm(window) == form)) form->Close();
}

}  // namespace toolkit
