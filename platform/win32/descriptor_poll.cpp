// On Windows nothing the program uses answers through a descriptor: the
// power-off request returns at once. A watched descriptor here would be a
// mistake of the program's own, and says so.
#include "platform/descriptor_poll.h"

#include <stdexcept>

namespace platform {

std::vector<unsigned> PollDescriptors(std::span<const WatchedDescriptor> watched,
                                      std::optional<std::chrono::microseconds> /*timeout*/) {
    if (!watched.empty()) throw std::logic_error("descriptors cannot be watched on Windows");
    return {};
}

}  // namespace platform
