/*
 * Waits with ppoll until a watched descriptor is ready or the time is up, turning the caller's
 * event bits into poll's and back. The answer has one entry per descriptor, in the order given.
 */
#include "platform/descriptor_poll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace platform {

std::vector<unsigned> PollDescriptors(std::span<const WatchedDescriptor> watched,
                                      std::optional<std::chrono::microseconds> timeout) {
    std::vector<pollfd> fds;
    fds.reserve(watched.size());
    for (const WatchedDescriptor& w : watched) {
        short events = 0;
        if (w.Events & kReadable) events |= POLLIN;
        if (w.Events & kWritable) events |= POLLOUT;
        fds.push_back({w.Descriptor, events, 0});
    }
    // ppoll: poll's whole milliseconds would put a tick up to one late.
    timespec limit{};
    if (timeout) {
        // ppoll refuses a negative time with EINVAL, so an overdue one becomes zero.
        const long long us = std::max<long long>(timeout->count(), 0);
        // 1500000 us become 1 s and 500000000 ns.
        limit = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000 * 1000)};
    }
    std::vector<unsigned> ready(watched.size(), 0);
    if (ppoll(fds.data(), fds.size(), timeout ? &limit : nullptr, nullptr) < 0) {
        // A signal ended the wait; the zeros read like a timeout.
        if (errno == EINTR) return ready;
        throw std::system_error(errno, std::generic_category(), "waiting for input");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short got = fds[i].revents;
        // Reported as whatever was asked for, so the owner's next call meets the error.
        if (got & (POLLHUP | POLLERR | POLLNVAL)) ready[i] = watched[i].Events;
        if (got & POLLIN) ready[i] |= kReadable;
        if (got & POLLOUT) ready[i] |= kWritable;
        ready[i] &= watched[i].Events;
    }
    return ready;
}

}  // namespace platform
