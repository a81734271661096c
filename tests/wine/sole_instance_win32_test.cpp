// Which start is the one, through the claim's call table: a mutex that
// exists, or one an elevated instance denies this one, means another runs
// and is asked to show; the one lets that request through to its window
// past the system's filter of messages from lower integrity.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "toolkit/backends/win32/sole_instance.h"

#include <windows.h>

namespace {

constexpr wchar_t kClass[] = L"VespraSoleInstanceTest";

HANDLE mutexResult = nullptr;
DWORD mutexError = 0;
HANDLE WINAPI FakeCreateMutex(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) {
    SetLastError(mutexError);
    return mutexResult;
}

struct Filtered {
    HWND window;
    UINT message;
    DWORD action;
};
std::vector<Filtered> filtered;
BOOL WINAPI RecordFilter(HWND window, UINT message, DWORD action, void*) {
    filtered.push_back({window, message, action});
    return TRUE;
}

class SoleInstanceClaim : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Calls();
        Calls().CreateMutexW = &FakeCreateMutex;
        Calls().ChangeWindowMessageFilterEx = &RecordFilter;
        filtered.clear();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClass;
        RegisterClassExW(&windowClass);
        running_ = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        own_ = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(running_, nullptr);
        ASSERT_NE(own_, nullptr);
    }
    void TearDown() override {
        Calls() = saved_;
        DestroyWindow(running_);
        DestroyWindow(own_);
        UnregisterClassW(kClass, GetModuleHandleW(nullptr));
    }
    static toolkit::win32::SoleInstanceCalls& Calls() { return toolkit::win32::ActiveSoleInstanceCalls(); }
    // Whether `window` has the show request waiting, taken off its queue.
    static bool Asked(HWND window, UINT message) {
        MSG got;
        return PeekMessageW(&got, window, message, message, PM_REMOVE) != FALSE;
    }
    toolkit::win32::SoleInstanceCalls saved_{};
    HWND running_ = nullptr;
    HWND own_ = nullptr;
};

TEST_F(SoleInstanceClaim, WhatTheMutexSaysDecidesWhoRuns) {
    struct Case {
        const char* what;
        bool handle;
        DWORD error;
        bool anotherRuns;
    };
    const Case cases[] = {
        {"a new mutex", true, 0, false},
        {"the mutex exists", true, ERROR_ALREADY_EXISTS, true},
        {"an elevated one holds it", false, ERROR_ACCESS_DENIED, true},
        {"no mutex for another reason", false, ERROR_INVALID_HANDLE, false},
    };
    for (const Case& c : cases) {
        // A real handle for the claim to close, never the program's own name.
        HANDLE made = c.handle ? CreateMutexW(nullptr, FALSE, nullptr) : nullptr;
        mutexResult = made;
        mutexError = c.error;
        filtered.clear();
        {
            toolkit::win32::SoleInstance claim(kClass);
            EXPECT_EQ(claim.Claim(own_), !c.anotherRuns) << c.what;
            EXPECT_EQ(Asked(running_, claim.ShowMessage()), c.anotherRuns) << c.what;
            EXPECT_FALSE(Asked(own_, claim.ShowMessage())) << c.what;
            if (c.anotherRuns) {
                EXPECT_TRUE(filtered.empty()) << c.what;
            } else {
                ASSERT_EQ(filtered.size(), 1u) << c.what;
                EXPECT_EQ(filtered[0].window, own_) << c.what;
                EXPECT_EQ(filtered[0].message, claim.ShowMessage()) << c.what;
                EXPECT_EQ(filtered[0].action, 1u) << "MSGFLT_ALLOW, " << c.what;
            }
        }
    }
}

TEST_F(SoleInstanceClaim, BeforeWindows7TheOneRunsWithoutAFilterToChange) {
    Calls().ChangeWindowMessageFilterEx = nullptr;
    mutexResult = CreateMutexW(nullptr, FALSE, nullptr);
    mutexError = 0;
    toolkit::win32::SoleInstance claim(kClass);
    EXPECT_TRUE(claim.Claim(own_));
}

}  // namespace
