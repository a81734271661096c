// Start-up and the once-a-second countdown that ends in the power-off request.
#include <stdexcept>
#include <string>

#include "platform/shutdown.h"
#include "platform/windows_directory.h"
#include "storage/start_time_file.h"
#include "ui/clock_text.h"
#include "ui/main_window.h"

namespace ui {

void TForm1::FormCreate() {
    SetCollapsedShape();
    platform::GetWindowsDirectoryA(WindowsDir, sizeof WindowsDir);
    if (const auto stored = storage::LoadStartTime(WindowsDir)) {
        Label2.SetCaption(stored->Hours);
        Label3.SetCaption(stored->Minutes);
        Label4.SetCaption(stored->Seconds);
        SecondsLeft = stored->TotalSeconds;
    } else {
        SecondsLeft = 3600;
    }
    Label1.SetCaption(FormatClock(SecondsLeft));
    Safeguards.Counting();
}

void TForm1::Tmr1Timer(toolkit::Timer&) {
    // A count that has run out (or, from a hand-edited file, started below
    // zero) asks once and then holds the clock at zero.
    if (SecondsLeft <= 0) {
        Safeguards.Due();
        const bool sent = platform::ExitWindowsEx(platform::EWX_SHUTDOWN | platform::EWX_FORCE | platform::EWX_POWEROFF, 0);
        Tmr1.SetEnabled(false);
        Safeguards.Stopped();
        SecondsLeft = 0;
        Label1.SetCaption(FormatClock(SecondsLeft));
        // A machine that silently stays on would betray a user who walked away.
        if (!sent) throw std::runtime_error("Power-off request failed: " + platform::LastShutdownError());
        if (platform::ShutdownAnswer* answer = platform::PendingShutdownAnswer()) PowerOffAnswer.Start(*answer);
        return;
    }
    --SecondsLeft;
    Label1.SetCaption(FormatClock(SecondsLeft));
    Safeguards.Ticked(SecondsLeft);
}

}  // namespace ui
