#include "toolkit/tooltips.h"

#include "toolkit/application.h"
#include "toolkit/canvas.h"
#include "toolkit/config.h"
#include "toolkit/control.h"
#include "toolkit/form.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

Font TipFont() {
    Font font;
    font.Height = config::kUiFontHeight;
    font.Color = clInfoText;
    return font;
}

}  // namespace

Tooltips::Tooltips(Application& application) : application_(application) {}

Tooltips::~Tooltips() { Hide(); }

void Tooltips::PointerOver(Form& form, Control* control, Point screen) {
    pointer_ = screen;
    if (control == control_) return;
    Hide();
    form_ = &form;
    control_ = control;
    if (control == nullptr || !control->HasTip()) {
        shownBefore_ = false;
        phase_ = Phase::Idle;
        return;
    }
    if (!application_.IsActive(form)) {
        phase_ = Phase::Idle;
        return;
    }
    if (shownBefore_) {
        Show(application_.Now());
    } else {
        phase_ = Phase::Waiting;
        deadline_ = application_.Now() + config::kTipShowDelay;
    }
}

void Tooltips::Cancel() {
    Hide();
    control_ = nullptr;
    phase_ = Phase::Idle;
    shownBefore_ = false;
}

void Tooltips::Activated(Form& form) {
    if (form_ != &form || control_ == nullptr || !control_->HasTip() || phase_ != Phase::Idle) return;
    phase_ = Phase::Waiting;
    deadline_ = application_.Now() + config::kTipShowDelay;
}

void Tooltips::Deactivated(Form& form) {
    if (form_ == &form) Cancel();
}

void Tooltips::Forget(const Control& control) {
    if (control_ == &control) Cancel();
}

std::optional<TimePoint> Tooltips::Deadline() const {
    if (phase_ == Phase::Waiting || phase_ == Phase::Showing) return deadline_;
    return std::nullopt;
}

void Tooltips::Tick(TimePoint now) {
    if (now < deadline_) return;
    if (phase_ == Phase::Waiting) {
        if (form_ != nullptr && application_.IsActive(*form_)) Show(now);
        else phase_ = Phase::Idle;
    } else if (phase_ == Phase::Showing) {
        // A tip that timed out stays away while the pointer stays on its control.
        Hide();
        phase_ = Phase::Expired;
    }
}

void Tooltips::Exposed(WindowId window) {
    if (window != 0 && window == window_)
        application_.Native().Present(window_, framebuffer_, {0, 0, framebuffer_.Width(), framebuffer_.Height()});
}

void Tooltips::Show(TimePoint now) {
    Hide();
    text_ = control_->Hint;
    const Font font = TipFont();
    FontCache& fonts = application_.Fonts();
    const FontMetrics metrics = fonts.MetricsOf(font);
    const int width = fonts.TextWidth(font, DecodeUtf8(text_)) + 8;
    const int height = metrics.Ascent + metrics.Descent + 4;
    const Scale& scale = application_.Scaling();
    framebuffer_ = Bitmap(scale.ToDevice(width), scale.ToDevice(height));
    Canvas canvas(framebuffer_, {0, 0, framebuffer_.Width(), framebuffer_.Height()}, fonts, scale);
    canvas.FillRect({0, 0, width, height}, ColorToPixel(clInfoBk));
    canvas.Frame({0, 0, width, height}, ColorToPixel(clInfoText), ColorToPixel(clInfoText));
    canvas.DrawText({4, 2, width - 4, height - 2}, text_, font, Alignment::Left);

    Backend& backend = application_.Native();
    const Rect bounds = Rect::FromSize(pointer_.X, pointer_.Y + config::kTipOffsetY, width, height);
    window_ = backend.CreateWindow({WindowKind::Tooltip, text_, scale.ToDevice(bounds), form_->Id()});
    backend.Present(window_, framebuffer_, {0, 0, framebuffer_.Width(), framebuffer_.Height()});
    backend.SetVisible(window_, true);
    phase_ = Phase::Showing;
    deadline_ = now + config::kTipHideDelay;
    shownBefore_ = true;
}

void Tooltips::Hide() {
    if (window_ == 0) return;
    application_.Native().DestroyWindow(window_);
    window_ = 0;
    text_.clear();
}

}  // namespace toolkit
