// A shared library loaded on a thread of its own while the caller goes on,
// so that its relocations and constructors (libsystemd's take longer than
// painting the window) overlap the caller's waits for the display. A later
// dlopen of the same name then finds it loaded and only counts a reference;
// letting the preload go undoes its own. The thread runs at the lowest
// priority, so that it never holds up the program or the display server.
#pragma once

#include <pthread.h>

#include <atomic>

namespace platform::posix {

class LibraryPreload {
public:
    // Starts loading `soname` (a string that outlives the preload). Where no
    // thread can be started nothing is preloaded, and the caller's own
    // dlopen does the work as before.
    explicit LibraryPreload(const char* soname);
    // Waits for the loading and lets go of the reference it took.
    ~LibraryPreload();
    LibraryPreload(const LibraryPreload&) = delete;
    LibraryPreload& operator=(const LibraryPreload&) = delete;

    // Whether the loading has ended (or never started): a dlopen now waits
    // for nothing.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Readable once Done, and from then on, for the event loop to watch.
    int Descriptor() const { return event_; }

private:
    static void* Load(void* self);

    const char* soname_;
    void* handle_ = nullptr;
    pthread_t thread_{};
    bool started_ = false;
    int event_ = -1;
    std::atomic<bool> done_{false};
};

}  // namespace platform::posix
