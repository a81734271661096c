// Window shapes on Windows: the system's own CreateRoundRectRgn. SetWindowRgn
// reads the system region back into a Region for the window, which hit-tests
// with it and hands it on to its real window (the Win32 backend's SetShape).
#include "platform/window_shape.h"

#include <utility>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

// A region's rectangles come in bands of equal top and bottom; each band gives
// its spans to every row it covers.
std::unique_ptr<Region> RegionFromSystem(::HRGN region) {
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size == 0) return std::make_unique<Region>(0, std::vector<std::vector<Span>>{});
    std::vector<unsigned char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(region, size, data) == 0) return std::make_unique<Region>(0, std::vector<std::vector<Span>>{});
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    const DWORD count = data->rdh.nCount;
    if (count == 0) return std::make_unique<Region>(0, std::vector<std::vector<Span>>{});
    const int top = data->rdh.rcBound.top;
    std::vector<std::vector<Span>> rows(static_cast<std::size_t>(data->rdh.rcBound.bottom - top));
    for (DWORD i = 0; i < count; ++i)
        for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
            rows[static_cast<std::size_t>(y - top)].push_back({rects[i].left, rects[i].right});
    return std::make_unique<Region>(top, std::move(rows));
}

}  // namespace

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
    return ::CreateRoundRectRgn(x1, y1, x2, y2, w, h);
}

// Like the system call: the region is the window's from here, and freed on failure.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
    std::unique_ptr<Region> shape = region != nullptr ? RegionFromSystem(region) : nullptr;
    if (region != nullptr) DeleteObject(region);
    if (window == nullptr) return 0;
    window->AdoptRegion(std::move(shape), redraw != FALSE);
    return 1;
}

}  // namespace platform
