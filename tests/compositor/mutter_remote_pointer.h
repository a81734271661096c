// A pointer made through mutter's RemoteDesktop interface on its session bus.
// Only relative motion needs no screen-cast stream (and so no PipeWire): the
// pointer is first pushed into the top-left corner, then moved from there;
// mutter does not accelerate a virtual device's relative motion.
#pragma once

#include <string>

#include "tests/compositor/pointer_device.h"

struct sd_bus;

namespace compositor {

class MutterRemotePointer final : public PointerDevice {
public:
    // `sessionBus` is the address of the bus mutter runs on. Throws
    // std::runtime_error when the session cannot be had.
    explicit MutterRemotePointer(const std::string& sessionBus);
    ~MutterRemotePointer() override;
    MutterRemotePointer(const MutterRemotePointer&) = delete;
    MutterRemotePointer& operator=(const MutterRemotePointer&) = delete;

    void Button(unsigned button, bool down) override;

private:
    void Step(Point to) override;
    void Relative(double dx, double dy);

    sd_bus* bus_ = nullptr;
    std::string session_;
    Point at_{0, 0};
};

}  // namespace compositor
