// Window shapes under the names the program uses: a new region object from
// CreateRoundRectRgn, handed to a window with SetWindowRgn, which owns it from
// then on.
#pragma once

#include <memory>

#include "platform/region.h"
#include "platform/win_types.h"

namespace platform {

// What a window handle points at, on every system: something that adopts
// its shape.
class ShapedWindow {
public:
    virtual void AdoptRegion(std::unique_ptr<Region> region, bool redraw) = 0;

protected:
    ~ShapedWindow() = default;
};

using HWND = ShapedWindow*;

}  // namespace platform

// Regions are the system's GDI objects on Windows, Region objects elsewhere.
#if defined(_WIN32)
struct HRGN__;
namespace platform {
using HRGN = ::HRGN__*;
}  // namespace platform
#else
namespace platform {
using HRGN = Region*;
}  // namespace platform
#endif

namespace platform {

// A rounded rectangle from (x1, y1) to (x2, y2), right and bottom exclusive,
// whose corners are quarters of a w by h ellipse. The caller owns the result
// until it hands it to SetWindowRgn.
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);

// Gives `region` to `window`, which frees its previous one. A null region
// makes the whole window visible again. Returns nonzero on success. On
// Windows the window adopts the system's region read back as a Region, so
// it hit-tests and shows exactly the shape the system made.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);

}  // namespace platform
