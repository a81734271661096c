/*
 * Replaces Xlib's wire-to-event conversion for a type with a hook that runs the old conversion,
 * then lets a callback keep the event out of the queue.
 */
#include "toolkit/backends/x11/read_filter.h"

#include <algorithm>
#include <vector>

// Xlib's interface for extensions declares the conversion hook. Last: it
// defines min and max as macros.
#include <X11/Xlibint.h>

namespace toolkit::x11 {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct Filter {
    Display* Connection;
    int Type;
    WireToEvent Convert;  // Xlib's own conversion
    bool (*Keep)(Display*, const XEvent&);
};

// The hook gets no context pointer, so it looks its filter up here.
std::vector<Filter>& Filters() {
    static std::vector<Filter> filters;
    return filters;
}

Bool ConvertAndFilter(Display* display, XEvent* event, xEvent* wire) {
    // The top bit marks events from XSendEvent: 0xA1 becomes 0x21, ClientMessage.
    const int type = wire->u.u.type & 0x7F;
    const auto& filters = Filters();
    const auto filter = std::find_if(filters.begin(), filters.end(),
                                     [&](const Filter& f) { return f.Connection == display && f.Type == type; });
    // Keep reads the converted event, so conversion comes first; False leaves the event unqueued.
    if (filter == filters.end() || !filter->Convert(display, event, wire)) return False;
    return filter->Keep(display, *event) ? True : False;
}

}  // namespace

void FilterAsRead(Display* display, int type, bool (*keep)(Display*, const XEvent&)) {
    std::erase_if(Filters(), [&](const Filter& f) { return f.Connection == display && f.Type == type; });
    const WireToEvent convert = XESetWireToEvent(display, type, ConvertAndFilter);
    Filters().push_back({display, type, convert, keep});
}

}  // namespace toolkit::x11
