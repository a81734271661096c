// Before the X headers journey.h brings.
#include "tests/support/kept_log.h"

#include "tests/e2e/journey.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/file_bytes.h"

namespace e2e {

namespace {

constexpr uid_t kNobody = 65534;

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Windows come and go while the tree is read (tooltips, the error box).
int IgnoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

std::string ClassOf(const x11test::Probe& probe, ::Window window) {
    return probe.Read(window, "WM_CLASS").Bytes;
}

}  // namespace

Journey::Journey(bool withWindowManager, Point screen)
    : Journey(withWindowManager ? std::vector<std::string>{"openbox", "--sm-disable"} : std::vector<std::string>{},
              screen) {}

Journey::Journey(const std::vector<std::string>& windowManager, Point screen,
                 const std::vector<std::string>& serverOptions)
    : xvfb_(screen.X, screen.Y, serverOptions) {
    Prepare();
    probe_ = std::make_unique<x11test::Probe>();
    pointer_ = probe_.get();
    if (!windowManager.empty()) {
        StartWindowManager(windowManager);
        WaitForWindowManager();
    }
}

// The Xvfb is larger than weston's output, so the pointer can enter it, which
// weston's X11 backend needs before it gives the pointer to a client.
Journey::Journey(NestedWeston, Point screen) : xvfb_(screen.X + 64, screen.Y + 64) {
    Prepare();
    runtimeDir_ = configDir_.string() + ".run";
    std::filesystem::create_directory(runtimeDir_);
    std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);
    outer_ = std::make_unique<x11test::Probe>();
    pointer_ = outer_.get();
    const std::filesystem::path log = configDir_ / "window-manager.log";
    windowManager_ = Spawn({"weston", "--backend=x11-backend.so", "--xwayland", "--idle-time=0",
                            "--width=" + std::to_string(screen.X), "--height=" + std::to_string(screen.Y)},
                           {"XDG_RUNTIME_DIR=" + runtimeDir_.string()}, false, log);
    std::string display;
    WaitUntil(
        [&] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string marker = "xserver listening on display ";
            const auto at = text.find(marker);
            if (at == std::string::npos) return false;
            display = text.substr(at + marker.size(), text.find_first_of(" \n", at + marker.size()) - at - marker.size());
            return true;
        },
        milliseconds(10000));
    if (display.empty()) throw std::runtime_error("weston started no Xwayland");
    // The program and the probe live on weston's Xwayland from now on.
    setenv("DISPLAY", display.c_str(), 1);
    probe_ = std::make_unique<x11test::Probe>();
    WaitForWindowManager();
    pointer_->MovePointer(screen.X + 32, screen.Y + 32);
    pointer_->MovePointer(screen.X / 2, screen.Y / 2);
}

void Journey::Prepare() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    configDir_ = pattern;
    programLog_ = configDir_.parent_path() / (configDir_.filename().string() + ".log");
    logind_.StartLogind();
    XSetErrorHandler(IgnoreVanishedWindows);
}

Journey::~Journey() {
    Stop(other_);
    Stop(program_);
    // A nested compositor takes its Xwayland with it.
    probe_.reset();
    Stop(windowManager_);
    outer_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(configDir_, ignored);
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ignored);
    testing_support::KeepLogOnlyOnFailure(programLog_);
}

pid_t Journey::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     bool unprivileged, const std::filesystem::path& log) const {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        if (unprivileged && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                             setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Journey::StartWindowManager(const std::vector<std::string>& argv) {
    windowManager_ = Spawn(argv, {}, false, configDir_ / "window-manager.log");
}

void Journey::WaitForWindowManager() {
    Display* d = probe_->Connection();
    const bool up = WaitUntil(
        [&] {
            return !probe_->Read(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").Longs.empty();
        },
        milliseconds(10000));
    if (!up) throw std::runtime_error("the window manager did not start");
    // Managers announce themselves before they handle map requests; give them a moment.
    std::this_thread::sleep_for(milliseconds(500));
}

void Journey::WriteStartTimeFile(const std::string& bytes) const {
    testing_support::WriteBytes(StartTimeFile(), bytes);
}

std::optional<std::string> Journey::StoredBytes() const { return testing_support::ReadBytes(StartTimeFile()); }

std::vector<std::string> Journey::ProgramEnvironment() const {
    std::vector<std::string> environment{
        "DBUS_SYSTEM_BUS_ADDRESS=" + logind_.Address(),
        "DBUS_SESSION_BUS_ADDRESS=" + (session_ ? session_->Address() : logind_.MissingAddress()),
        "XDG_CONFIG_HOME=" + configDir_.string(),
    };
    const std::string session = "DBUS_SESSION_BUS_ADDRESS=";
    for (const std::string& entry : desktop_)
        if (entry.rfind(session, 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("GSETTINGS_BACKEND=", 0) == 0)
            environment.push_back(entry);
    return environment;
}

testing_support::MockLogind& Journey::StartNotifications() {
    if (!session_) {
        session_ = std::make_unique<testing_support::MockLogind>(testing_support::MockLogind::Kind::Session);
        session_->StartNotifications();
    }
    return *session_;
}

void Journey::Launch(bool unprivileged) {
    program_ = Spawn({VESPRA_EXECUTABLE}, ProgramEnvironment(), unprivileged,
                     programLog_);
    const bool shown = WaitUntil(
        [&] {
            const auto found = FindWindow([&](::Window w) {
                return ClassOf(*probe_, w) == std::string("vespra\0Vespra\0", 14) &&
                       probe_->Read(w, "WM_TRANSIENT_FOR").Longs.empty() && IsMapped(w) &&
                       probe_->Read(w, "_NET_WM_NAME").Bytes == "Vespra";
            });
            if (found) main_ = *found;
            return found.has_value();
        },
        milliseconds(10000));
    if (!shown) {
        std::string seen;
        FindWindow([&](::Window w) {
            const std::string name = probe_->Read(w, "_NET_WM_NAME").Bytes;
            if (!name.empty()) seen += " [" + name + (IsMapped(w) ? ", mapped" : "") + "]";
            return false;
        });
        throw std::runtime_error("the Vespra window did not appear; windows:" + seen);
    }
}

std::optional<::Window> Journey::FindWindow(const std::function<bool(::Window)>& matches) const {
    Display* d = probe_->Connection();
    std::vector<::Window> pending{DefaultRootWindow(d)};
    while (!pending.empty()) {
        const ::Window w = pending.back();
        pending.pop_back();
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) continue;
        for (unsigned i = 0; i < count; ++i) {
            if (matches(children[i])) {
                const ::Window found = children[i];
                XFree(children);
                return found;
            }
            pending.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    return std::nullopt;
}

bool Journey::IsMapped(::Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(probe_->Connection(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool Journey::InClientList(::Window window) const {
    const auto list = probe_->Read(DefaultRootWindow(probe_->Connection()), "_NET_CLIENT_LIST").Longs;
    return std::find(list.begin(), list.end(), static_cast<long>(window)) != list.end();
}

::Window Journey::ActiveWindow() const {
    const auto active = probe_->Read(DefaultRootWindow(probe_->Connection()), "_NET_ACTIVE_WINDOW").Longs;
    if (!active.empty()) return static_cast<::Window>(active[0]);
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(probe_->Connection(), &focus, &revert);
    return focus;
}

std::optional<::Window> Journey::TooltipWindow() const {
    const Atom tooltip = probe_->AtomOf("_NET_WM_WINDOW_TYPE_TOOLTIP");
    return FindWindow([&](::Window w) {
        const auto type = probe_->Read(w, "_NET_WM_WINDOW_TYPE").Longs;
        return !type.empty() && static_cast<Atom>(type[0]) == tooltip && IsMapped(w);
    });
}

bool Journey::StackedAbove(::Window upper, ::Window lower) const {
    Display* d = probe_->Connection();
    const ::Window rootWindow = DefaultRootWindow(d);
    const auto topLevel = [&](::Window w) {
        while (true) {
            ::Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return w;
            if (children != nullptr) XFree(children);
            if (parent == rootWindow || parent == None) return w;
            w = parent;
        }
    };
    const ::Window a = topLevel(upper);
    const ::Window b = topLevel(lower);
    ::Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, rootWindow, &root, &parent, &children, &count) == 0) return false;
    // Bottom first.
    const std::vector<::Window> stack(children, children + count);
    if (children != nullptr) XFree(children);
    const auto at = [&](::Window w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
    return at(a) > at(b);
}

std::optional<::Window> Journey::ErrorBoxWindow() const {
    return FindWindow([&](::Window w) {
        return ClassOf(*probe_, w) == std::string("vespra\0Vespra\0", 14) &&
               !probe_->Read(w, "WM_TRANSIENT_FOR").Longs.empty() && IsMapped(w);
    });
}

Bitmap Journey::Screenshot(::Window window, Rect area) const {
    XImage* image = XGetImage(probe_->Connection(), window, area.Left, area.Top, static_cast<unsigned>(area.Width()),
                              static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Bitmap shot(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) shot.Set(x, y, XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return shot;
}

void Journey::MoveTo(Point inWindow) const {
    const Point origin = Origin(main_);
    pointer_->MovePointer(origin.X + inWindow.X, origin.Y + inWindow.Y);
}

void Journey::Click(Point inWindow) const {
    MoveTo(inWindow);
    std::this_thread::sleep_for(milliseconds(50));
    MoveTo({inWindow.X + 1, inWindow.Y});
    std::this_thread::sleep_for(milliseconds(50));
    pointer_->Button(1, true);
    pointer_->Button(1, false);
    // Past the double-click time, so the next click is a click of its own.
    std::this_thread::sleep_for(milliseconds(550));
}

void Journey::LaunchOther(const std::vector<std::string>& argv) {
    other_ = Spawn(argv, {}, false, configDir_ / "other.log");
}

std::optional<int> Journey::LaunchAnother(milliseconds limit) {
    pid_t another = Spawn({VESPRA_EXECUTABLE}, ProgramEnvironment(), false, configDir_ / "another.log");
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(another, &status, WNOHANG) == another; }, limit);
    if (!ended) {
        Stop(another);
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Journey::KillProgram() {
    if (program_ <= 0) return;
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
    program_ = -1;
    main_ = None;
}

long Journey::ResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(program_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool Journey::Maps(const std::string& name) const {
    std::ifstream maps("/proc/" + std::to_string(program_) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

int Journey::PowerOffRequests() { return static_cast<int>(logind_.PowerOffCalls().size()); }

std::optional<int> Journey::WaitForExit(milliseconds limit) {
    const std::optional<int> status = WaitForStatus(limit);
    if (!status) return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

std::optional<int> Journey::WaitForStatus(milliseconds limit) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(program_, &status, WNOHANG) == program_; }, limit);
    if (!ended) return std::nullopt;
    program_ = -1;
    return status;
}

void Journey::Signal(int signal) const { kill(program_, signal); }

bool Journey::WaitUntil(const std::function<bool()>& condition, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

}  // namespace e2e
