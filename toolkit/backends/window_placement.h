// Where a window first opens: at its designed place when that lies wholly on
// the monitors, else at the nearest place wholly on the monitor that holds
// most of it (the primary one when it touches none). A frameless window that
// opens off-screen could never be reached. Backends supply the monitors: their
// work areas where the system has them, the whole screen when it has none.
#pragma once

#include <vector>

#include "platform/geometry.h"

namespace toolkit {

struct Monitor {
    platform::Rect Area;
    bool Primary = false;
};

platform::Point PlaceOnMonitors(platform::Rect window, const std::vector<Monitor>& monitors);

}  // namespace toolkit
