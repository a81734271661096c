// Windows ends a GUI program through its windows, not by these signals.
#include "platform/termination_signals.h"

namespace platform {

DescriptorSource* CatchTerminationSignals() { return nullptr; }

}  // namespace platform
