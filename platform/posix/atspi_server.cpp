/*
 * Answers a screen reader's D-Bus calls about the program's accessible tree and sends it events
 * when that tree changes. Connect joins the bus, registers the message handlers and announces the
 * application to the registry; from then on Ready lets sd-bus process what has arrived, which runs
 * those handlers. A call passes through OnMessage to Answer, which fetches a new snapshot of the
 * tree into nodes_, finds the node its path names and has Reply or PropertyReply build the
 * response. Events go out through Emit. Node pointers lead into nodes_, so they last only until
 * the next snapshot or Disconnect.
 */
#include "platform/posix/atspi_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::posix {

namespace {

// Object paths are this prefix, a slash and the node's id. kRoot lies under it too, so one
// fallback handler covers the application and its nodes.
constexpr char kPrefix[] = "/org/a11y/atspi/accessible";
constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";
// The registry asks it for a cache of the tree: none is kept, every read is fresh.
constexpr char kCache[] = "/org/a11y/atspi/cache";
// Stands for "no such object" in references. It lies outside kPrefix, so calls to it do not reach
// OnMessage.
constexpr char kNull[] = "/org/a11y/atspi/null";
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kApplication[] = "org.a11y.atspi.Application";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kEventObject[] = "org.a11y.atspi.Event.Object";
constexpr char kEventWindow[] = "org.a11y.atspi.Event.Window";
constexpr char kClick[] = "click";
constexpr char kAtspiVersion[] = "2.1";

// AtspiRole and AtspiStateType numbers.
struct RoleCode {
    std::uint32_t Code;
    const char* Name;
};

RoleCode RoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::Application: return {75, "application"};
    case AccessibleRole::Frame: return {23, "frame"};
    case AccessibleRole::Alert: return {2, "alert"};
    case AccessibleRole::ToolTip: return {64, "tool tip"};
    case AccessibleRole::Label: return {29, "label"};
    case AccessibleRole::PushButton: return {43, "push button"};
    case AccessibleRole::Text: return {61, "text"};
    }
    // Reached only by a value outside the enumeration; the cases above cover each named role.
    return {67, "unknown"};
}

constexpr std::uint32_t kStateActive = 1, kStateEnabled = 8, kStateFocusable = 11, kStateFocused = 12,
                        kStateModal = 16, kStateSelectable = 22, kStateSelected = 23, kStateSensitive = 24,
                        kStateShowing = 25, kStateSingleLine = 26, kStateTransient = 28,
                        kStateVisible = 30;

// Builds the low word of the state set; the states used here are all below 32. One toolkit flag
// can set two states: asSensitive gives sensitive and enabled, bits 24 and 8, or 0x01000100. Modal
// and single-line follow from the role, not from a flag.
std::uint32_t StateBits(const AccessibleNode& node) {
    std::uint32_t bits = 0;
    const auto set = [&bits](bool on, std::uint32_t state) {
        if (on) bits |= 1u << state;
    };
    set(node.States & asShowing, kStateShowing);
    set(node.States & asVisible, kStateVisible);
    set(node.States & asSensitive, kStateSensitive);
    set(node.States & asSensitive, kStateEnabled);
    set(node.States & asSelected, kStateSelected);
    set(node.States & asSelectable, kStateSelectable);
    set(node.States & asSelectable, kStateFocusable);
    set(node.States & asFocused, kStateFocused);
    set(node.States & asActive, kStateActive);
    set(node.States & asTransient, kStateTransient);
    set(node.Role == AccessibleRole::Alert, kStateModal);
    set(node.Role == AccessibleRole::Text, kStateSingleLine);
    return bits;
}

// Accepts a null text because sd-bus returns null for a header field the message does not have,
// such as an omitted interface.
bool Is(const char* text, const char* wanted) { return text != nullptr && std::strcmp(text, wanted) == 0; }

// These roles serve as the base of window-relative coordinates and report the window layer.
bool IsWindow(AccessibleRole role) {
    return role == AccessibleRole::Frame || role == AccessibleRole::Alert || role == AccessibleRole::ToolTip;
}

// Characters, not bytes, as AT-SPI counts its offsets.
std::int32_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, at its lead byte: "né" is three bytes but two characters.
    return static_cast<std::int32_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The characters from `start` up to `end` (-1: to the end).
std::string Slice(const std::string& text, std::int32_t start, std::int32_t end) {
    std::string slice;
    std::int32_t index = -1;
    for (char c : text) {
        // The index moves on at lead bytes only, so the continuation bytes share their character's
        // index and are copied or left out with it. From "héllo", start 1 and end 2 give both
        // bytes of "é". A start past the end gives an empty string.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++index;
        if (index >= start && (end < 0 || index < end)) slice += c;
    }
    return slice;
}

}  // namespace

bool AtspiServer::Connect(const std::string& address, std::string& failure) {
    // An existing connection is kept, whatever address is passed; changing buses takes a
    // Disconnect first.
    if (bus_) return true;
    try {
        // Constructing the LoadedBus can throw a LibraryError, which becomes an ordinary failure
        // here: accessibility is optional, and the program goes on without it.
        bus_ = std::make_unique<LoadedBus>();
    } catch (const LibraryError& e) {
        failure = e.what();
        return false;
    }
    const SdBus& sd = bus_->Sd;
    // Each step runs only if all before it succeeded, so the first error code survives to the
    // message below. The address and the bus-client flag have to be set before Start; sd-bus
    // refuses them on a started connection.
    int result = sd.New(&bus_->Bus);
    if (result >= 0) result = sd.SetAddress(bus_->Bus, address.c_str());
    if (result >= 0) result = sd.SetBusClient(bus_->Bus, 1);
    if (result >= 0) result = sd.Start(bus_->Bus);
    const char* unique = nullptr;
    // Waits until the bus has given the connection its name. The name is copied, because it goes
    // into each object reference sent later and the pointer belongs to the bus object.
    if (result >= 0) result = sd.GetUniqueName(bus_->Bus, &unique);
    if (result >= 0) {
        uniqueName_ = unique;
        // The handlers are registered before the Embed message goes out, so the registry finds the
        // objects answering as soon as it learns of them.
        result = sd.AddFallback(bus_->Bus, nullptr, kPrefix, OnMessage, this);
    }
    if (result >= 0) result = sd.AddFallback(bus_->Bus, nullptr, kCache, OnCache, this);
    sd_bus_message* embed = nullptr;
    if (result >= 0)
        result = bus_->Build(&embed, desktopName_.c_str(), desktopPath_.c_str(), "org.a11y.atspi.Socket", "Embed",
                             "(so)", uniqueName_.c_str(), kRoot);
    // Does not wait for the answer; the reply is passed to OnEmbedded when Ready processes it.
    if (result >= 0) result = bus_->Send(embed, OnEmbedded, this);
    if (result < 0) {
        failure = "cannot join the accessibility bus: " + ErrnoText(result);
        // Also undoes a half-made connection, so that Connected does not report it and a later
        // Connect starts afresh.
        Disconnect();
        return false;
    }
    return true;
}

// Does no harm when nothing is connected. Clearing nodes_ invalidates each pointer that Find has
// returned.
void AtspiServer::Disconnect() {
    bus_.reset();
    uniqueName_.clear();
    nodes_.clear();
}

std::optional<WatchedDescriptor> AtspiServer::Watched() {
    if (!bus_) return std::nullopt;
    return bus_->Watched();
}

void AtspiServer::Ready(unsigned /*events*/) {
    if (!bus_) return;
    int result;
    // Process handles one step at a time and returns a positive number while there may be more. It
    // has to be drained: messages already read into sd-bus's own queue no longer make the
    // descriptor readable. If bus_ is gone after a step, the loop ends without reading it again.
    while (bus_ && (result = bus_->Sd.Process(bus_->Bus, nullptr)) > 0) {}
    // The registry went: nothing reads the tree any more.
    if (bus_ && result < 0) Disconnect();
}

int AtspiServer::OnEmbedded(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    AtspiServer& self = *static_cast<AtspiServer*>(userdata);
    const char* name = nullptr;
    const char* path = nullptr;
    const std::string error = self.bus_->ErrorOf(reply);
    if (error.empty() && self.bus_->Sd.Read(reply, "(so)", &name, &path) >= 0) {
        // Copied into strings, because both pointers lead into the reply, which sd-bus frees after
        // the callback. AppendParent later gives this pair as the application's parent.
        self.desktopName_ = name;
        self.desktopPath_ = path;
    } else {
        self.complaint_.Once("the registry refused: " + (error.empty() ? std::string("no desktop") : error));
    }
    return 0;
}

int AtspiServer::OnCache(sd_bus_message* message, void* userdata, sd_bus_error*) {
    AtspiServer& self = *static_cast<AtspiServer*>(userdata);
    const SdBus& sd = self.bus_->Sd;
    // Returning 0 tells sd-bus the message was not handled here, so it can try elsewhere; 1 ends
    // the search.
    if (!Is(sd.MessageGetInterface(message), "org.a11y.atspi.Cache") || !Is(sd.MessageGetMember(message), "GetItems"))
        return 0;
    sd_bus_message* reply = nullptr;
    // The 0 is the number of array elements: the reply is a well-typed but empty list, with no
    // further arguments to follow.
    if (sd.NewMethodReturn(message, &reply) >= 0 && sd.Append(reply, "a((so)(so)(so)iiassusau)", 0) >= 0)
        sd.Send(self.bus_->Bus, reply, nullptr);
    // Sending takes a reference of its own, so this one is released whether or not the send
    // worked. sd-bus accepts a null message here.
    sd.MessageUnref(reply);
    return 1;
}

int AtspiServer::OnMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
    return static_cast<AtspiServer*>(userdata)->Answer(message);
}

// The inverse of IdOf: 0 gives the root path, and 7 gives the prefix followed by "/7".
std::string AtspiServer::PathOf(AccessibleId id) const {
    return id == 0 ? std::string(kRoot) : std::string(kPrefix) + "/" + std::to_string(id);
}

std::optional<AccessibleId> AtspiServer::IdOf(const char* path) const {
    if (path == nullptr) return std::nullopt;
    if (std::strcmp(path, kRoot) == 0) return 0;
    const std::size_t length = std::strlen(kPrefix);
    // The slash check turns away the bare prefix and longer names that merely begin with it.
    if (std::strncmp(path, kPrefix, length) != 0 || path[length] != '/') return std::nullopt;
    char* end = nullptr;
    const unsigned long id = std::strtoul(path + length + 1, &end, 10);
    // At least one digit is needed and nothing may follow the number. 0 is refused because the
    // application is reached through kRoot alone, which gives each object a single path.
    if (end == path + length + 1 || *end != '\0' || id == 0) return std::nullopt;
    return static_cast<AccessibleId>(id);
}

const AccessibleNode* AtspiServer::Find(AccessibleId id) const {
    for (const AccessibleNode& node : nodes_)
        if (node.Id == id) return &node;
    return nullptr;
}

// This list is both what GetInterfaces reports and what Reply checks a call against, so a node
// answers only for interfaces it also announces. The application gets no Component, having no
// place on the screen.
std::vector<std::string> AtspiServer::Interfaces(const AccessibleNode& node) const {
    std::vector<std::string> interfaces{kAccessible};
    if (node.Role == AccessibleRole::Application) {
        interfaces.push_back(kApplication);
        return interfaces;
    }
    interfaces.push_back(kComponent);
    if (node.Pressable) interfaces.push_back(kAction);
    // Labels and fields, and a box with its message.
    if (node.Role == AccessibleRole::Label || node.Role == AccessibleRole::Text || !node.Text.empty())
        interfaces.push_back(kText);
    return interfaces;
}

// No id gives the null object under the program's own bus name, since D-Bus has no null value for
// an object path.
int AtspiServer::AppendReference(sd_bus_message* m, std::optional<AccessibleId> id) {
    if (!id) return bus_->Sd.Append(m, "(so)", uniqueName_.c_str(), kNull);
    const std::string path = PathOf(*id);
    return bus_->Sd.Append(m, "(so)", uniqueName_.c_str(), path.c_str());
}

// The application's parent lives in another process: it is the desktop the registry named in its
// Embed reply. For the rest it is a node of this tree.
int AtspiServer::AppendParent(sd_bus_message* m, const AccessibleNode& node) {
    if (node.Role == AccessibleRole::Application)
        return bus_->Sd.Append(m, "(so)", desktopName_.c_str(), desktopPath_.c_str());
    return AppendReference(m, node.Parent);
}

// Writes the value as a variant into `m`. A property the interface lacks for this node ends in
// -ENOENT with nothing written, which PropertyReply uses both to report an unknown property and to
// probe for the ones that exist.
int AtspiServer::AppendProperty(sd_bus_message* m, const AccessibleNode& node, const char* interface,
                                const char* name) {
    const SdBus& sd = bus_->Sd;
    const std::string empty;
    if (Is(interface, kAccessible)) {
        if (Is(name, "Name")) return sd.Append(m, "v", "s", node.Name.c_str());
        if (Is(name, "Description") || Is(name, "Locale") || Is(name, "AccessibleId") || Is(name, "HelpText"))
            return sd.Append(m, "v", "s", "");
        if (Is(name, "ChildCount")) return sd.Append(m, "v", "i", static_cast<std::int32_t>(node.Children.size()));
        if (Is(name, "Parent")) {
            // The variant holds a structure, so it is opened by hand for AppendParent to fill; the
            // simple values above go in with one Append.
            int result = sd.OpenContainer(m, 'v', "(so)");
            if (result >= 0) result = AppendParent(m, node);
            return result >= 0 ? sd.CloseContainer(m) : result;
        }
    } else if (Is(interface, kApplication) && node.Role == AccessibleRole::Application) {
        if (Is(name, "ToolkitName")) return sd.Append(m, "v", "s", "Vespra");
        if (Is(name, "Version")) return sd.Append(m, "v", "s", "1");
        if (Is(name, "AtspiVersion")) return sd.Append(m, "v", "s", kAtspiVersion);
        if (Is(name, "Id")) return sd.Append(m, "v", "i", applicationId_);
    } else if (Is(interface, kAction) && node.Pressable) {
        if (Is(name, "NActions")) return sd.Append(m, "v", "i", 1);
    } else if (Is(interface, kText)) {
        if (Is(name, "CharacterCount")) return sd.Append(m, "v", "i", CharacterCount(node.Text));
        if (Is(name, "CaretOffset")) return sd.Append(m, "v", "i", 0);
    }
    return -ENOENT;
}

// Handles the standard Properties interface for a node. The caller owns the reply; null means the
// call was malformed or the member unknown, which Answer turns into an error.
sd_bus_message* AtspiServer::PropertyReply(sd_bus_message* call, const AccessibleNode& node) {
    const SdBus& sd = bus_->Sd;
    const char* member = sd.MessageGetMember(call);
    const char* interface = nullptr;
    sd_bus_message* reply = nullptr;
    if (Is(member, "Get")) {
        const char* name = nullptr;
        if (sd.Read(call, "ss", &interface, &name) < 0) return nullptr;
        if (sd.NewMethodReturn(call, &reply) < 0) return nullptr;
        // A reply already begun cannot turn into an error, so it is released and an error message
        // takes its place.
        if (AppendProperty(reply, node, interface, name) < 0) {
            sd.MessageUnref(reply);
            sd.NewMethodErrorf(call, &reply, "org.freedesktop.DBus.Error.UnknownProperty", "No property %s", name);
        }
        return reply;
    }
    if (Is(member, "GetAll")) {
        if (sd.Read(call, "s", &interface) < 0 || sd.NewMethodReturn(call, &reply) < 0) return nullptr;
        static const char* const kNames[] = {"Name", "Description", "Parent", "ChildCount", "Locale",
                                             "AccessibleId", "ToolkitName", "Version", "AtspiVersion", "Id",
                                             "NActions", "CharacterCount", "CaretOffset"};
        sd.OpenContainer(reply, 'a', "{sv}");
        for (const char* name : kNames) {
            sd_bus_message* probe = nullptr;
            // Only the properties the interface has for this node.
            if (sd.NewMethodReturn(call, &probe) < 0) break;
            // Tried on a throwaway message first, because a dictionary entry once opened in the
            // real reply cannot be taken back. Asked about the Text interface, for instance, only
            // CharacterCount and CaretOffset pass.
            const bool has = AppendProperty(probe, node, interface, name) >= 0;
            sd.MessageUnref(probe);
            if (!has) continue;
            sd.OpenContainer(reply, 'e', "sv");
            sd.Append(reply, "s", name);
            AppendProperty(reply, node, interface, name);
            sd.CloseContainer(reply);
        }
        sd.CloseContainer(reply);
        return reply;
    }
    if (Is(member, "Set")) {
        const char* name = nullptr;
        if (sd.Read(call, "ss", &interface, &name) < 0) return nullptr;
        // The registry numbers the applications it knows.
        if (Is(interface, kApplication) && Is(name, "Id")) sd.Read(call, "v", "i", &applicationId_);
        sd.NewMethodReturn(call, &reply);
        return reply;
    }
    return nullptr;
}

// Builds the response to one method call on `node`. The caller owns the result. Null means the
// call is not supported, except for DoAction, which sends its own answer.
sd_bus_message* AtspiServer::Reply(sd_bus_message* call, const AccessibleNode& node) {
    const SdBus& sd = bus_->Sd;
    const char* interface = sd.MessageGetInterface(call);
    const char* member = sd.MessageGetMember(call);
    // Handled before the interface check, as Interfaces does not list Properties.
    if (Is(interface, kProperties)) return PropertyReply(call, node);
    const std::vector<std::string> interfaces = Interfaces(node);
    // D-Bus lets a caller leave out the interface; such a call is turned away instead of being
    // matched by member name alone.
    if (interface == nullptr || std::find(interfaces.begin(), interfaces.end(), interface) == interfaces.end())
        return nullptr;

    sd_bus_message* reply = nullptr;
    if (sd.NewMethodReturn(call, &reply) < 0) return nullptr;
    int result = 0;
    // Climbs from the node to the nearest window, the node itself included. It ends in null at the
    // application or at a parent missing from the snapshot.
    const auto window = [&]() -> const AccessibleNode* {
        const AccessibleNode* at = &node;
        while (at != nullptr && !IsWindow(at->Role)) at = at->Id == 0 ? nullptr : Find(at->Parent);
        return at;
    };
    // AT-SPI's coordinate types: 0 the screen, 1 the window, 2 the parent.
    const auto origin = [&](std::uint32_t type) -> Point {
        const AccessibleNode* base = type == 0 ? nullptr : type == 1 ? window() : Find(node.Parent);
        // Without a usable base the origin is 0,0, so the coordinates stay those of the screen.
        // That is also the result for a window asked relative to its parent, the application.
        if (base == nullptr || base->Role == AccessibleRole::Application) return {};
        return {base->Extents.Left, base->Extents.Top};
    };

    if (Is(interface, kAccessible)) {
        if (Is(member, "GetChildAtIndex")) {
            std::int32_t index = -1;
            sd.Read(call, "i", &index);
            // An index out of range, or the -1 left by a failed read, yields the null reference
            // instead of an error.
            const bool inside = index >= 0 && static_cast<std::size_t>(index) < node.Children.size();
            result = AppendReference(reply, inside ? std::optional<AccessibleId>(node.Children[index]) : std::nullopt);
        } else if (Is(member, "GetChildren")) {
            result = sd.OpenContainer(reply, 'a', "(so)");
            for (AccessibleId child : node.Children)
                if (result >= 0) result = AppendReference(reply, child);
            if (result >= 0) result = sd.CloseContainer(reply);
        } else if (Is(member, "GetIndexInParent")) {
            // -1 stays for the application and for a node its parent does not list.
            std::int32_t index = -1;
            if (const AccessibleNode* parent = node.Id == 0 ? nullptr : Find(node.Parent)) {
                const auto at = std::find(parent->Children.begin(), parent->Children.end(), node.Id);
                if (at != parent->Children.end()) index = static_cast<std::int32_t>(at - parent->Children.begin());
            }
            result = sd.Append(reply, "i", index);
        } else if (Is(member, "GetRelationSet")) {
            result = sd.Append(reply, "a(ua(so))", 0);
        } else if (Is(member, "GetRole")) {
            result = sd.Append(reply, "u", RoleOf(node.Role).Code);
        } else if (Is(member, "GetRoleName") || Is(member, "GetLocalizedRoleName")) {
            result = sd.Append(reply, "s", RoleOf(node.Role).Name);
        } else if (Is(member, "GetState")) {
            // The state set is two 32-bit words, low word first; the states used here all fit the
            // first, so the second is zero.
            result = sd.Append(reply, "au", 2, StateBits(node), 0u);
        } else if (Is(member, "GetAttributes")) {
            result = sd.Append(reply, "a{ss}", 1, "toolkit", "Vespra");
        } else if (Is(member, "GetApplication")) {
            result = AppendReference(reply, 0);
        } else if (Is(member, "GetInterfaces")) {
            result = sd.OpenContainer(reply, 'a', "s");
            for (const std::string& name : interfaces)
                if (result >= 0) result = sd.Append(reply, "s", name.c_str());
            if (result >= 0) result = sd.CloseContainer(reply);
        } else {
            result = -ENOENT;
        }
    } else if (Is(interface, kApplication)) {
        if (Is(member, "GetLocale")) result = sd.Append(reply, "s", "");
        else if (Is(member, "GetApplicationBusAddress")) result = sd.Append(reply, "s", "");
        else if (!Is(member, "RegisterEventListener") && !Is(member, "DeregisterEventListener")) result = -ENOENT;
    } else if (Is(interface, kAction)) {
        std::int32_t index = 0;
        if (Is(member, "GetName") || Is(member, "GetLocalizedName")) {
            sd.Read(call, "i", &index);
            result = sd.Append(reply, "s", index == 0 ? kClick : "");
        } else if (Is(member, "GetDescription") || Is(member, "GetKeyBinding")) {
            result = sd.Append(reply, "s", "");
        } else if (Is(member, "GetActions")) {
            result = sd.Append(reply, "a(sss)", 1, kClick, "", "");
        } else if (Is(member, "DoAction")) {
            sd.Read(call, "i", &index);
            // There is a single action, at index 0. The reply says whether the press will be
            // passed on, not what came of it, as it is sent before the press.
            const bool pressable = index == 0 && (node.States & asSensitive);
            result = sd.Append(reply, "b", pressable);
            // Answered first: the press may open a box, or end the program.
            if (result >= 0) result = sd.Send(bus_->Bus, reply, nullptr);
            sd.MessageUnref(reply);
            // `node` must not be read after this: an event raised during the press may refill
            // nodes_, which it points into.
            if (result >= 0 && pressable) content_.Press(node.Id);
            return nullptr;
        } else {
            result = -ENOENT;
        }
    } else if (Is(interface, kComponent)) {
        std::uint32_t type = 0;
        if (Is(member, "GetExtents") || Is(member, "GetPosition")) {
            sd.Read(call, "u", &type);
            const Point at = origin(type);
            // Extents are kept in screen pixels, so subtracting the base's corner makes them
            // relative: a left edge at 130 in a window at 100 is reported as 30.
            const Rect r = node.Extents.Offset(-at.X, -at.Y);
            result = Is(member, "GetExtents") ? sd.Append(reply, "(iiii)", r.Left, r.Top, r.Width(), r.Height())
                                              : sd.Append(reply, "ii", r.Left, r.Top);
        } else if (Is(member, "GetSize")) {
            result = sd.Append(reply, "ii", node.Extents.Width(), node.Extents.Height());
        } else if (Is(member, "Contains") || Is(member, "GetAccessibleAtPoint")) {
            std::int32_t x = 0, y = 0;
            sd.Read(call, "iiu", &x, &y, &type);
            const Point at = origin(type);
            // The opposite way from GetExtents: the caller's point is moved to screen coordinates,
            // where the extents can be compared directly.
            const Point screen{x + at.X, y + at.Y};
            if (Is(member, "Contains")) {
                result = sd.Append(reply, "b", node.Extents.Contains(screen));
            } else {
                // Only direct children that are showing are tried. Where several overlap the last
                // one in the list wins, and a miss gives the null reference.
                std::optional<AccessibleId> hit;
                for (AccessibleId child : node.Children)
                    if (const AccessibleNode* c = Find(child); c && (c->States & asShowing) && c->Extents.Contains(screen))
                        hit = child;
                result = AppendReference(reply, hit);
            }
        } else if (Is(member, "GetLayer")) {
            result = sd.Append(reply, "u", IsWindow(node.Role) ? 7u : 3u);  // window, widget
        } else if (Is(member, "GetMDIZOrder")) {
            result = sd.Append(reply, "n", static_cast<std::int16_t>(0));
        } else if (Is(member, "GrabFocus")) {
            // Always refused: a reader cannot move the focus through this interface.
            result = sd.Append(reply, "b", 0);
        } else if (Is(member, "GetAlpha")) {
            result = sd.Append(reply, "d", 1.0);
        } else {
            result = -ENOENT;
        }
    } else if (Is(interface, kText)) {
        std::int32_t start = 0, end = -1;
        std::uint32_t granularity = 0;
        if (Is(member, "GetText")) {
            sd.Read(call, "ii", &start, &end);
            result = sd.Append(reply, "s", Slice(node.Text, start, end).c_str());
        } else if (Is(member, "GetStringAtOffset") || Is(member, "GetTextAtOffset")) {
            sd.Read(call, "iu", &start, &granularity);
            // One line, one word: the whole text whatever is asked.
            result = sd.Append(reply, "sii", node.Text.c_str(), 0, CharacterCount(node.Text));
        } else if (Is(member, "GetCharacterAtOffset")) {
            sd.Read(call, "i", &start);
            const std::string c = Slice(node.Text, start, start + 1);
            result = sd.Append(reply, "i", c.empty() ? 0 : static_cast<std::int32_t>(static_cast<unsigned char>(c[0])));
        } else {
            result = -ENOENT;
        }
    }
    // Drops a reply that failed at any step, including one partly filled, so the caller gets an
    // error and not a truncated answer.
    if (result < 0) {
        sd.MessageUnref(reply);
        return nullptr;
    }
    return reply;
}

int AtspiServer::Answer(sd_bus_message* call) {
    const SdBus& sd = bus_->Sd;
    std::uint8_t type = 0;
    // Signals and replies are left to sd-bus, as are paths that name no node.
    if (sd.MessageGetType(call, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
    const std::optional<AccessibleId> id = IdOf(sd.MessageGetPath(call));
    if (!id) return 0;
    // Fetched anew for each call, so the answer matches the program's present state. `node` below
    // points into this snapshot.
    nodes_ = content_.Nodes();
    const AccessibleNode* node = Find(*id);
    sd_bus_message* reply = nullptr;
    if (node == nullptr) {
        // The path was well formed but its node no longer exists, which a reader holding an old
        // reference can run into.
        sd.NewMethodErrorf(call, &reply, "org.freedesktop.DBus.Error.UnknownObject", "Gone");
    } else {
        reply = Reply(call, *node);
        // DoAction answers by itself; for the rest, nothing means not ours.
        if (reply == nullptr) {
            const char* member = sd.MessageGetMember(call);
            if (Is(member, "DoAction")) return 1;
            // Left unhandled on purpose: sd-bus answers introspection itself once the handlers
            // have passed.
            if (Is(sd.MessageGetInterface(call), "org.freedesktop.DBus.Introspectable")) return 0;
            sd.NewMethodErrorf(call, &reply, "org.freedesktop.DBus.Error.UnknownMethod", "No method %s",
                               member != nullptr ? member : "");
        }
    }
    if (reply != nullptr && bus_) {
        sd.Send(bus_->Bus, reply, nullptr);
        sd.MessageUnref(reply);
    }
    return 1;
}

// Sends one event with the body AT-SPI expects: a detail string, two numbers, a variant and an
// empty dictionary. `anyType` says how to read `any`: 's' is a C string and 'r' points to an
// AccessibleId, sent as an object reference; otherwise `any` is ignored and the variant holds 0.
// Events are dropped while disconnected, and a failed step drops just this event.
void AtspiServer::Emit(AccessibleId id, const char* interface, const char* member, const char* detail, int detail1,
                       int detail2, char anyType, const void* any) {
    if (!bus_) return;
    const SdBus& sd = bus_->Sd;
    sd_bus_message* signal = nullptr;
    const std::string path = PathOf(id);
    int result = sd.NewSignal(bus_->Bus, &signal, path.c_str(), interface, member);
    if (result >= 0) result = sd.Append(signal, "sii", detail, detail1, detail2);
    if (result >= 0) {
        if (anyType == 's') {
            result = sd.Append(signal, "v", "s", static_cast<const char*>(any));
        } else if (anyType == 'r') {
            result = sd.OpenContainer(signal, 'v', "(so)");
            if (result >= 0) result = AppendReference(signal, *static_cast<const AccessibleId*>(any));
            if (result >= 0) result = sd.CloseContainer(signal);
        } else {
            result = sd.Append(signal, "v", "i", 0);
        }
    }
    if (result >= 0) result = sd.Append(signal, "a{sv}", 0);
    if (result >= 0) sd.Send(bus_->Bus, signal, nullptr);
    if (signal != nullptr) sd.MessageUnref(signal);
}

void AtspiServer::StateChanged(AccessibleId id, const char* state, bool on) {
    Emit(id, kEventObject, "StateChanged", state, on ? 1 : 0, 0, 'i', nullptr);
}

// Returns a copy of the name from a new snapshot, or nothing when disconnected or when the node
// has gone. Refilling nodes_ invalidates node pointers obtained earlier.
std::optional<std::string> AtspiServer::NameNow(AccessibleId id) {
    if (!bus_) return std::nullopt;
    nodes_ = content_.Nodes();
    const AccessibleNode* node = Find(id);
    if (node == nullptr) return std::nullopt;
    return node->Name;
}

void AtspiServer::NameChanged(AccessibleId id) {
    if (const auto name = NameNow(id))
        Emit(id, kEventObject, "PropertyChange", "accessible-name", 0, 0, 's', name->c_str());
}

void AtspiServer::SelectionChanged(AccessibleId id) { Emit(id, kEventObject, "SelectionChanged", "", 0, 0, 'i', nullptr); }

// A window gone again by now is not announced. Otherwise two events follow, its creation first and
// then its activation, both carrying its name.
void AtspiServer::WindowCreated(AccessibleId id) {
    const auto name = NameNow(id);
    if (!name) return;
    Emit(id, kEventWindow, "Create", "", 0, 0, 's', name->c_str());
    Emit(id, kEventWindow, "Activate", "", 0, 0, 's', name->c_str());
}

void AtspiServer::ChildrenChanged(AccessibleId parent) {
    Emit(parent, kEventObject, "ChildrenChanged", "add", 0, 0, 'r', &parent);
}

}  // namespace platform::posix
