/*
 * Looks up the sd-bus functions in the loaded library and runs one connection on them, where an
 * answer is matched by both its cookie and its sender. Open comes first: it sets Bus and installs
 * Filter with this object as its data. Ask files a handler in questions_ under the cookie of the
 * message sent, and Filter, run while the caller is in Sd.Process, takes it out again and calls
 * it. The lookups of owners and the match rules are themselves calls to the bus daemon, made
 * through Call, so their outcome comes later, through the same path.
 */
#include "platform/posix/sd_bus_library.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::posix {

std::string ErrnoText(int negativeErrno) {
    // sd-bus gives up a connection with EXFULL when a descriptor an answer
    // carries found no free slot: the process ran out of them.
    return std::strerror(negativeErrno == -EXFULL ? EMFILE : -negativeErrno);
}

// decltype takes only the signature from the header, so nothing here has to be linked against
// libsystemd. Keep the list in the order of the declarations, which is the order the members are
// initialized in.
SdBus::SdBus(const DynamicLibrary& library)
    : OpenSystem(library.Function<decltype(sd_bus_open_system)>("sd_bus_open_system")),
      OpenUser(library.Function<decltype(sd_bus_open_user)>("sd_bus_open_user")),
      NewMethodCall(library.Function<decltype(sd_bus_message_new_method_call)>("sd_bus_message_new_method_call")),
      Append(library.Function<decltype(sd_bus_message_append)>("sd_bus_message_append")),
      Read(library.Function<decltype(sd_bus_message_read)>("sd_bus_message_read")),
      MessageGetMember(library.Function<decltype(sd_bus_message_get_member)>("sd_bus_message_get_member")),
      MessageGetSender(library.Function<decltype(sd_bus_message_get_sender)>("sd_bus_message_get_sender")),
      MessageGetType(library.Function<decltype(sd_bus_message_get_type)>("sd_bus_message_get_type")),
      MessageGetReplyCookie(
          library.Function<decltype(sd_bus_message_get_reply_cookie)>("sd_bus_message_get_reply_cookie")),
      SetExpectReply(library.Function<decltype(sd_bus_message_set_expect_reply)>("sd_bus_message_set_expect_reply")),
      Send(library.Function<decltype(sd_bus_send)>("sd_bus_send")),
      AddFilter(library.Function<decltype(sd_bus_add_filter)>("sd_bus_add_filter")),
      CallAsync(library.Function<decltype(sd_bus_call_async)>("sd_bus_call_async")),
      GetFd(library.Function<decltype(sd_bus_get_fd)>("sd_bus_get_fd")),
      GetEvents(library.Function<decltype(sd_bus_get_events)>("sd_bus_get_events")),
      Process(library.Function<decltype(sd_bus_process)>("sd_bus_process")),
      Wait(library.Function<decltype(sd_bus_wait)>("sd_bus_wait")),
      Flush(library.Function<decltype(sd_bus_flush)>("sd_bus_flush")),
      MessageGetError(library.Function<decltype(sd_bus_message_get_error)>("sd_bus_message_get_error")),
      MessageUnref(library.Function<decltype(sd_bus_message_unref)>("sd_bus_message_unref")),
      CloseUnref(library.Function<decltype(sd_bus_close_unref)>("sd_bus_close_unref")),
      New(library.Function<decltype(sd_bus_new)>("sd_bus_new")),
      SetAddress(library.Function<decltype(sd_bus_set_address)>("sd_bus_set_address")),
      SetBusClient(library.Function<decltype(sd_bus_set_bus_client)>("sd_bus_set_bus_client")),
      Start(library.Function<decltype(sd_bus_start)>("sd_bus_start")),
      GetUniqueName(library.Function<decltype(sd_bus_get_unique_name)>("sd_bus_get_unique_name")),
      AddFallback(library.Function<decltype(sd_bus_add_fallback)>("sd_bus_add_fallback")),
      NewSignal(library.Function<decltype(sd_bus_message_new_signal)>("sd_bus_message_new_signal")),
      NewMethodReturn(library.Function<decltype(sd_bus_message_new_method_return)>("sd_bus_message_new_method_return")),
      NewMethodErrorf(library.Function<decltype(sd_bus_message_new_method_errorf)>("sd_bus_message_new_method_errorf")),
      MessageGetPath(library.Function<decltype(sd_bus_message_get_path)>("sd_bus_message_get_path")),
      MessageGetInterface(library.Function<decltype(sd_bus_message_get_interface)>("sd_bus_message_get_interface")),
      OpenContainer(library.Function<decltype(sd_bus_message_open_container)>("sd_bus_message_open_container")),
      CloseContainer(library.Function<decltype(sd_bus_message_close_container)>("sd_bus_message_close_container")),
      EnterContainer(library.Function<decltype(sd_bus_message_enter_container)>("sd_bus_message_enter_container")),
      ExitContainer(library.Function<decltype(sd_bus_message_exit_container)>("sd_bus_message_exit_container")),
      PeekType(library.Function<decltype(sd_bus_message_peek_type)>("sd_bus_message_peek_type")),
      Skip(library.Function<decltype(sd_bus_message_skip)>("sd_bus_message_skip")) {}

// Named as the other libraries loaded on demand are: with the package that has it.
LoadedBus::LoadedBus() try : Library(kLibSystemd), Sd(Library) {
} catch (const LibraryError& e) {
    // Reached from the constructor of either member, so a missing library and a missing function
    // are worded alike. The object never came to be, and its destructor does not run.
    throw LibraryError(std::string("cannot load libsystemd (Debian package libsystemd0): ") + e.what());
}

// This body runs before the members are destroyed, so Library is still there for the call. A null
// Bus, left when Open was not called, is accepted. Messages still queued are not flushed: whoever
// needs them sent calls Flush first.
LoadedBus::~LoadedBus() { Sd.CloseUnref(Bus); }

std::optional<WatchedDescriptor> LoadedBus::Watched() const {
    if (Bus == nullptr) return std::nullopt;
    const int fd = Sd.GetFd(Bus);
    const int events = Sd.GetEvents(Bus);
    // Either call can return a negative errno, which must not be taken for a descriptor or for a
    // set of poll bits.
    if (fd < 0 || events < 0) return std::nullopt;
    unsigned wanted = 0;
    if (events & POLLIN) wanted |= kReadable;
    if (events & POLLOUT) wanted |= kWritable;
    return WatchedDescriptor{fd, wanted};
}

std::string LoadedBus::ErrorOf(sd_bus_message* reply) const {
    const sd_bus_error* error = Sd.MessageGetError(reply);
    if (error == nullptr) return {};
    // An error reply must not give an empty text, since callers read empty as success. Hence the
    // fallbacks: an error with an empty message gives its name, and one with neither gives a fixed
    // word.
    if (error->message != nullptr && error->message[0] != '\0') return error->message;
    if (error->name != nullptr) return error->name;
    return "Refused";
}

int LoadedBus::Open(bool system) {
    int result = system ? Sd.OpenSystem(&Bus) : Sd.OpenUser(&Bus);
    // With no slot asked for, the filter lasts as long as the connection. When this step fails Bus
    // stays set, and the destructor closes it.
    if (result >= 0) result = Sd.AddFilter(Bus, nullptr, Filter, this);
    return result;
}

std::string LoadedBus::SenderOf(sd_bus_message* message) const {
    const char* sender = Sd.MessageGetSender(message);
    return sender != nullptr ? sender : "";
}

// The cookie is known only once the message is sent, and filing the question afterwards is early
// enough because answers are handled in Process, not in Send. The message is released whether or
// not sending worked. On failure nothing is filed, so the handler is not called and the result is
// the only notice.
int LoadedBus::Ask(sd_bus_message* message, const std::string& answerer, AnswerHandler onAnswer) {
    std::uint64_t cookie = 0;
    const int result = Sd.Send(Bus, message, &cookie);
    Sd.MessageUnref(message);
    if (result >= 0) questions_[cookie] = Question{answerer, std::move(onAnswer)};
    return result;
}

// Clearing the flag first tells the receiver not to answer. If that fails the message is not sent,
// but it is released all the same.
int LoadedBus::Tell(sd_bus_message* message) {
    int result = Sd.SetExpectReply(message, 0);
    if (result >= 0) result = Sd.Send(Bus, message, nullptr);
    Sd.MessageUnref(message);
    return result;
}

// This bypasses questions_. No slot is kept, so the call cannot be cancelled, and `userdata` has
// to stay valid until the reply comes or the connection is closed.
int LoadedBus::Send(sd_bus_message* message, sd_bus_message_handler_t reply, void* userdata) {
    // sd-bus gives up after this much by itself; the event loop does not
    // serve its timeouts, and a late answer is still read.
    constexpr std::uint64_t kNoCallTimeout = UINT64_MAX;
    const int result = Sd.CallAsync(Bus, nullptr, message, reply, userdata, kNoCallTimeout);
    Sd.MessageUnref(message);
    return result;
}

int LoadedBus::FindOwner(const std::string& service, OwnerHandler onOwner) { return AskOwner(service, true, onOwner); }

int LoadedBus::FindRunningOwner(const std::string& service, OwnerHandler onOwner) {
    return AskOwner(service, false, onOwner);
}

// A negative result means the question was not sent and `onOwner` will not be called; after that,
// failures go to `onOwner`. The handlers run after this method has returned, so they capture
// copies. For a service not yet running, FindOwner goes through GetNameOwner, NameHasNoOwner,
// StartServiceByName and a second GetNameOwner.
int LoadedBus::AskOwner(const std::string& service, bool mayStart, const OwnerHandler& onOwner) {
    return Call(
        kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner",
        [this, service, mayStart, onOwner](sd_bus_message* reply) {
            const sd_bus_error* error = Sd.MessageGetError(reply);
            const char* owner = nullptr;
            if (error == nullptr && Sd.Read(reply, "s", &owner) >= 0 && owner != nullptr) return onOwner(owner, {});
            // A service the bus starts on demand comes up as a call to its
            // well-known name would have brought it.
            if (mayStart && error != nullptr && error->name != nullptr &&
                std::strcmp(error->name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0) {
                const int asked = Call(
                    kBusName, "/org/freedesktop/DBus", kBusName, "StartServiceByName",
                    [this, service, onOwner](sd_bus_message* started) {
                        const std::string failure = ErrorOf(started);
                        // Asked again with mayStart false, so a service that starts but takes no
                        // name ends in a failure rather than in another start.
                        const int again = failure.empty() ? AskOwner(service, false, onOwner) : 0;
                        if (!failure.empty()) onOwner({}, failure);
                        else if (again < 0) onOwner({}, ErrnoText(again));
                    },
                    "su", service.c_str(), 0u);
                // The first caller already has its result, so a failure to send can only be told
                // through the handler.
                if (asked < 0) onOwner({}, ErrnoText(asked));
                return;
            }
            // Also reached by a reply that is no error but holds no readable name; ErrorOf is
            // empty then.
            const std::string failure = ErrorOf(reply);
            onOwner({}, failure.empty() ? "no owner" : failure);
        },
        "s", service.c_str());
}

// Without a handler Call uses Tell, so the result speaks of the sending alone, not of whether the
// bus took the rule.
int LoadedBus::Match(const std::string& rule) {
    return Call(kBusName, "/org/freedesktop/DBus", kBusName, "AddMatch", nullptr, "s", rule.c_str());
}

int LoadedBus::WatchOwner(const std::string& service) {
    return Match(std::string("type='signal',sender='") + kBusName + "',member='NameOwnerChanged',arg0='" + service +
                 "'");
}

std::optional<LoadedBus::OwnerChange> LoadedBus::OwnerChangeOf(sd_bus_message* signal) const {
    const char* member = Sd.MessageGetMember(signal);
    // A signal of another kind is turned away before anything is read from it, so the caller can
    // still read its arguments from the start, as NotifyWarning::Heard does.
    if (member == nullptr || std::strcmp(member, "NameOwnerChanged") != 0 || SenderOf(signal) != kBusName)
        return std::nullopt;
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (Sd.Read(signal, "sss", &name, &before, &after) < 0 || name == nullptr || before == nullptr || after == nullptr)
        return std::nullopt;
    return OwnerChange{name, before, after};
}

// Returning 0 lets sd-bus go on with the message; a method call, for one, passes through untouched
// to the objects registered for it.
int LoadedBus::Filter(sd_bus_message* message, void* userdata, sd_bus_error* /*unused*/) {
    LoadedBus& self = *static_cast<LoadedBus*>(userdata);
    std::uint8_t type = 0;
    if (self.Sd.MessageGetType(message, &type) < 0) return 0;
    if (type == SD_BUS_MESSAGE_SIGNAL) {
        if (self.OnSignal) self.OnSignal(message);
        return 0;
    }
    std::uint64_t cookie = 0;
    if ((type != SD_BUS_MESSAGE_METHOD_RETURN && type != SD_BUS_MESSAGE_METHOD_ERROR) ||
        self.Sd.MessageGetReplyCookie(message, &cookie) < 0)
        return 0;
    const auto question = self.questions_.find(cookie);
    // If cookie 7 was asked of :1.9, a reply to 7 from :1.30 stops here and the entry stays for
    // the real one.
    if (question == self.questions_.end() || question->second.Answerer != self.SenderOf(message)) return 0;
    // Taken out before it is called, because the handler may ask anew and add to questions_, as
    // AskOwner's does, and a second reply with this cookie must find nothing.
    const AnswerHandler onAnswer = std::move(question->second.OnAnswer);
    self.questions_.erase(question);
    onAnswer(message);
    return 0;
}

}  // namespace platform::posix
