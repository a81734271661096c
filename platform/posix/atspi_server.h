// The program's tree on the accessibility bus, as AT-SPI2 clients read it:
// the application at /org/a11y/atspi/accessible/root, embedded in the
// registry's desktop, and every node below it at .../accessible/<id>, with
// the interfaces Accessible, Application (the root), Component, Action (what
// can be pressed) and Text (labels and fields). Nodes are read afresh from
// the content on each call, so nothing here can go stale.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/posix/complaint.h"
#include "platform/posix/sd_bus_library.h"

namespace platform::posix {

class AtspiServer final : public DescriptorSource {
public:
    explicit AtspiServer(AccessibleContent& content) : content_(content) {}

    // Connects to the bus at `address` and joins the registry; false with
    // the reason in `failure` when that cannot be done.
    bool Connect(const std::string& address, std::string& failure);
    void Disconnect();
    bool Connected() const { return bus_ != nullptr; }

    // detail, detail1, any_data as AT-SPI's event signals carry them.
    void StateChanged(AccessibleId id, const char* state, bool on);
    void NameChanged(AccessibleId id);
    void SelectionChanged(AccessibleId id);
    void WindowCreated(AccessibleId id);
    void ChildrenChanged(AccessibleId parent);

    std::optional<WatchedDescriptor> Watched() override;
    void Ready(unsigned events) override;

private:
    static int OnMessage(sd_bus_message* message, void* userdata, sd_bus_error* unused);
    static int OnCache(sd_bus_message* message, void* userdata, sd_bus_error* unused);
    static int OnEmbedded(sd_bus_message* reply, void* userdata, sd_bus_error* unused);
    int Answer(sd_bus_message* call);
    std::string PathOf(AccessibleId id) const;
    std::optional<AccessibleId> IdOf(const char* path) const;
    const AccessibleNode* Find(AccessibleId id) const;
    // The name node `id` has now, for an event; none while nothing is served
    // or once it is gone.
    std::optional<std::string> NameNow(AccessibleId id);
    // Builds a reply of the node's interfaces; null when the call is not ours.
    sd_bus_message* Reply(sd_bus_message* call, const AccessibleNode& node);
    sd_bus_message* PropertyReply(sd_bus_message* call, const AccessibleNode& node);
    int AppendProperty(sd_bus_message* m, const AccessibleNode& node, const char* interface, const char* name);
    int AppendReference(sd_bus_message* m, std::optional<AccessibleId> id);
    int AppendParent(sd_bus_message* m, const AccessibleNode& node);
    std::vector<std::string> Interfaces(const AccessibleNode& node) const;
    void Emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
              int detail2, char anyType, const void* any);

    AccessibleContent& content_;
    std::unique_ptr<LoadedBus> bus_;
    std::string uniqueName_;
    std::string desktopName_ = "org.a11y.atspi.Registry";
    std::string desktopPath_ = "/org/a11y/atspi/accessible/root";
    std::vector<AccessibleNode> nodes_;  // as read for the call being answered
    std::int32_t applicationId_ = 0;
    Complaint complaint_{"not among the accessible applications"};
};

}  // namespace platform::posix
