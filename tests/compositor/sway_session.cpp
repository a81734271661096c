/*
 * Runs sway on a headless output and answers questions about what it shows. The generated
 * configuration makes sway write its Xwayland display name to a file, and the constructor waits
 * for that file before it connects the virtual pointer. Find and Screenshot then run command-line
 * clients against the sockets in the runtime directory and parse their output, so each call sees
 * the compositor's state at that moment. The runtime directory ties these together: it holds the
 * configuration, the sockets, the display name and the screenshot.
 */
#include "tests/compositor/sway_session.h"

#include <png.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/support/kept_log.h"

namespace compositor {

namespace {

constexpr uid_t kNobody = 65534;

// Looked up in the test's own process, so it names the user who will connect to Xwayland even when
// sway runs as another one.
std::string UserName() {
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) throw std::runtime_error("the test's user has no name");
    return entry->pw_name;
}

// A missing file reads as an empty string, which the constructor's wait takes as not ready yet.
// The trailing newline that echo writes is trimmed, so the display name can be used as it is.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

toolkit::Bitmap ReadPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        throw std::runtime_error("cannot read " + path.string());
    image.format = PNG_FORMAT_BGRA;
    toolkit::Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    // A row stride of 0 in the read below means tightly packed rows, which is why pixel (x, y) is
    // at y * width + x.
    std::vector<toolkit::Pixel> pixels(bitmap.Pixels().size());
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        throw std::runtime_error("cannot decode " + path.string());
    // The mask drops the alpha byte so that colours compare as plain RGB: 0xFFFF0000 becomes
    // 0xFF0000.
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.Set(x, y, pixels[static_cast<std::size_t>(y * bitmap.Width() + x)] & 0xFFFFFF);
    return bitmap;
}

}  // namespace

SwaySession::SwaySession(int width, int height) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-sway-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    runtimeDir_ = pattern;
    const bool root = geteuid() == 0;
    // mkdtemp gives the directory mode 0700, so sway running as nobody could not enter it unless
    // it owned it.
    if (root && chown(runtimeDir_.c_str(), kNobody, kNobody) != 0)
        throw std::runtime_error("cannot hand the runtime directory to nobody");

    const std::filesystem::path config = runtimeDir_ / "config";
    // xhost runs before the echo, so once the file has text in it the test's user has already been
    // let in. The inner shell expands $DISPLAY, which sway sets for the commands it starts.
    std::ofstream(config) << "output HEADLESS-1 resolution " << width << "x" << height << " position 0,0\n"
                          << "xwayland enable\n"
                          << "default_border none\n"
                          << "focus_follows_mouse no\n"
                          << "exec sh -c 'xhost +si:localuser:" << UserName() << " >/dev/null; echo \"$DISPLAY\" > "
                          << (runtimeDir_ / "x-display").string() << "'\n";
    sway_.Start({"sway", "-c", config.string()},
                {"XDG_RUNTIME_DIR=" + runtimeDir_.string(), "HOME=" + runtimeDir_.string(), "WLR_BACKENDS=headless",
                 "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"},
                runtimeDir_.string() + ".log", root ? std::optional<uid_t>(kNobody) : std::nullopt);
    const bool up = WaitUntil(std::chrono::seconds(20), [&] {
        return !sway_.Running() || !Slurp(runtimeDir_ / "x-display").empty();
    });
    // The wait also ends when sway exits, so its success alone does not mean that sway is up.
    if (!up || !sway_.Running())
        throw std::runtime_error("sway did not start with Xwayland; see " + runtimeDir_.string() + ".log");
    xDisplay_ = Slurp(runtimeDir_ / "x-display");
    pointer_ = std::make_unique<WlrVirtualPointer>((runtimeDir_ / WaylandSocket()).string(), width, height);
}

SwaySession::~SwaySession() {
    // The pointer goes while sway still runs, because its destructor makes a last round trip to
    // the compositor.
    pointer_.reset();
    sway_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
    testing_support::KeepLogOnlyOnFailure(runtimeDir_.string() + ".log");
}

std::string SwaySession::RuntimeEntry(const std::string& prefix, const std::string& suffix) const {
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_)) {
        // The socket check matters: beside wayland-1 lies wayland-1.lock, which has the same
        // prefix and, with an empty suffix, would match too.
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && entry.is_socket()) return name;
    }
    throw std::runtime_error("sway made no " + prefix + "*" + suffix + " socket");
}

std::string SwaySession::WaylandSocket() const { return RuntimeEntry("wayland-", ""); }

// swaymsg finds sway through SWAYSOCK, and grim through XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
// Throws if either socket is absent.
std::vector<std::string> SwaySession::ClientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDir_.string(), "WAYLAND_DISPLAY=" + WaylandSocket(),
            "SWAYSOCK=" + (runtimeDir_ / RuntimeEntry("sway-ipc.", ".sock")).string()};
}

std::optional<SwayWindow> SwaySession::Find(const std::string& title) const {
    const nlohmann::json tree =
        nlohmann::json::parse(Output({"swaymsg", "-r", "-t", "get_tree"}, ClientEnvironment()));
    std::optional<SwayWindow> found;
    // Visits the whole tree without stopping at a match, so of several windows with the same title
    // the last one visited is returned. The type check comes first because a node's name can be
    // null. Position and size become edges: x 100 and width 250 give left 100 and right 350.
    std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& node, bool floating) {
        if (node.value("name", nlohmann::json()).is_string() && node["name"] == title && node.contains("rect")) {
            const auto& r = node["rect"];
            const int x = r["x"], y = r["y"], w = r["width"], h = r["height"];
            found = SwayWindow{.Rect = {x, y, x + w, y + h}, .Focused = node.value("focused", false),
                               .Floating = floating};
        }
        for (const auto& child : node.value("nodes", nlohmann::json::array())) walk(child, false);
        // Only a direct entry of floating_nodes counts as floating; children reached through nodes
        // start again at false.
        for (const auto& child : node.value("floating_nodes", nlohmann::json::array())) walk(child, true);
    };
    walk(tree, false);
    return found;
}

toolkit::Bitmap SwaySession::Screenshot(platform::Rect area) const {
    const std::filesystem::path file = runtimeDir_ / "screenshot.png";
    // grim takes "x,y WxH", for instance "10,20 391x348". In the resulting bitmap (0, 0) is the
    // area's top left corner, not the screen's.
    const std::string geometry = std::to_string(area.Left) + "," + std::to_string(area.Top) + " " +
                                 std::to_string(area.Width()) + "x" + std::to_string(area.Height());
    Output({"grim", "-g", geometry, file.string()}, ClientEnvironment());
    return ReadPng(file);
}

}  // namespace compositor
