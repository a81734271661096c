/*
 * Drives mutter's pointer by D-Bus calls. The constructor connects to the bus, creates and starts
 * a session and pushes the pointer into the corner, so that at_ begins as the true position. From
 * then on Step turns each absolute target into a relative motion, and Button sends presses and
 * releases. Outside the destructor, a failed call becomes an exception.
 */
#include "tests/compositor/mutter_remote_pointer.h"

#include "tests/compositor/child_process.h"

#include <systemd/sd-bus.h>

#include <stdexcept>

namespace compositor {

namespace {

constexpr char kService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";

// The message is copied before the error that owns its text is freed.
void Check(int result, const std::string& what, sd_bus_error& error) {
    if (result >= 0) return;
    const std::string message = what + ": " + (error.message != nullptr ? error.message : "failed");
    sd_bus_error_free(&error);
    throw std::runtime_error(message);
}

}  // namespace

MutterRemotePointer::MutterRemotePointer(const std::string& sessionBus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, sessionBus.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
        throw std::runtime_error("cannot connect to mutter's session bus");
    sd_bus_message* reply = nullptr;
    // mutter names its X display before it offers its D-Bus interfaces.
    int created = 0;
    WaitUntil(std::chrono::seconds(10), [&] {
        // Clears what the previous failed try left, since sd-bus wants an empty error; the last
        // one stays for Check.
        sd_bus_error_free(&error);
        created = sd_bus_call_method(bus_, kService, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession",
                                     &error, &reply, "");
        return created >= 0;
    });
    Check(created, "RemoteDesktop.CreateSession", error);
    const char* path = nullptr;
    sd_bus_message_read(reply, "o", &path);
    // The path points into the reply, so it is copied before the unref.
    session_ = path != nullptr ? path : "";
    sd_bus_message_unref(reply);
    Check(sd_bus_call_method(bus_, kService, session_.c_str(), kSessionInterface, "Start", &error, nullptr, ""),
          "RemoteDesktop.Session.Start", error);
    // Far more than a screen's width and height, so the pointer stops at 0,0, where at_ starts.
    Relative(-100000, -100000);
}

MutterRemotePointer::~MutterRemotePointer() {
    // No error is collected here, as a destructor must not throw.
    if (!session_.empty())
        sd_bus_call_method(bus_, kService, session_.c_str(), kSessionInterface, "Stop", nullptr, nullptr, "");
    sd_bus_flush_close_unref(bus_);
}

void MutterRemotePointer::Step(Point to) {
    Relative(to.X - at_.X, to.Y - at_.Y);
    // Updated only after the call went through: from 0,0 a step to 30,20 sends 30,20, and a next
    // one to 35,20 sends 5,0.
    at_ = to;
}

void MutterRemotePointer::Relative(double dx, double dy) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    Check(sd_bus_call_method(bus_, kService, session_.c_str(), kSessionInterface, "NotifyPointerMotionRelative",
                             &error, nullptr, "dd", dx, dy),
          "NotifyPointerMotionRelative", error);
}

void MutterRemotePointer::Button(unsigned button, bool down) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    Check(sd_bus_call_method(bus_, kService, session_.c_str(), kSessionInterface, "NotifyPointerButton", &error,
                             nullptr, "ib", static_cast<int>(button), down ? 1 : 0),
          "NotifyPointerButton", error);
}

}  // namespace compositor
