/*
 * Answers hit tests and gives the bounds and rectangles of a region from its lists of spans. Row
 * indices count from top_, and right and bottom edges lie one past the last pixel throughout.
 */
#include "platform/region.h"

#include <climits>
#include <utility>

namespace platform {

Region::Region(int top, std::vector<std::vector<Span>> rows) : top_(top), rows_(std::move(rows)) {}

bool Region::Contains(Point p) const {
    const int row = p.Y - top_;
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    for (const Span& s : rows_[row])
        if (p.X >= s.Left && p.X < s.Right) return true;
    return false;
}

Rect Region::Bounds() const {
    // Starts inside out, so the first span replaces all four edges.
    Rect bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        for (const Span& s : rows_[i]) {
            const int y = top_ + static_cast<int>(i);
            bounds = {std::min(bounds.Left, s.Left), std::min(bounds.Top, y),
                      std::max(bounds.Right, s.Right), std::max(bounds.Bottom, y + 1)};
        }
    }
    return bounds.Empty() ? Rect{} : bounds;
}

std::vector<Rect> Region::ToRects() const {
    std::vector<Rect> rects;
    std::size_t i = 0;
    while (i < rows_.size()) {
        // Finds the first row that differs: with top_ = 10 and rows 0 to 2 alike, the band runs
        // from 10 to 13. Rows without spans add no rectangle.
        std::size_t end = i + 1;
        while (end < rows_.size() && rows_[end] == rows_[i]) ++end;
        for (const Span& s : rows_[i])
            rects.push_back({s.Left, top_ + static_cast<int>(i), s.Right, top_ + static_cast<int>(end)});
        i = end;
    }
    return rects;
}

}  // namespace platform
