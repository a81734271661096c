// Waiting on watched descriptors, for the backends that wait on them beside
// their own input.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "platform/watched_descriptor.h"

namespace platform {

// Waits up to `timeout` (none: without end) until one of `watched` is ready;
// the wait ends no sooner than `timeout`, to the microsecond.
// Returns the DescriptorEvent flags each is ready for, in order, 0 for those
// that are not; a descriptor that hung up or failed is ready for both, so its
// owner learns why when it reads or writes. A signal arriving ends the wait
// early with nothing ready. Throws std::system_error when the wait fails.
std::vector<unsigned> PollDescriptors(std::span<const WatchedDescriptor> watched,
                                      std::optional<std::chrono::microseconds> timeout);

}  // namespace platform
