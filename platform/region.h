// A window region: the set of pixels a shaped window shows and is hit in.
// Stored as one list of half-open spans per row, which is what both painting
// and the X shape extension want.
#pragma once

#include <vector>

#include "platform/geometry.h"

namespace platform {

struct Span {
    int Left = 0;   // first pixel inside
    int Right = 0;  // first pixel outside
    friend bool operator==(const Span&, const Span&) = default;
};

class Region {
public:
    // Rows from `top` downwards; row i covers y = top + i.
    Region(int top, std::vector<std::vector<Span>> rows);

    bool Contains(Point p) const;
    Rect Bounds() const;
    int Top() const { return top_; }
    const std::vector<std::vector<Span>>& Rows() const { return rows_; }

    // The region as rectangles, consecutive identical rows merged into bands.
    std::vector<Rect> ToRects() const;

private:
    int top_;
    std::vector<std::vector<Span>> rows_;
};

}  // namespace platform
