#include "platform/descriptor_poll.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <poll.h>

namespace platform {

std::vector<unsigned> PollDescriptors(std::span<const WatchedDescriptor> watched,
                                      std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    fds.reserve(watched.size());
    for (const WatchedDescriptor& w : watched) {
        short events = 0;
        if (w.Events & kReadable) events |= POLLIN;
        if (w.Events & kWritable) events |= POLLOUT;
        fds.push_back({w.Descriptor, events, 0});
    }
    const int limit = timeout ? static_cast<int>(std::min<long long>(timeout->count(), INT_MAX)) : -1;
    std::vector<unsigned> ready(watched.size(), 0);
    if (poll(fds.data(), fds.size(), limit) < 0) {
        if (errno == EINTR) return ready;
        throw std::system_error(errno, std::generic_category(), "waiting for input");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short got = fds[i].revents;
        if (got & (POLLHUP | POLLERR | POLLNVAL)) ready[i] = watched[i].Events;
        if (got & POLLIN) ready[i] |= kReadable;
        if (got & POLLOUT) ready[i] |= kWritable;
        ready[i] &= watched[i].Events;
    }
    return ready;
}

}  // namespace platform
