// Whether assistive technology is on: org.a11y.Status on the session bus,
// IsEnabled or ScreenReaderEnabled. While it is on, the connection stays and
// follows its PropertiesChanged signal, to hear it go off; while it is off,
// the connection and libsystemd go with the answer, and the question is put
// again when the program next takes the focus, which is when a reader that
// came since looks for it. Without a session bus to ask (no address in the
// environment, no socket in the runtime directory) nothing is loaded at all.
// The accessibility bus launcher is never started by asking: while it does
// not run, assistive technology is off. Only the launcher's answers and
// signals count, by its unique name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/complaint.h"
#include "platform/posix/sd_bus_library.h"
#include "platform/watched_descriptor.h"

namespace platform::posix {

class AtspiStatus final : public DescriptorSource {
public:
    // Called with the accessibility bus's address when assistive technology
    // comes on, with nothing when it goes off.
    std::function<void(std::optional<std::string> address)> OnChange;

    // Asks, unless a question is open or the answer was on; nothing happens
    // without a session bus.
    void Ask();

    std::optional<WatchedDescriptor> Watched() override;
    void Ready(unsigned events) override;

private:
    // Inside sd_bus_process these only take note or send; Ready acts after.
    void AskStatus(const std::string& owner);
    void Heard(sd_bus_message* signal);
    void Addressed(sd_bus_message* reply);
    // Reads the a{sv} of org.a11y.Status at the message's read position.
    void ReadStatus(sd_bus_message* message);
    void AskAddress();
    void Drop(const std::string& reason);

    std::unique_ptr<LoadedBus> bus_;
    std::string owner_;  // the launcher's unique name: only its word counts
    std::string failure_;  // for Ready to act on
    bool enabled_ = false;
    bool asked_ = false;     // an address is on its way
    bool answered_ = false;  // the status came
    std::optional<std::optional<std::string>> change_;  // for Ready to report
    Complaint complaint_{"no accessibility"};
};

// True when the environment names a session bus this user could connect to.
bool SessionBusExpected();

}  // namespace platform::posix
