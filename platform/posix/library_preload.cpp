#include "platform/posix/library_preload.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::posix {

LibraryPreload::LibraryPreload(const char* soname) : soname_(soname) {
    // The loader's few allocations go to the one heap, which is trimmed
    // after start-up, instead of an arena of the thread's own that would
    // stay mapped for the rest of the run.
    mallopt(M_ARENA_MAX, 1);
    // Signals stay with the thread that handles them.
    sigset_t all, before;
    sigfillset(&all);
    // A new thread starts on its parent's processor, and Linux may leave it
    // there, where it would hold up the caller it should run beside. It goes
    // elsewhere when the process may run elsewhere.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    cpu_set_t allowed;
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1) {
        CPU_CLR(here, &allowed);
        pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
    }
    event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    started_ = event_ >= 0 && pthread_create(&thread_, &attributes, Load, this) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started_) done_.store(true, std::memory_order_release);
}

LibraryPreload::~LibraryPreload() {
    if (started_) {
        pthread_join(thread_, nullptr);
        if (handle_ != nullptr) dlclose(handle_);
    }
    if (event_ >= 0) close(event_);
}

void* LibraryPreload::Load(void* self) {
    auto& preload = *static_cast<LibraryPreload*>(self);
    // On Linux a thread's nice value is its own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    // The same flags as DynamicLibrary's, so that its dlopen finds this one.
    preload.handle_ = dlopen(preload.soname_, RTLD_NOW | RTLD_LOCAL);
    preload.done_.store(true, std::memory_order_release);
    const eventfd_t one = 1;
    eventfd_write(preload.event_, one);
    return nullptr;
}

}  // namespace platform::posix
