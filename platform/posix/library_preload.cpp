#include "platform/posix/library_preload.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>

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
    pthread_sigmask(SIG_SETMASK, &all, &before);
    started_ = pthread_create(&thread_, &attributes, Load, this) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
}

LibraryPreload::~LibraryPreload() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    if (handle_ != nullptr) dlclose(handle_);
}

void* LibraryPreload::Load(void* self) {
    auto& preload = *static_cast<LibraryPreload*>(self);
    // The same flags as DynamicLibrary's, so that its dlopen finds this one.
    preload.handle_ = dlopen(preload.soname_, RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

}  // namespace platform::posix
