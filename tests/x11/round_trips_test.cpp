// What the X11 backend asks of the server on the way to the first frame. Each
// wait for a reply is paid at every start, so the tests count them where Xlib
// makes them: this executable stands in for the two libxcb calls through which
// Xlib sends its requests and waits for a reply, and passes each on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window_shape.h"
#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace {

struct XcbCalls {
    long Waits = 0;     // requests whose reply was waited for
    long Requests = 0;  // requests written to the server
};
XcbCalls counted;
std::string written;  // the bytes of those requests
// Xlib may wait for one reply in more than one call.
uint64_t lastWaitedFor = 0;

template <class Function>
Function* Next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    static auto* const next = Next<decltype(xcb_wait_for_reply64)>("xcb_wait_for_reply64");
    if (request != lastWaitedFor) ++counted.Waits;
    lastWaitedFor = request;
    return next(c, request, e);
}

extern "C" int xcb_writev(xcb_connection_t* c, struct iovec* vector, int count, uint64_t requests) {
    static auto* const next = Next<decltype(xcb_writev)>("xcb_writev");
    counted.Requests += static_cast<long>(requests);
    for (int i = 0; i < count; ++i) written.append(static_cast<const char*>(vector[i].iov_base), vector[i].iov_len);
    return next(c, vector, count, requests);
}

namespace x11test {
namespace {

using toolkit::Bitmap;
using toolkit::WindowKind;

// Only the backend talks to the server while a test counts.
class RoundTrips : public ::testing::Test {
protected:
    // What was counted since the last call.
    XcbCalls Since() {
        const XcbCalls now = counted;
        const XcbCalls since{now.Waits - last_.Waits, now.Requests - last_.Requests};
        last_ = now;
        return since;
    }

    WindowId CreateShapedMain() {
        const WindowId window =
            backend_->CreateWindow({WindowKind::Main, "Vespra", Rect::FromSize(219, 124, 250, 125), 0});
        backend_->SetShape(window, shape_.get());
        backend_->SetIcon(window, Bitmap(32, 32));
        return window;
    }

    testing_support::XvfbServer server_{1024, 768};
    std::unique_ptr<toolkit::Backend> backend_ = toolkit::CreateNativeBackend();
    std::unique_ptr<platform::Region> shape_{platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20)};
    Recorder events_;
    XcbCalls last_ = counted;
};

TEST_F(RoundTrips, ClaimingTheInstanceWaitsOnceForTheTimeAndTheOwner) {
    Since();
    ASSERT_TRUE(backend_->ClaimSoleInstance());
    EXPECT_EQ(Since().Waits, 1);
}

TEST_F(RoundTrips, CreatingAndShapingTheMainWindowWaitsForNothing) {
    ASSERT_TRUE(backend_->ClaimSoleInstance());
    Since();
    CreateShapedMain();
    EXPECT_EQ(Since().Waits, 0);
}

std::uint32_t Card32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::copy_n(bytes.data() + at, 4, reinterpret_cast<char*>(&value));
    return value;
}

// Whether the requests `bytes` hold include a MapWindow of `xid`. Each
// request gives its length in words; 0 there means BIG-REQUESTS' longer one.
bool HoldsMapWindow(const std::string& bytes, unsigned long xid) {
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        std::size_t words = static_cast<unsigned char>(bytes[at + 2]) | static_cast<unsigned char>(bytes[at + 3]) << 8;
        if (words == 0 && at + 8 <= bytes.size()) words = Card32(bytes, at + 4);
        if (words == 0) return false;
        if (bytes[at] == 8 && words == 2 && at + 8 <= bytes.size() && Card32(bytes, at + 4) == xid) return true;
        at += 4 * words;
    }
    return false;
}

TEST_F(RoundTrips, ShowingTheMainWindowSendsTheMapAtOnce) {
    ASSERT_TRUE(backend_->ClaimSoleInstance());
    const WindowId window = CreateShapedMain();
    written.clear();
    backend_->SetVisible(window, true);
    EXPECT_TRUE(HoldsMapWindow(written, toolkit::x11::NativeWindow(*backend_, window)))
        << "the map waits in Xlib's buffer while the program paints";
}

TEST_F(RoundTrips, AWindowNotYetShownIsSentNoPixelsAndAShownOneIs) {
    const WindowId window = CreateShapedMain();
    const Bitmap framebuffer(250, 125);
    toolkit::x11::Sync(*backend_);
    Since();
    backend_->Present(window, framebuffer, {0, 0});
    toolkit::x11::Sync(*backend_);
    EXPECT_EQ(Since().Requests, 1) << "only the sync's own request";

    backend_->SetVisible(window, true);
    ASSERT_TRUE(DispatchUntilEvent(*backend_, events_, Kind::Exposed, window));
    toolkit::x11::Sync(*backend_);
    Since();
    backend_->Present(window, framebuffer, {0, 0});
    toolkit::x11::Sync(*backend_);
    EXPECT_GT(Since().Requests, 1);
}

}  // namespace
}  // namespace x11test
