// GoogleTest's own customisation point, found before its default one
// (-iquote). The Windows build uses the win32 thread model, whose GCC 12
// runtime has no std::mutex or std::condition_variable; GoogleTest needs them
// only for Notification, which only its own thread tests use. An atomic flag
// does the same job (spinning, where nothing here ever waits) without
// bringing <windows.h> into every test.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
