// mutter in headless mode (a virtual monitor, no GPU) with Xwayland, on a
// private session bus of its own, started and ended by the test. The pointer
// comes through mutter's RemoteDesktop interface on that bus.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/compositor/child_process.h"
#include "tests/compositor/mutter_remote_pointer.h"

namespace compositor {

class MutterSession {
public:
    // Throws std::runtime_error saying what failed when mutter or its
    // Xwayland does not come up.
    MutterSession(int width, int height);
    ~MutterSession();
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    const std::string& XDisplay() const { return xDisplay_; }
    const std::string& XAuthority() const { return xAuthority_; }
    PointerDevice& Pointer() { return *pointer_; }

private:
    std::filesystem::path runtimeDir_;
    std::string busAddress_;
    ChildProcess bus_;
    ChildProcess mutter_;
    std::string xDisplay_;
    std::string xAuthority_;
    std::unique_ptr<MutterRemotePointer> pointer_;
};

}  // namespace compositor
