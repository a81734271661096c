// The main window on the headless backend, with its own configuration
// directory and a recording fake in place of the shutdown service.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>
#include <string>

#include "tests/support/headless_app.h"
#include "tests/support/shutdown_recorder.h"
#include "ui/main_window.h"

namespace testing_support {

class MainWindowDriver : public HeadlessDriver {
public:
    static constexpr int kLeft = 219;
    static constexpr int kTop = 124;

    std::filesystem::path configDir;
    ui::TForm1* form = nullptr;

    explicit MainWindowDriver(double scale = 1.0) : HeadlessDriver(scale) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vespra-ui-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        configDir = pattern;
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        ShutdownRecorder::Reset();
    }
    ~MainWindowDriver() override { std::filesystem::remove_all(configDir); }

    std::filesystem::path StartTimeFile() const { return configDir / "Vespra.ini"; }
    void WriteStartTimeFile(const std::string& bytes) const {
        std::ofstream(StartTimeFile(), std::ios::binary) << bytes;
    }
    std::optional<std::string> StoredBytes() const {
        std::ifstream in(StartTimeFile(), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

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
};

class MainWindowApp : public ::testing::Test, public MainWindowDriver {};

}  // namespace testing_support
