// One run of the real program under its own Xvfb, optionally with a window
// manager, a private system bus with a mock logind and a fresh configuration
// directory, driven only by XTest pointer events, screenshots and the file
// system. Every process it starts it ends by PID.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/mock_logind.h"
#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/graphics/bitmap.h"

namespace e2e {

#if defined(__SANITIZE_ADDRESS__)
// Freed memory stays resident in AddressSanitizer's quarantine, and the
// sanitizer slows the program several times over while a flood client runs
// at full speed: under a flood neither its resident size nor its timing says
// anything; the flood still runs for what the sanitizer finds.
inline constexpr bool kResidentSizeIsTheProgramsOwn = false;
inline constexpr bool kTimingIsTheProgramsOwn = false;
#else
inline constexpr bool kResidentSizeIsTheProgramsOwn = true;
inline constexpr bool kTimingIsTheProgramsOwn = true;
#endif

using std::chrono::milliseconds;
using toolkit::Bitmap;
using toolkit::Point;
using toolkit::Rect;

class Journey {
public:
    // A screen of `screen` pixels (width, height).
    explicit Journey(bool withWindowManager, Point screen = {1024, 768});
    // Under the window manager `windowManager` starts (openbox for the other
    // form), on an Xvfb given `serverOptions` besides.
    explicit Journey(const std::vector<std::string>& windowManager, Point screen = {1024, 768},
                     const std::vector<std::string>& serverOptions = {});
    // Under weston, nested in the Xvfb through its X11 backend (XTest into
    // its Xwayland would crash Xwayland 22): the program runs on weston's
    // Xwayland, the pointer is driven through the Xvfb around it.
    struct NestedWeston {};
    Journey(NestedWeston, Point screen = {1024, 768});
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    const std::filesystem::path& ConfigDir() const { return configDir_; }
    std::filesystem::path StartTimeFile() const { return configDir_ / "Vespra.ini"; }
    void WriteStartTimeFile(const std::string& bytes) const;
    std::optional<std::string> StoredBytes() const;

    // Starts build/vespra, as an unprivileged user when asked, and waits for its window.
    void Launch(bool unprivileged = false);
    // Starts build/vespra once more beside the running one and returns its
    // exit status once it ended within `limit`, else nothing.
    std::optional<int> LaunchAnother(milliseconds limit);
    // Ends the running program as a crash would, without a word to anyone.
    void KillProgram();
    ::Window MainWindow() const { return main_; }
    std::optional<::Window> FindWindow(const std::function<bool(::Window)>& matches) const;
    bool IsMapped(::Window window) const;
    bool InClientList(::Window window) const;
    // The decoration a window manager put around the window: left, right, top, bottom.
    std::vector<long> FrameExtents(::Window window) const { return probe_->Read(window, "_NET_FRAME_EXTENTS").Longs; }
    ::Window ActiveWindow() const;
    std::optional<::Window> TooltipWindow() const;
    // Whether `upper` is stacked above `lower` (their frames, where a window manager framed them).
    bool StackedAbove(::Window upper, ::Window lower) const;
    std::optional<::Window> ErrorBoxWindow() const;

    Point Origin(::Window window) const { return probe_->Origin(window); }
    x11test::Probe& Probe() const { return *probe_; }
    std::vector<Rect> BoundingShape() const { return probe_->Shape(main_, 0); }
    Bitmap Screenshot(::Window window, Rect area) const;

    // Window coordinates of the main window, wherever it is now.
    void MoveTo(Point inWindow) const;
    void MoveOnScreen(Point screen) const { pointer_->MovePointer(screen.X, screen.Y); }
    void Button(unsigned button, bool down) const { pointer_->Button(button, down); }
    void Click(Point inWindow) const;

    // Starts another client (killed with the journey), e.g. to take the focus.
    void LaunchOther(const std::vector<std::string>& argv);

    int PowerOffRequests();
    testing_support::MockLogind& Logind() { return logind_; }
    // A private session bus with a mock notification daemon, for the
    // programs launched from now on; without it their session bus is missing.
    testing_support::MockLogind& StartNotifications();
    // The desktop the programs launched from now on find: a session bus of
    // its own with what runs on it (NAME=value entries for the session bus,
    // the runtime directory and the settings).
    void UseDesktop(const std::vector<std::string>& environment) { desktop_ = environment; }
    std::vector<std::vector<std::string>> PowerOffCalls() { return logind_.PowerOffCalls(); }
    std::vector<std::string> Inhibitors() { return logind_.Inhibitors(); }
    // The exit status once the program ended within `limit`, else nothing.
    std::optional<int> WaitForExit(milliseconds limit);
    // The wait status (<sys/wait.h>) once the program ended within `limit`.
    std::optional<int> WaitForStatus(milliseconds limit);
    void Signal(int signal) const;
    pid_t Pid() const { return program_; }
    // The program's VmRSS in KiB; -1 once it has gone.
    long ResidentKiB() const;
    // Whether the program has a file named with `name` mapped.
    bool Maps(const std::string& name) const;

    static bool WaitUntil(const std::function<bool()>& condition, milliseconds limit);

private:
    std::vector<std::string> ProgramEnvironment() const;
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool unprivileged,
                const std::filesystem::path& log) const;
    void Prepare();
    void StartWindowManager(const std::vector<std::string>& argv);
    void WaitForWindowManager();

    testing_support::XvfbServer xvfb_;
    testing_support::MockLogind logind_;
    std::unique_ptr<testing_support::MockLogind> session_;
    std::vector<std::string> desktop_;
    std::filesystem::path configDir_;
    // Beside the configuration directory, which holds only what the program writes.
    std::filesystem::path programLog_;
    std::unique_ptr<x11test::Probe> probe_;
    // The Xvfb around a nested compositor, whose pointer is the program's.
    std::unique_ptr<x11test::Probe> outer_;
    x11test::Probe* pointer_ = nullptr;
    std::filesystem::path runtimeDir_;
    pid_t windowManager_ = -1;
    pid_t program_ = -1;
    pid_t other_ = -1;
    ::Window main_ = None;
};

}  // namespace e2e
