// Plain points and rectangles in pixels, as the window system speaks them.
// Rectangles are half-open: Right and Bottom are the first pixels outside.
#pragma once

#include <algorithm>

namespace platform {

struct Point {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    static Rect FromSize(int left, int top, int width, int height) {
        return {left, top, left + width, top + height};
    }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    // The right and bottom edges are outside: FromSize(10, 20, 5, 5) holds x from 10 to 14, and 15
    // is out.
    bool Contains(Point p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    // Each empty result becomes the zero rectangle, so two of them compare equal. Rectangles that
    // merely touch, such as 0 to 10 and 10 to 20, have nothing in common.
    Rect Intersect(const Rect& o) const {
        Rect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
               std::min(Bottom, o.Bottom)};
        return r.Empty() ? Rect{} : r;
    }
    // The smallest rectangle around both. Empty ones are left out, since a zero rectangle would
    // otherwise stretch the result to the origin.
    Rect Union(const Rect& o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
                std::max(Bottom, o.Bottom)};
    }
    Rect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
