// Descriptors the event loop watches beside the window system's input: the
// platform's own connections (the system bus) and the signal self-pipe. The
// platform says what it needs watched; the toolkit's Application hands that
// to the backend every round and calls Ready when it is so, between events.
#pragma once

#include <optional>

namespace platform {

enum DescriptorEvent : unsigned {
    kReadable = 1u << 0,
    kWritable = 1u << 1,
};

struct WatchedDescriptor {
    int Descriptor = -1;
    unsigned Events = 0;  // DescriptorEvent flags
};

class DescriptorSource {
public:
    // What to wait for now; asked before every wait, since a connection may
    // want to write only while it has something queued. Nothing: not now.
    virtual std::optional<WatchedDescriptor> Watched() = 0;
    // The descriptor became ready for `events`, some of those asked for.
    virtual void Ready(unsigned events) = 0;

protected:
    ~DescriptorSource() = default;
};

}  // namespace platform
