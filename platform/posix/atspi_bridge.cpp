// The Linux bridge: the status decides, the server serves. The
// accessibility bus is joined when assistive technology is found on and left
// when it goes off; events meanwhile go nowhere.
#include <memory>

#include "platform/posix/atspi_bridge.h"
#include "platform/posix/atspi_server.h"
#include "platform/posix/atspi_status.h"

namespace platform {

namespace {

// Joins the two halves: status_ reports the bus address or its absence through OnChange, and
// server_ connects or disconnects to match. The event loop drives both through Sources.
class AtspiBridge final : public AccessibilityBridge {
public:
    explicit AtspiBridge(AccessibleContent& content) : server_(content) {
        // Set before Ask, so the handler is in place however soon the answer comes. An empty
        // address means assistive technology is off. A failed connection leaves the program
        // running without a served tree.
        status_.OnChange = [this](std::optional<std::string> address) {
            if (!address) {
                server_.Disconnect();
                return;
            }
            std::string failure;
            if (!server_.Connect(*address, failure)) complaint_.Once(failure);
        };
        status_.Ask();
    }

    std::vector<DescriptorSource*> Sources() override { return {&status_, &server_}; }
    bool Serving() const override { return server_.Connected(); }
    // Asks again only while disconnected; a served tree needs no second look.
    void Reconsider() override {
        if (!server_.Connected()) status_.Ask();
    }
    void NameChanged(AccessibleId id) override { server_.NameChanged(id); }
    void FocusChanged(AccessibleId id) override { server_.StateChanged(id, "focused", true); }
    void SelectionChanged(AccessibleId id) override {
        // A selection is announced twice: as the new state of the item `id` and as a selection
        // event from that same id.
        server_.StateChanged(id, "selected", true);
        server_.SelectionChanged(id);
    }
    void WindowOpened(AccessibleId id) override { server_.WindowCreated(id); }
    void ChildrenChanged(AccessibleId parent) override { server_.ChildrenChanged(parent); }

private:
    posix::AtspiStatus status_;
    posix::AtspiServer server_;
    posix::Complaint complaint_{"no accessibility"};
};

}  // namespace

std::unique_ptr<AccessibilityBridge> CreateAtspiBridge(AccessibleContent& content) {
    return std::make_unique<AtspiBridge>(content);
}

}  // namespace platform
