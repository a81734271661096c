// A look at events of one type as Xlib reads them off the connection, before
// they enter its queue, with the choice to keep them out of it.
#pragma once

#include <X11/Xlib.h>

namespace toolkit::x11 {

// From now on `keep` sees each event of `type` that Xlib reads on `display`;
// one it answers false to is dropped. One filter per display and type.
void FilterAsRead(Display* display, int type, bool (*keep)(Display* display, const XEvent& event));

}  // namespace toolkit::x11
