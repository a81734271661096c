// The AT-SPI bridge, the X11 backend's: see platform/accessibility.h.
#pragma once

#include <memory>

#include "platform/accessibility.h"

namespace platform {

// Serves `content`, which must outlive the bridge.
std::unique_ptr<AccessibilityBridge> CreateAtspiBridge(AccessibleContent& content);

}  // namespace platform
