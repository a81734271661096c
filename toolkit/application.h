// The application object: the title, the forms, the timers, the event loop,
// tooltips, and the one dispatch point where an exception leaving a handler
// becomes the standard error box. Every backend event goes to the form of its
// window: main forms, error boxes and tips alike.
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/accessible_tree.h"
#include "toolkit/backend.h"
#include "toolkit/badge.h"
#include "toolkit/box_icon.h"
#include "toolkit/error_box.h"
#include "toolkit/graphics/bitmap.h"
#include "toolkit/graphics/scale.h"
#include "toolkit/notice.h"
#include "toolkit/text/font_cache.h"
#include "toolkit/tooltips.h"

namespace toolkit {

class Control;
class Form;
class Timer;

class Application : private BackendEvents, private ModalIdle {
public:
    explicit Application(toolkit::Backend& backend);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    std::string Title;
    // The information sign of a box that tells of a state, as the program
    // draws it; its bottom-left colour is left out.
    Bitmap InformationIcon;

    toolkit::Backend& Backend(Badge<Form>) { return backend_; }
    FontCache& Fonts() { return fonts_; }
    TimePoint Now() { return backend_.Now(); }
    // Design units to device pixels, the same for every window of the program.
    const Scale& Scaling() const { return scale_; }

    // The first form created is the main form; closing it ends Run.
    template <std::derived_from<Form> F>
    F& CreateForm() {
        auto form = std::make_unique<F>(*this);
        F& created = *form;
        ownedForms_.push_back(std::move(form));
        if (mainForm_ == nullptr) mainForm_ = &created;
        if (created.OnCreate) Dispatch(created.OnCreate);
        return created;
    }
    Form* MainForm() const { return mainForm_; }

    // False when another instance of the program runs for this user and
    // desktop; it has then been asked to show itself, and this one should end.
    bool ClaimSoleInstance() { return backend_.ClaimSoleInstance(); }
    // Shows the main form, also after it was hidden, and activates the window
    // that takes input (the newest box, if one is open).
    void ShowMainForm();
    // Shows the main form and handles events until it closes.
    void Run();
    // One round of the loop: paint, wait for input or the next timer (but not
    // past `limit`), handle what came, fire the timers that are due.
    void ProcessEvents(std::optional<TimePoint> limit);
    bool Terminated() const { return terminated_; }
    // `source` is watched by the loop until Unwatch; it must outlive that.
    // Ready runs through the dispatch point like any handler.
    void Watch(platform::DescriptorSource& source);
    void Unwatch(platform::DescriptorSource& source);

    // Runs a handler; an exception leaving it is shown in the error box.
    template <class Handler>
    void Dispatch(Handler&& handler) {
        try {
            handler();
        } catch (const Notice& notice) {
            ShowException(notice.what(), BoxIcon::Information);
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException("Unknown error");
        }
        MovePendingForms();
    }
    void ShowException(std::string_view message, BoxIcon icon = BoxIcon::Error);
    // The error boxes open now, the newest last.
    std::vector<const ErrorBox*> ErrorBoxes() const;
    const Tooltips& Tips() const { return tooltips_; }
    bool IsActive(const Form& form) const;
    WindowId ActiveWindow() const { return activeWindow_; }

    // What forms and timers tell the application about themselves.
    void RegisterForm(Badge<Form>, Form& form);
    void UnregisterForm(Badge<Form>, Form& form);
    void FormClosed(Badge<Form>, Form& form);
    void ControlGone(Badge<Form>, const Control& control);
    void PointerOver(Badge<Form>, Form& form, Control* control, Point screen);
    void ButtonOrKeyPressed(Badge<Form>);
    void RegisterTimer(Badge<Timer>, Timer& timer);
    void UnregisterTimer(Badge<Timer>, Timer& timer);

private:
    friend class AccessibleTree;

    // Each form moved by the handler just run moves its window once.
    void MovePendingForms();
    Form* FormOf(WindowId window) const;
    // The form that takes input in `window`: none for a tip, and while an
    // error box is open none but the newest box.
    Form* InputForm(WindowId window) const;
    void FireDueTimers();
    void CloseFinishedBoxes();
    void PaintAll();

    void PointerMoved(WindowId window, Point position, ShiftState shift) override;
    void PointerLeft(WindowId window) override;
    void ButtonPressed(WindowId window, MouseButton button, Point position, ShiftState shift) override;
    void ButtonReleased(WindowId window, MouseButton button, Point position, ShiftState shift) override;
    void KeyPressed(WindowId window, Key key, ShiftState shift) override;
    void ActiveChanged(WindowId window, bool active) override;
    void Exposed(WindowId window, Rect area) override;
    void CloseRequested(WindowId window) override;
    void WindowMoved(WindowId window, Point topLeft) override;
    void ScaleChanged(WindowId window, double scale, Point topLeft) override;
    void ShowRequested() override;
    void DescriptorReady(int descriptor, unsigned events) override;
    std::optional<TimePoint> RunDue() override;
    std::optional<TimePoint> NextDeadline() const;

    toolkit::Backend& backend_;
    Scale scale_;
    FontCache fonts_;
    Tooltips tooltips_;
    AccessibleTree accessibility_{*this};
    bool accessibilityStarted_ = false;
    std::optional<TimePoint> settleAt_;
    std::vector<std::unique_ptr<Form>> ownedForms_;  // the created forms and the open boxes
    std::vector<Form*> forms_;                       // every form, in creation order
    std::vector<Timer*> timers_;
    std::vector<platform::DescriptorSource*> sources_;
    // What each source asked for in this round's wait, in the same order.
    std::vector<platform::WatchedDescriptor> watched_;
    std::vector<platform::DescriptorSource*> watchedSources_;
    Form* mainForm_ = nullptr;
    WindowId activeWindow_ = 0;
    bool terminated_ = false;
};

}  // namespace toolkit
