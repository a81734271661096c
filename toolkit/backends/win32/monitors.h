// The desktop's monitors as window placement wants them: each one's work
// area (the part no task bar covers) and which one is primary.
#pragma once

#include <vector>

#include "toolkit/backends/window_placement.h"

namespace toolkit {

std::vector<Monitor> MonitorWorkAreas();

}  // namespace toolkit
