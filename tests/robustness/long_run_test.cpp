// A day of unattended counting: 86,400 ticks on the headless backend, with a
// new time entered and accepted every hour. What a long run would show first
// is memory that grows with every tick, edit or region, so the heap in use
// (and, without the sanitizers, the resident size) must stay where it was
// after the first hour. Under the sanitizer build the leak checker runs too.
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"
#include "ui/clock_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESPRA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESPRA_ASAN 1
#endif
#endif

#ifdef VESPRA_ASAN
#include <sanitizer/lsan_interface.h>
// In every AddressSanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;



// Bytes the program has allocated and not freed.
std::size_t HeapInUse() {
#ifdef VESPRA_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// VmRSS from /proc/self/status, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class LongRunTest : public MainWindowApp {
protected:
    void Click(Point p) { ClickInWindow(p.X, p.Y); }
    void Type(const std::string& digits) {
        for (char d : digits) Click(Key(d));
    }

    // Edit mode, hours 02, seconds 0<digit>, accept: 7200 + digit seconds.
    void EnterNewTime(char digit) {
        Click(kNewOrOk);
        Click(kHourButton);
        Type("02");
        Click(kSecondButton);
        Type(std::string("0") + digit);
        Click(kNewOrOk);
    }
};

TEST_F(LongRunTest, TwentyFourHoursOfCountingWithAnEditEveryHourKeepMemoryFlat) {
    Start();
    long ticks = 0;
    const auto tick = form->Tmr1.OnTimer;
    form->Tmr1.OnTimer = [&](toolkit::Timer& sender) {
        ++ticks;
        tick(sender);
    };

    std::size_t heapAfterFirstHour = 0;
    [[maybe_unused]] long residentAfterFirstHour = 0;
    std::size_t windowsAfterFirstHour = 0;
    for (int hour = 1; hour <= 24; ++hour) {
        const char digit = static_cast<char>('0' + hour % 10);
        EnterNewTime(digit);
        // The acceptance's click already let 600 ms of the hour pass.
        Advance(seconds(3600) - milliseconds(600));
        ASSERT_EQ(ticks, hour * 3600L);
        ASSERT_EQ(Clock(), ui::FormatClock(3600 + (digit - '0'))) << "hour " << hour;
        ASSERT_EQ(StoredBytes(), std::string("02000") + digit) << "hour " << hour;
        ASSERT_TRUE(app.ErrorBoxes().empty()) << app.ErrorBoxes().front()->Message();
        if (hour == 1) {
            heapAfterFirstHour = HeapInUse();
            residentAfterFirstHour = ResidentKiB();
            windowsAfterFirstHour = backend.Windows().size();
        }
    }
    EXPECT_EQ(ShutdownRequests(), 0);
    EXPECT_EQ(backend.Windows().size(), windowsAfterFirstHour) << "windows left behind";

    // The glyph cache and the allocator's own bookkeeping may settle a little.
    constexpr std::size_t kHeapSlack = 64 * 1024;
    EXPECT_LE(HeapInUse(), heapAfterFirstHour + kHeapSlack) << "heap after hour 1: " << heapAfterFirstHour;
#ifdef VESPRA_ASAN
    // Freed blocks sit in AddressSanitizer's quarantine, so the resident size
    // says nothing here; unreachable blocks would.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks after 24 virtual hours";
#else
    constexpr long kResidentSlackKiB = 1024;
    EXPECT_LE(ResidentKiB(), residentAfterFirstHour + kResidentSlackKiB)
        << "VmRSS after hour 1: " << residentAfterFirstHour << " KiB";
#endif
}

}  // namespace
