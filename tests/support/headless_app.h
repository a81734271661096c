// A headless application driven by a test: pointer input at screen
// coordinates and a virtual clock that moves only when told to.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/application.h"
#include "toolkit/backends/headless/headless_backend.h"

namespace testing_support {

using namespace std::chrono_literals;
using toolkit::MouseButton;
using toolkit::Point;

class HeadlessDriver {
public:
    explicit HeadlessDriver(double scale = 1.0) : backend(Metrics(scale)) {}
    virtual ~HeadlessDriver() = default;

    toolkit::HeadlessBackend backend;
    toolkit::Application app{backend};

    static toolkit::SystemMetrics Metrics(double scale) {
        toolkit::SystemMetrics metrics;
        metrics.Scale = scale;
        return metrics;
    }

    // Handles everything queued, without moving the clock.
    void Pump() {
        do app.ProcessEvents(backend.Now());
        while (backend.HasPendingInput());
    }
    void Advance(std::chrono::milliseconds duration) {
        const toolkit::TimePoint target = backend.Now() + duration;
        while (backend.Now() < target) app.ProcessEvents(target);
        Pump();
    }
    void MoveTo(int x, int y) {
        backend.MovePointer({x, y});
        Pump();
    }
    void Press(MouseButton button = MouseButton::Left) {
        backend.Press(button);
        Pump();
    }
    void Release(MouseButton button = MouseButton::Left) {
        backend.Release(button);
        Pump();
    }
    // Serves the watched descriptors in real time until `done` (20 s at
    // most), with the virtual clock still: for answers from other processes.
    template <class Done>
    bool ServeUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            backend.AwaitWatched(std::chrono::milliseconds(50));
            Pump();
        }
        return done();
    }
    void ClickAt(int x, int y, MouseButton button = MouseButton::Left) {
        MoveTo(x, y);
        Press(button);
        Release(button);
    }
    // The texts of the error boxes open now, oldest first.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const toolkit::ErrorBox* box : app.ErrorBoxes()) texts.push_back(box->Message());
        return texts;
    }
};

class HeadlessApp : public ::testing::Test, public HeadlessDriver {};

}  // namespace testing_support
