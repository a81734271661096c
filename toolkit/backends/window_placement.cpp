/*
 * Returns a window's top-left corner, changed only when part of the window lies outside the
 * monitors taken together. A grid test decides that, so a window spanning two adjoining monitors
 * stays put. Otherwise the monitor with the largest overlap is picked and each axis is clamped to
 * it separately.
 */
#include "toolkit/backends/window_placement.h"

#include <algorithm>
#include <set>

namespace toolkit {

namespace {

using platform::Point;
using platform::Rect;

long long Area(const Rect& r) { return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height(); }

// Cut along every monitor edge, the window falls into cells that each lie
// wholly inside or wholly outside any one monitor.
bool Covered(const Rect& window, const std::vector<Monitor>& monitors) {
    // The sets sort the cuts and drop duplicates; a window of zero width or height yields no cells
    // and counts as covered.
    std::set<int> xs{window.Left, window.Right};
    std::set<int> ys{window.Top, window.Bottom};
    for (const Monitor& m : monitors) {
        for (const int x : {m.Area.Left, m.Area.Right})
            if (x > window.Left && x < window.Right) xs.insert(x);
        for (const int y : {m.Area.Top, m.Area.Bottom})
            if (y > window.Top && y < window.Bottom) ys.insert(y);
    }
    for (auto x = xs.begin(); std::next(x) != xs.end(); ++x)
        for (auto y = ys.begin(); std::next(y) != ys.end(); ++y) {
            const Rect cell{*x, *y, *std::next(x), *std::next(y)};
            const bool inside = std::any_of(monitors.begin(), monitors.end(),
                                            [&](const Monitor& m) { return m.Area.Intersect(cell) == cell; });
            if (!inside) return false;
        }
    return true;
}

// The low edge wins when the length doesn't fit: in 0..1920, start 1800 with length 400 gives
// 1520, but with length 2500 gives 0, not -580.
int Fit(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

}  // namespace

Point PlaceOnMonitors(Rect window, const std::vector<Monitor>& monitors) {
    const Point designed{window.Left, window.Top};
    if (monitors.empty() || Covered(window, monitors)) return designed;
    const Monitor* target = nullptr;
    long long most = 0;
    for (const Monitor& m : monitors) {
        const long long shared = Area(m.Area.Intersect(window));
        // Strictly greater, so a tie keeps the earlier monitor and no overlap leaves target null.
        if (shared > most) {
            most = shared;
            target = &m;
        }
    }
    if (target == nullptr) {
        const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.Primary; });
        target = primary != monitors.end() ? &*primary : &monitors.front();
    }
    const Rect& area = target->Area;
    return {Fit(window.Left, window.Width(), area.Left, area.Right), Fit(window.Top, window.Height(), area.Top, area.Bottom)};
}

}  // namespace toolkit
