/*
 * Paints shapes, pictures and text into a bitmap that may hold only one band of the surface. The
 * public calls take design units and map them to device pixels first; everything after that,
 * including clipping, is in device pixels. Each drawing loop runs over an area already intersected
 * with the clip, and At relies on this because it checks no bounds. Layout, resampling and ellipse
 * geometry are worked out from the whole shape rather than its clipped part, so neighbouring bands
 * join without a seam.
 */
#include "toolkit/graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/text/font_cache.h"
#include "toolkit/text/text_measure.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

// `color` over `p`, covering `coverage` of 255.
void Blend(Pixel& p, Pixel color, unsigned coverage) {
    // Coverage from 255 up replaces the pixel outright, which also keeps the unsigned 255 -
    // coverage below from wrapping.
    if (coverage == 0) return;
    if (coverage >= 255) { p = color; return; }
    // Adding 127 before the division rounds to nearest: 255 over 0 at coverage 128 gives (32640 +
    // 127) / 255 = 128.
    const auto mix = [coverage](unsigned a, unsigned b) { return (a * coverage + b * (255 - coverage) + 127) / 255; };
    p = Rgb(mix(RedOf(color), RedOf(p)), mix(GreenOf(color), GreenOf(p)), mix(BlueOf(color), BlueOf(p)));
}

}  // namespace

// The clip is cut to the part of the surface the bitmap holds, so a pixel inside it is also inside
// the target's memory.
Canvas::Canvas(Bitmap& target, Rect clip, FontCache& fonts, Scale scale, Point origin)
    : target_(target), origin_(origin),
      clip_(clip.Intersect(Rect::FromSize(origin.X, origin.Y, target.Width(), target.Height()))), fonts_(fonts),
      scale_(scale) {}

void Canvas::FillRect(Rect area, Pixel color) { FillDevice(scale_.ToDevice(area), color); }

void Canvas::FillDevice(Rect area, Pixel color) {
    const Rect r = area.Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) std::fill(At(r.Left, y), At(r.Left, y) + r.Width(), color);
}

void Canvas::Draw(Point at, const Bitmap& picture) {
    // At scale 1 design and device units are the same, so the rows below can be copied using `at`
    // unconverted.
    if (!scale_.Identity()) return DrawResampled(at, picture, nullptr);
    const Rect r = Rect::FromSize(at.X, at.Y, picture.Width(), picture.Height()).Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) {
        const Pixel* source = picture.Row(y - at.Y) + (r.Left - at.X);
        std::copy(source, source + r.Width(), At(r.Left, y));
    }
}

void Canvas::DrawKeyed(Point at, const Bitmap& picture, Pixel key) {
    if (!scale_.Identity()) return DrawResampled(at, picture, &key);
    const Rect r = Rect::FromSize(at.X, at.Y, picture.Width(), picture.Height()).Intersect(clip_);
    for (int y = r.Top; y < r.Bottom; ++y) {
        const Pixel* source = picture.Row(y - at.Y) + (r.Left - at.X);
        Pixel* row = At(r.Left, y);
        for (int x = 0; x < r.Width(); ++x)
            if (source[x] != key) row[x] = source[x];
    }
}

void Canvas::DrawResampled(Point at, const Bitmap& picture, const Pixel* key) {
    const Rect device = scale_.ToDevice(Rect::FromSize(at.X, at.Y, picture.Width(), picture.Height()));
    const Rect r = device.Intersect(clip_);
    const double f = scale_.Factor();
    const int maxX = picture.Width() - 1;
    const int maxY = picture.Height() - 1;
    for (int y = r.Top; y < r.Bottom; ++y) {
        // Pixel centres are matched, not corners. At factor 1.5, device pixel 1 gives 1.5 / 1.5 -
        // 0.5 = 0.5, halfway between source rows 0 and 1, while pixel 0 gives about -0.17 and is
        // clamped to the edge row.
        const double v = std::clamp((y - device.Top + 0.5) / f - 0.5, 0.0, static_cast<double>(maxY));
        const int y0 = static_cast<int>(v);
        const int y1 = std::min(y0 + 1, maxY);
        const double fy = v - y0;
        for (int x = r.Left; x < r.Right; ++x) {
            const double u = std::clamp((x - device.Left + 0.5) / f - 0.5, 0.0, static_cast<double>(maxX));
            const int x0 = static_cast<int>(u);
            const int x1 = std::min(x0 + 1, maxX);
            const double fx = u - x0;
            double red = 0, green = 0, blue = 0, weight = 0;
            const auto take = [&](int sx, int sy, double w) {
                const Pixel p = picture.At(sx, sy);
                // A key pixel adds neither color nor weight, so the key color never bleeds into
                // the edge of the picture.
                if (key != nullptr && p == *key) return;
                red += RedOf(p) * w;
                green += GreenOf(p) * w;
                blue += BlueOf(p) * w;
                weight += w;
            };
            take(x0, y0, (1 - fx) * (1 - fy));
            take(x1, y0, fx * (1 - fy));
            take(x0, y1, (1 - fx) * fy);
            take(x1, y1, fx * fy);
            if (weight <= 0) continue;
            // Dividing by the weight restores full-strength color from the samples that counted;
            // the weight itself becomes the coverage. With half the weight on key pixels, the rest
            // is blended at lround(127.5) = 128.
            const Pixel color = Rgb(static_cast<unsigned>(std::lround(red / weight)),
                                     static_cast<unsigned>(std::lround(green / weight)),
                                     static_cast<unsigned>(std::lround(blue / weight)));
            Blend(*At(x, y), color, static_cast<unsigned>(std::lround(weight * 255)));
        }
    }
}

void Canvas::Frame(Rect designArea, Pixel topLeft, Pixel bottomRight) {
    const Rect area = scale_.ToDevice(designArea);
    // The strips below have a minimum thickness, so an empty area would still be painted without
    // this return.
    if (area.Empty()) return;
    // One design unit thick: 1 pixel at factor 1.25, 2 at 1.5.
    const int t = std::max(1, scale_.ToDevice(1));
    FillDevice({area.Left, area.Top, area.Right, area.Top + t}, topLeft);
    FillDevice({area.Left, area.Top, area.Left + t, area.Bottom}, topLeft);
    // Order settles the corners: this strip overwrites the bottom left one, while the right strip
    // starts `t` lower and leaves the top right one to `topLeft`.
    FillDevice({area.Left, area.Bottom - t, area.Right, area.Bottom}, bottomRight);
    FillDevice({area.Right - t, area.Top + t, area.Right, area.Bottom}, bottomRight);
}

void Canvas::DrawText(Rect designBox, std::string_view utf8, const Font& designFont, Alignment alignment,
                      VerticalPlacement placement, Point designShift) {
    const Rect box = scale_.ToDevice(designBox);
    const Point shift = scale_.ToDevice(designShift);
    const Font font = DeviceFont(designFont, scale_);
    // The clip comes from the unshifted box, so text moved by the shift is cut off at the box's
    // edges.
    const Rect clip = box.Intersect(clip_);
    if (clip.Empty()) return;
    const std::u32string text = DecodeUtf8(utf8);
    const Pixel color = ColorToPixel(font.Color);
    const Point origin = TextOrigin(fonts_, font, box, text, alignment, placement);
    int pen = origin.X + shift.X;
    const int baseline = origin.Y + shift.Y;
    for (char32_t c : text) {
        const Glyph& g = fonts_.GlyphOf(font, c);
        const int left = pen + g.Left;
        const int top = baseline - g.Top;
        const Rect r = Rect::FromSize(left, top, g.Width, g.Height).Intersect(clip);
        for (int y = r.Top; y < r.Bottom; ++y) {
            Pixel* row = At(r.Left, y);
            const std::uint8_t* coverage = g.Coverage.data() + (y - top) * g.Width + (r.Left - left);
            for (int x = 0; x < r.Width(); ++x) Blend(row[x], color, coverage[x]);
        }
        // The pen advances even when the glyph was clipped away, or later glyphs would move with
        // the dirty area.
        pen += g.Advance;
    }
}

void Canvas::FillEllipse(Rect designBox, Pixel color) {
    const Rect box = scale_.ToDevice(designBox);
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
            // Samples inside map to coverage 0, 63, 127, 191 or 255. In a 4 by 4 box the corner
            // pixel has one sample inside, so it gets 63.
            Blend(*At(x, y), color, inside * 255 / 4);
        }
    }
}

}  // namespace toolkit
