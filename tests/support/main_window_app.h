// The main window on the headless backend, with its own configuration
// directory and recording fakes in place of the shutdown service, the sleep
// block and the warning.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/window_shape.h"
#include "tests/support/file_bytes.h"
#include "tests/support/headless_app.h"
#include "tests/support/safeguards_recorder.h"
#include "tests/support/shutdown_recorder.h"
#include "tests/support/start_time_directory.h"
#include "toolkit/form.h"
#include "ui/main_window.h"

namespace testing_support {

class MainWindowDriver : public HeadlessDriver {
public:
    static constexpr int kLeft = 219;
    static constexpr int kTop = 124;

    std::filesystem::path configDir;
    ui::TForm1* form = nullptr;

    explicit MainWindowDriver(double scale = 1.0)
        : HeadlessDriver(scale), configDir(MakeTemporaryDirectory()), ownsDirectory_(true) {
        UseWindowsDirectory(configDir);
        ShutdownRecorder::Reset();
        SafeguardsRecorder::Reset();
    }
    // In `directory`, which the caller already made the Windows directory and
    // keeps: a process that starts the window many times (the fuzzer) would
    // leave a string behind with every change of the environment. The window
    // starts without a start-time file.
    struct SharedDirectory {
        std::filesystem::path Path;
    };
    explicit MainWindowDriver(SharedDirectory directory) : configDir(std::move(directory.Path)), ownsDirectory_(false) {
        std::filesystem::remove(StartTimeFile());
        ShutdownRecorder::Reset();
        SafeguardsRecorder::Reset();
    }
    ~MainWindowDriver() override {
        if (ownsDirectory_) std::filesystem::remove_all(configDir);
    }

    // A new, empty directory of our own: creating it fails when the name is taken.
    static std::filesystem::path MakeTemporaryDirectory() {
        std::random_device seed;
        std::mt19937_64 names(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto path = std::filesystem::temp_directory_path() / ("vespra-ui-" + std::to_string(names()));
            if (std::filesystem::create_directory(path)) return path;
        }
        throw std::runtime_error("cannot make a temporary directory");
    }

    // The region the platform's own CreateRoundRectRgn(0, 0, right, bottom,
    // 20, 20) gives a window, the shape the window must end up with. Windows
    // leaves the right and bottom edge out of it; ours does not.
    static platform::Region SystemRoundRect(int right, int bottom) {
        HeadlessDriver probe;
        toolkit::Form window(probe.app, "probe", {0, 0, right, bottom}, toolkit::clBtnFace);
        platform::SetWindowRgn(window.Handle(), platform::CreateRoundRectRgn(0, 0, right, bottom, 20, 20),
                               platform::FALSE);
        if (window.Shape() == nullptr) throw std::runtime_error("the window took no region");
        return *window.Shape();
    }
    static bool SameRegion(const platform::Region& a, const platform::Region& b) {
        return a.Top() == b.Top() && a.Rows() == b.Rows();
    }

    std::filesystem::path StartTimeFile() const { return configDir / "Vespra.ini"; }
    void WriteStartTimeFile(const std::string& bytes) const { WriteBytes(StartTimeFile(), bytes); }
    std::optional<std::string> StoredBytes() const { return ReadBytes(StartTimeFile()); }

    // Creates the window as the main routine does and shows it.
    void Start() {
        app.Title = "Vespra";
        form = &app.CreateForm<ui::TForm1>();
        form->Show();
        Pump();
    }

    // Window coordinates, wherever the window is now.
    void MoveInWindow(int x, int y) { MoveTo(form->Left() + x, form->Top() + y); }
    void ClickInWindow(int x, int y) {
        MoveInWindow(x, y);
        Press();
        Release();
        Advance(std::chrono::milliseconds(600));  // no double click with the next one
    }

    std::string Clock() const { return form->Label1.Caption(); }
    int ShutdownRequests() const { return static_cast<int>(ShutdownRecorder::Calls().size()); }

private:
    bool ownsDirectory_;
};

class MainWindowApp : public ::testing::Test, public MainWindowDriver {};

}  // namespace testing_support
