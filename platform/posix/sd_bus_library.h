// libsystemd's sd-bus, loaded with dlopen for as long as a connection needs
// it: the power-off request, the inhibitor lock and the warning each open
// their own connection only while they wait for the bus, so that a countdown
// that merely runs holds neither the library nor a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <systemd/sd-bus.h>

#include "platform/posix/dynamic_library.h"
#include "platform/watched_descriptor.h"

namespace platform::posix {

// The library, named as the other libraries loaded on demand are.
constexpr char kLibSystemd[] = "libsystemd.so.0";

// The bus itself: no peer can send under this name.
constexpr char kBusName[] = "org.freedesktop.DBus";

std::string ErrnoText(int negativeErrno);

// The sd-bus functions the program calls, looked up in `library`.
struct SdBus {
    explicit SdBus(const DynamicLibrary& library);

    decltype(sd_bus_open_system)* OpenSystem;
    decltype(sd_bus_open_user)* OpenUser;
    decltype(sd_bus_message_new_method_call)* NewMethodCall;
    decltype(sd_bus_message_append)* Append;
    decltype(sd_bus_message_read)* Read;
    decltype(sd_bus_message_get_member)* MessageGetMember;
    decltype(sd_bus_message_get_sender)* MessageGetSender;
    decltype(sd_bus_message_get_type)* MessageGetType;
    decltype(sd_bus_message_get_reply_cookie)* MessageGetReplyCookie;
    decltype(sd_bus_message_set_expect_reply)* SetExpectReply;
    decltype(sd_bus_send)* Send;
    decltype(sd_bus_add_filter)* AddFilter;
    // The accessibility bus's calls, answered through sd-bus's own matching
    // (see LoadedBus::Send).
    decltype(sd_bus_call_async)* CallAsync;
    decltype(sd_bus_get_fd)* GetFd;
    decltype(sd_bus_get_events)* GetEvents;
    decltype(sd_bus_process)* Process;
    decltype(sd_bus_wait)* Wait;
    decltype(sd_bus_flush)* Flush;
    decltype(sd_bus_message_get_error)* MessageGetError;
    decltype(sd_bus_message_unref)* MessageUnref;
    decltype(sd_bus_close_unref)* CloseUnref;
    // Serving objects on a bus of one's own (the accessibility bus).
    decltype(sd_bus_new)* New;
    decltype(sd_bus_set_address)* SetAddress;
    decltype(sd_bus_set_bus_client)* SetBusClient;
    decltype(sd_bus_start)* Start;
    decltype(sd_bus_get_unique_name)* GetUniqueName;
    decltype(sd_bus_add_fallback)* AddFallback;
    decltype(sd_bus_message_new_signal)* NewSignal;
    decltype(sd_bus_message_new_method_return)* NewMethodReturn;
    decltype(sd_bus_message_new_method_errorf)* NewMethodErrorf;
    decltype(sd_bus_message_get_path)* MessageGetPath;
    decltype(sd_bus_message_get_interface)* MessageGetInterface;
    decltype(sd_bus_message_open_container)* OpenContainer;
    decltype(sd_bus_message_close_container)* CloseContainer;
    decltype(sd_bus_message_enter_container)* EnterContainer;
    decltype(sd_bus_message_exit_container)* ExitContainer;
    decltype(sd_bus_message_peek_type)* PeekType;
    decltype(sd_bus_message_skip)* Skip;
};

// The library and one connection, closed and unloaded together. Every
// message the connection brings goes through one filter: an answer counts only
// from the name it was asked of, so a peer that forges one is ignored and the
// real answer still counts; signals go to OnSignal, whose owner checks their
// sender.
struct LoadedBus {
    using AnswerHandler = std::function<void(sd_bus_message*)>;
    using OwnerHandler = std::function<void(const std::string& owner, const std::string& failure)>;

    // Throws LibraryError when libsystemd or a function of it is missing.
    LoadedBus();
    ~LoadedBus();
    LoadedBus(const LoadedBus&) = delete;
    LoadedBus& operator=(const LoadedBus&) = delete;

    // Connects to the system or the session bus, as the environment names
    // it. Returns a negative errno on failure.
    int Open(bool system);
    // What the connection waits for now, as the event loop watches it.
    std::optional<WatchedDescriptor> Watched() const;
    // Makes a call of `member` of `interface` at `path` of `destination` with
    // the arguments `types` (sd_bus_message_append's) in `message`. Returns a
    // negative errno on failure, with nothing left to free.
    template <typename... Arguments>
    int Build(sd_bus_message** message, const char* destination, const char* path, const char* interface,
              const char* member, const char* types, Arguments... arguments) {
        int result = Sd.NewMethodCall(Bus, message, destination, path, interface, member);
        if (result >= 0) result = Sd.Append(*message, types, arguments...);
        if (result < 0) *message = Sd.MessageUnref(*message);
        return result;
    }
    // Sends `message` and lets go of it. Its answer reaches `onAnswer` once,
    // and only when it comes from `answerer` (a unique name, or kBusName).
    // Nothing gives up waiting: a late answer is still read. Returns a
    // negative errno on failure.
    int Ask(sd_bus_message* message, const std::string& answerer, AnswerHandler onAnswer);
    // Sends `message`, which wants no answer, and lets go of it.
    int Tell(sd_bus_message* message);
    // Sends `message` and lets go of it; its answer goes to `reply` with
    // `userdata`, matched by sd-bus by its cookie alone. Only for the
    // accessibility bus, a bus of the screen readers' own that decides
    // nothing about the power-off; on the session and system buses every
    // call uses Ask.
    int Send(sd_bus_message* message, sd_bus_message_handler_t reply, void* userdata);
    // Build and Ask in one, when it does not matter which failed.
    template <typename... Arguments>
    int Call(const std::string& owner, const char* path, const char* interface, const char* member,
             AnswerHandler onAnswer, const char* types, Arguments... arguments) {
        sd_bus_message* message = nullptr;
        const int result = Build(&message, owner.c_str(), path, interface, member, types, arguments...);
        if (result < 0) return result;
        return onAnswer ? Ask(message, owner, std::move(onAnswer)) : Tell(message);
    }
    // Finds the unique name that owns `service`, starting the service first
    // where the bus can: `onOwner` gets it, or an empty name and the reason.
    int FindOwner(const std::string& service, OwnerHandler onOwner);
    // The same for a service that must not be started: without an owner,
    // `onOwner` gets an empty name and the reason.
    int FindRunningOwner(const std::string& service, OwnerHandler onOwner);
    // Asks the bus for the signals `rule` matches, without waiting.
    int Match(const std::string& rule);
    // Asks the bus to tell when `service` changes owner; OwnerChangeOf reads it.
    int WatchOwner(const std::string& service);
    struct OwnerChange {
        std::string Service;
        std::string Before;  // unique names; empty for none
        std::string After;
    };
    // The bus daemon's own NameOwnerChanged, when `signal` is one.
    std::optional<OwnerChange> OwnerChangeOf(sd_bus_message* signal) const;
    // The reason an error reply gives, as the service worded it; empty for
    // a reply that is not an error.
    std::string ErrorOf(sd_bus_message* reply) const;
    // The unique name a message came from; empty when it has none.
    std::string SenderOf(sd_bus_message* message) const;

    DynamicLibrary Library;
    SdBus Sd;
    sd_bus* Bus = nullptr;
    // Every signal the connection receives, from any sender.
    std::function<void(sd_bus_message*)> OnSignal;

private:
    struct Question {
        std::string Answerer;
        AnswerHandler OnAnswer;
    };
    static int Filter(sd_bus_message* message, void* userdata, sd_bus_error* unused);
    int AskOwner(const std::string& service, bool mayStart, const OwnerHandler& onOwner);

    std::map<std::uint64_t, Question> questions_;
};

}  // namespace platform::posix
