// The warning before the power-off, shown outside the program's window: a
// desktop notification on Linux, a notification-area balloon on Windows. The
// user's choice on it comes back through OnChoice, read by the event loop
// (a watched descriptor on Linux, a window message on Windows). Without a
// service to show it, nothing changes but one line on stderr at most.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/watched_descriptor.h"

namespace platform {

enum class WarningChoice {
    Show,    // bring the window back
    Cancel,  // give up the power-off
};

struct WarningText {
    std::string Title;
    std::string Body;
    std::string ShowLabel;
    std::string CancelLabel;
    // How long the desktop may keep it up by itself: a warning whose program
    // died goes soon after the power-off would have come.
    std::chrono::seconds Lifetime{0};
};

class PowerOffWarning : public DescriptorSource {
public:
    std::function<void(WarningChoice)> OnChoice;

    // Shows `text`, replacing a warning still shown.
    virtual void Show(const WarningText& text) = 0;
    // Takes the warning away; nothing when none is shown.
    virtual void Withdraw() = 0;

protected:
    ~PowerOffWarning() = default;
};

// The desktop's warning, for the whole process; tests link a recording fake.
PowerOffWarning& SystemPowerOffWarning();

}  // namespace platform
