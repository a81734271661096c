// Recording fakes of the sleep block and the power-off warning, linked into
// tests in place of the system's (part of target vespra_shutdown_recorder).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/power_off_warning.h"

namespace testing_support {

struct SafeguardsRecorder {
    // Every change, oldest first: "hold", "release", "show", "withdraw", and
    // "request" for each power-off request; calls that change nothing are
    // not recorded.
    static std::vector<std::string>& Changes();
    static bool Held();
    // The warning shown now, if any.
    static std::optional<platform::WarningText> Shown();
    // The user chooses on the warning, as the desktop would report it.
    static void Choose(platform::WarningChoice choice);
    static void Reset();
};

}  // namespace testing_support
