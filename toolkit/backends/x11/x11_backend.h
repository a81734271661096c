// The X11 backend: real windows on a Linux desktop through Xlib and the SHAPE
// extension. toolkit::CreateNativeBackend() returns it. This header is for the
// few callers that need to look behind the toolkit's window ids, such as tests
// that read the server's state over a connection of their own; it does not
// pull in Xlib.
#pragma once

#include <iosfwd>

#include "toolkit/backend.h"

namespace toolkit::x11 {

// The X window (an XID) behind `window`, or 0 when `backend` is not the X11
// backend or does not know the window.
unsigned long NativeWindow(Backend& backend, WindowId window);

// A round trip to the server: when it returns, the server has carried out every
// request the backend made so far. Does not dispatch events.
void Sync(Backend& backend);

// From now on every input the backend gives its window-manager rules, and each
// decision they take, is written to `trace` (null stops it): the recordings
// tests/x11/managers keeps are made this way.
void TraceWindowManager(Backend& backend, std::ostream* trace);

}  // namespace toolkit::x11
