// A client that floods the running program with one kind of event, as fast as
// the server takes them, until it is killed: what any client on a desktop can
// do. Usage: vespra_test_flood KIND WINDOW, where WINDOW is the program's main
// window and KIND one of show, wrong-format-show, ping, key, motion, configure,
// property, convert (requests for the instance selection's contents).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int kBatch = 1000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KIND WINDOW\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const ::Window main = std::strtoul(argv[2], nullptr, 0);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return 1;
    const ::Window root = DefaultRootWindow(d);
    const std::string selectionName = "_VESPRA_INSTANCE_S0_U" + std::to_string(getuid());
    const ::Window owner = XGetSelectionOwner(d, XInternAtom(d, selectionName.c_str(), False));

    XEvent event{};
    ::Window target = main;
    long mask = NoEventMask;
    std::function<void(long)> vary = [](long) {};
    std::function<void()> send = [&] { XSendEvent(d, target, False, mask, &event); };
    if (kind == "show" || kind == "wrong-format-show") {
        target = owner;
        event.xclient.type = ClientMessage;
        event.xclient.window = owner;
        event.xclient.message_type = XInternAtom(d, "_VESPRA_SHOW", False);
        event.xclient.format = kind == "show" ? 32 : 8;
    } else if (kind == "ping") {
        event.xclient.type = ClientMessage;
        event.xclient.window = main;
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
        event.xclient.data.l[2] = static_cast<long>(main);
        vary = [&](long i) { event.xclient.data.l[1] = i; };
    } else if (kind == "key") {
        event.xkey.type = KeyPress;
        event.xkey.window = main;
        event.xkey.root = root;
        event.xkey.keycode = XKeysymToKeycode(d, XK_Return);
        event.xkey.same_screen = True;
        mask = KeyPressMask;
    } else if (kind == "motion") {
        event.xmotion.type = MotionNotify;
        event.xmotion.window = main;
        event.xmotion.root = root;
        event.xmotion.same_screen = True;
        mask = PointerMotionMask;
        vary = [&](long i) { event.xmotion.x = static_cast<int>(i % 200); };
    } else if (kind == "configure") {
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = main;
        event.xconfigure.window = main;
        event.xconfigure.width = 391;
        event.xconfigure.height = 348;
        mask = StructureNotifyMask;
        vary = [&](long i) { event.xconfigure.x = static_cast<int>(100 + i % 300); };
    } else if (kind == "property") {
        // Synthetic ones at the window, and real changes on the root, which
        // the program watches for _NET_SUPPORTED.
        const Atom atom = XInternAtom(d, "_VESPRA_FLOOD", False);
        event.xproperty.type = PropertyNotify;
        event.xproperty.window = main;
        event.xproperty.atom = atom;
        vary = [&, atom](long i) {
            if (i % 16 == 0)
                XChangeProperty(d, root, atom, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&i), 1);
        };
    } else if (kind == "convert") {
        target = owner;
        const ::Window asker = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = XInternAtom(d, selectionName.c_str(), False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        send = [=] { XConvertSelection(d, selection, targets, targets, asker, CurrentTime); };
    } else {
        std::fprintf(stderr, "no such flood: %s\n", kind.c_str());
        return 2;
    }
    if (target == None) return 1;
    for (long i = 0;; ++i) {
        vary(i);
        send();
        // A round trip now and then, so the flood goes at the server's pace.
        if (i % kBatch == 0) XSync(d, False);
    }
}
