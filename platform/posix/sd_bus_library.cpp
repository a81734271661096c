#include "platform/posix/sd_bus_library.h"

#include <poll.h>

#include <cstring>

namespace platform::posix {

std::string ErrnoText(int negativeErrno) { return std::strerror(-negativeErrno); }

SdBus::SdBus(const DynamicLibrary& library)
    : OpenSystem(library.Function<decltype(sd_bus_open_system)>("sd_bus_open_system")),
      OpenUser(library.Function<decltype(sd_bus_open_user)>("sd_bus_open_user")),
      NewMethodCall(library.Function<decltype(sd_bus_message_new_method_call)>("sd_bus_message_new_method_call")),
      Append(library.Function<decltype(sd_bus_message_append)>("sd_bus_message_append")),
      Read(library.Function<decltype(sd_bus_message_read)>("sd_bus_message_read")),
      MessageGetMember(library.Function<decltype(sd_bus_message_get_member)>("sd_bus_message_get_member")),
      SetExpectReply(library.Function<decltype(sd_bus_message_set_expect_reply)>("sd_bus_message_set_expect_reply")),
      CallAsync(library.Function<decltype(sd_bus_call_async)>("sd_bus_call_async")),
      Send(library.Function<decltype(sd_bus_send)>("sd_bus_send")),
      AddMatchAsync(library.Function<decltype(sd_bus_add_match_async)>("sd_bus_add_match_async")),
      GetFd(library.Function<decltype(sd_bus_get_fd)>("sd_bus_get_fd")),
      GetEvents(library.Function<decltype(sd_bus_get_events)>("sd_bus_get_events")),
      Process(library.Function<decltype(sd_bus_process)>("sd_bus_process")),
      Wait(library.Function<decltype(sd_bus_wait)>("sd_bus_wait")),
      Flush(library.Function<decltype(sd_bus_flush)>("sd_bus_flush")),
      MessageGetError(library.Function<decltype(sd_bus_message_get_error)>("sd_bus_message_get_error")),
      MessageUnref(library.Function<decltype(sd_bus_message_unref)>("sd_bus_message_unref")),
      SlotUnref(library.Function<decltype(sd_bus_slot_unref)>("sd_bus_slot_unref")),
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
      MessageGetType(library.Function<decltype(sd_bus_message_get_type)>("sd_bus_message_get_type")),
      OpenContainer(library.Function<decltype(sd_bus_message_open_container)>("sd_bus_message_open_container")),
      CloseContainer(library.Function<decltype(sd_bus_message_close_container)>("sd_bus_message_close_container")),
      EnterContainer(library.Function<decltype(sd_bus_message_enter_container)>("sd_bus_message_enter_container")),
      ExitContainer(library.Function<decltype(sd_bus_message_exit_container)>("sd_bus_message_exit_container")),
      PeekType(library.Function<decltype(sd_bus_message_peek_type)>("sd_bus_message_peek_type")),
      Skip(library.Function<decltype(sd_bus_message_skip)>("sd_bus_message_skip")),
      SetAutoStart(library.Function<decltype(sd_bus_message_set_auto_start)>("sd_bus_message_set_auto_start")) {}

LoadedBus::LoadedBus() : Library("libsystemd.so.0"), Sd(Library) {}

LoadedBus::~LoadedBus() { Sd.CloseUnref(Bus); }

std::optional<WatchedDescriptor> LoadedBus::Watched() const {
    if (Bus == nullptr) return std::nullopt;
    const int fd = Sd.GetFd(Bus);
    const int events = Sd.GetEvents(Bus);
    if (fd < 0 || events < 0) return std::nullopt;
    unsigned wanted = 0;
    if (events & POLLIN) wanted |= kReadable;
    if (events & POLLOUT) wanted |= kWritable;
    return WatchedDescriptor{fd, wanted};
}

std::string LoadedBus::ErrorOf(sd_bus_message* reply) const {
    const sd_bus_error* error = Sd.MessageGetError(reply);
    if (error == nullptr) return {};
    if (error->message != nullptr && error->message[0] != '\0') return error->message;
    if (error->name != nullptr) return error->name;
    return "Refused";
}

int LoadedBus::Send(sd_bus_message* message, sd_bus_message_handler_t reply, void* userdata) {
    int result;
    if (reply != nullptr) {
        result = Sd.CallAsync(Bus, nullptr, message, reply, userdata, kNoCallTimeout);
    } else {
        result = Sd.SetExpectReply(message, 0);
        if (result >= 0) result = Sd.Send(Bus, message, nullptr);
    }
    Sd.MessageUnref(message);
    return result;
}

}  // namespace platform::posix
