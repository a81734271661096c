/*
 * Brings up a D-Bus session bus, then mutter on it, then waits for mutter's Xwayland before
 * connecting the remote pointer. Each stage is polled for a visible sign: the bus socket's file,
 * the display line in mutter's log, the X socket's file. The display name and authority file found
 * on the way are what an X client needs to connect. Teardown runs in the reverse order, since the
 * pointer and mutter both depend on the bus.
 */
#include "tests/compositor/mutter_session.h"

#include <stdlib.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "tests/support/kept_log.h"

namespace compositor {

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

MutterSession::MutterSession(int width, int height) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-mutter-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    runtimeDir_ = pattern;
    const std::filesystem::path busSocket = runtimeDir_ / "session-bus";
    busAddress_ = "unix:path=" + busSocket.string();
    bus_.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_});
    if (!WaitUntil(std::chrono::seconds(10), [&] { return std::filesystem::exists(busSocket); }))
        throw std::runtime_error("the private session bus did not start");

    // The log sits beside the runtime directory, not in it, so removing the directory leaves it
    // for KeepLogOnlyOnFailure.
    const std::filesystem::path log = runtimeDir_.string() + ".log";
    mutter_.Start({"mutter", "--headless", "--wayland", "--virtual-monitor",
                   std::to_string(width) + "x" + std::to_string(height)},
                  {"XDG_RUNTIME_DIR=" + runtimeDir_.string(), "HOME=" + runtimeDir_.string(),
                   "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                   // Nothing of the host's system services: no logind, no colord.
                   "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (runtimeDir_ / "no-system-bus").string(),
                   "GSETTINGS_BACKEND=memory", "WAYLAND_DISPLAY", "DISPLAY"},
                  log);
    const std::regex announced("Using public X11 display (:[0-9]+)");
    std::smatch match;
    const bool up = WaitUntil(std::chrono::seconds(20), [&] {
        const std::string text = Slurp(log);
        // An exit of mutter also ends the wait, so a crash is reported at once instead of after 20
        // seconds.
        return !mutter_.Running() || std::regex_search(text, match, announced);
    });
    // The search is repeated because a smatch points into the string it searched, and the lambda's
    // string is gone by now.
    const std::string text = Slurp(log);
    if (!up || !mutter_.Running() || !std::regex_search(text, match, announced))
        throw std::runtime_error("mutter did not start with Xwayland; see " + log.string());
    xDisplay_ = match[1];
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_))
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth")) xAuthority_ = entry.path();
    // The socket name takes the number without its colon: ":1" gives /tmp/.X11-unix/X1.
    const std::string socket = "/tmp/.X11-unix/X" + xDisplay_.substr(1);
    if (!WaitUntil(std::chrono::seconds(10), [&] { return std::filesystem::exists(socket); }))
        throw std::runtime_error("mutter's Xwayland made no socket " + socket);
    pointer_ = std::make_unique<MutterRemotePointer>(busAddress_);
}

MutterSession::~MutterSession() {
    pointer_.reset();
    mutter_.Stop();
    bus_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
    testing_support::KeepLogOnlyOnFailure(runtimeDir_.string() + ".log");
}

}  // namespace compositor
