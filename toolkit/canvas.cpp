/*
 * Draws fills, pictures, frames, text and ellipses into a bitmap the caller owns. Each drawing
 * method first cuts its area to clip_ and then writes rows directly, so the pixel loops carry no
 * bounds checks. Text and ellipses work out a coverage from 0 to 255 for a pixel and hand it to
 * Blend, which mixes the colour into what is already there; what lies beneath must therefore be
 * painted first.
 */
#include "toolkit/canvas.h"

#include <cmath>

#include "toolkit/text/font_cache.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

// Cutting the clip to the bitmap here is what keeps every later Row access inside it.
Canvas::Canvas(Bitmap& target, Rect clip, FontCache& fonts)
    : target_(target), clip_(clip.Intersect({0, 0, target.Width(), target.Height()})), fonts_(fonts) {}

void Canvas::FillRect(Rect area, Pixel colour) {
    const Rect r = area.Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) {
        Pixel* row = target_.Row(y);
        for (int x = r.Left; x < r.Right; ++x) row[x] = colour;
    }
}

void Canvas::Draw(Point at, const Bitmap& picture) {
    const Rect r = Rect::FromSize(at.X, at.Y, picture.Width(), picture.Height()).Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) {
        const Pixel* source = picture.Row(y - at.Y);
        Pixel* row = target_.Row(y);
        for (int x = r.Left; x < r.Right; ++x) row[x] = source[x - at.X];
    }
}

void Canvas::DrawKeyed(Point at, const Bitmap& picture, Pixel key) {
    const Rect r = Rect::FromSize(at.X, at.Y, picture.Width(), picture.Height()).Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) {
        const Pixel* source = picture.Row(y - at.Y);
        Pixel* row = target_.Row(y);
        for (int x = r.Left; x < r.Right; ++x)
            if (source[x - at.X] != key) row[x] = source[x - at.X];
    }
}

void Canvas::Frame(Rect area, Pixel topLeft, Pixel bottomRight) {
    if (area.Empty()) return;
    FillRect({area.Left, area.Top, area.Right, area.Top + 1}, topLeft);
    FillRect({area.Left, area.Top, area.Left + 1, area.Bottom}, topLeft);
    // The later fills decide the shared corners: the bottom left pixel ends in bottomRight, while
    // the right edge starts one row down and leaves the top right pixel in topLeft.
    FillRect({area.Left, area.Bottom - 1, area.Right, area.Bottom}, bottomRight);
    FillRect({area.Right - 1, area.Top + 1, area.Right, area.Bottom}, bottomRight);
}

// Does no clipping: x and y must already lie inside clip_.
void Canvas::Blend(int x, int y, Pixel colour, unsigned coverage) {
    if (coverage == 0) return;
    Pixel& p = target_.Row(y)[x];
    if (coverage >= 255) { p = colour; return; }
    // Adding 127 rounds to nearest: 255 over 0 at coverage 128 gives (32640 + 127) / 255 = 128.
    const auto mix = [coverage](unsigned a, unsigned b) { return (a * coverage + b * (255 - coverage) + 127) / 255; };
    p = Rgb(mix(RedOf(colour), RedOf(p)), mix(GreenOf(colour), GreenOf(p)), mix(BlueOf(colour), BlueOf(p)));
}

void Canvas::DrawText(Rect box, std::string_view utf8, const Font& font, Alignment alignment,
                      VerticalPlacement placement, Point shift) {
    const Rect clip = box.Intersect(clip_);
    if (clip.Empty()) return;
    const std::u32string text = DecodeUtf8(utf8);
    const Pixel colour = ColorToPixel(font.Color);
    int pen = box.Left + shift.X;
    // Text of 40 pixels in a box of 100 starts 30 in; text wider than the box starts left of it
    // and is cut at both sides.
    if (alignment == Alignment::Center) pen += (box.Width() - fonts_.TextWidth(font, text)) / 2;
    const FontMetrics metrics = fonts_.MetricsOf(font);
    int baseline = box.Top + shift.Y + metrics.Ascent;
    // With a box 23 high, ascent 11 and descent 3, the spare 9 pixels give 4 above, so the
    // baseline lies 15 below the top.
    if (placement == VerticalPlacement::Center)
        baseline += (box.Height() - metrics.Ascent - metrics.Descent) / 2;
    for (char32_t c : text) {
        const Glyph& g = fonts_.GlyphOf(font, c);
        const int left = pen + g.Left;
        const int top = baseline - g.Top;
        const Rect r = Rect::FromSize(left, top, g.Width, g.Height).Intersect(clip);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                Blend(x, y, colour, g.Coverage[static_cast<std::size_t>((y - top) * g.Width + (x - left))]);
        pen += g.Advance;
    }
}

void Canvas::FillEllipse(Rect box, Pixel colour) {
    const Rect r = box.Intersect(clip_);
    const double cx = (box.Left + box.Right) / 2.0;
    const double cy = (box.Top + box.Bottom) / 2.0;
    const double rx = box.Width() / 2.0;
    const double ry = box.Height() / 2.0;
    // A box without width or height would divide by zero below.
    if (rx <= 0 || ry <= 0) return;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            // Four samples a pixel give the edge a soft line.
            unsigned inside = 0;
            for (double sy : {0.25, 0.75})
                for (double sx : {0.25, 0.75}) {
                    const double dx = (x + sx - cx) / rx;
                    const double dy = (y + sy - cy) / ry;
                    if (dx * dx + dy * dy <= 1.0) ++inside;
                }
            // Two samples of four inside give 127, all four give 255, which Blend writes as the
            // plain colour.
            Blend(x, y, colour, inside * 255 / 4);
        }
    }
}

}  // namespace toolkit
