/*
 * Renders one indexed icon into a set of PNG files and an SVG. For the PNGs, DrawIconAt resamples
 * the icon to the wanted size, PngOf encodes those pixels in memory, and WritePng stores the
 * bytes. The SVG skips the resampling and turns the palette indices directly into rectangles. Both
 * routes round the corners by kFaceRadius, so the outlines agree. Failures to encode or write
 * surface as exceptions.
 */
#include "desktop_icons.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <png.h>

namespace generator {
namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Corner radius of the face in icon pixels: the dashes of the frame start
// three pixels in, so the rounding takes none of them.
constexpr double kFaceRadius = 3.0;
// Samples along each side of an output pixel: exact for the sizes that are
// whole multiples or halves of 32, smooth edges for the others.
constexpr int kSamples = 8;

// Clamping finds the nearest point of the rectangle inset by the radius, so only the corners are
// cut. In a 32-pixel icon, (1, 1) clamps to (3, 3) at squared distance 8 and is inside; (0.5, 0.5)
// gives 12.5, above 9, and is outside.
bool InFace(const IndexedImage& icon, double x, double y) {
    const double cx = std::clamp(x, kFaceRadius, icon.width - kFaceRadius);
    const double cy = std::clamp(y, kFaceRadius, icon.height - kFaceRadius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kFaceRadius * kFaceRadius;
}

toolkit::Pixel ColorAt(const IndexedImage& icon, int x, int y) {
    return icon.palette[icon.indices[static_cast<std::size_t>(y) * icon.width + x]];
}

}  // namespace

std::vector<Rgba> DrawIconAt(const IndexedImage& icon, int size) {
    std::vector<Rgba> out;
    // The distance between samples in icon pixels: at size 64 it is 0.0625, so eight samples span
    // half an icon pixel. It comes from the width alone and serves both axes, so the icon must be
    // square.
    const double step = static_cast<double>(icon.width) / size / kSamples;
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            unsigned r = 0, g = 0, b = 0, inside = 0;
            for (int j = 0; j < kSamples; ++j) {
                for (int i = 0; i < kSamples; ++i) {
                    // Sampling at the middle of each step keeps x below the icon's width, so the
                    // cast yields a valid column; y works likewise.
                    const double x = (ox * kSamples + i + 0.5) * step;
                    const double y = (oy * kSamples + j + 0.5) * step;
                    if (!InFace(icon, x, y)) continue;
                    const toolkit::Pixel p = ColorAt(icon, static_cast<int>(x), static_cast<int>(y));
                    r += toolkit::RedOf(p);
                    g += toolkit::GreenOf(p);
                    b += toolkit::BlueOf(p);
                    ++inside;
                }
            }
            // Divides by the samples inside the face, not by all 64, so edge pixels keep their
            // full color and only alpha carries the coverage. Adding half the divisor rounds to
            // nearest.
            const auto mean = [&](unsigned sum) {
                return static_cast<std::uint8_t>(inside == 0 ? 0 : (sum + inside / 2) / inside);
            };
            // With 16 of 64 samples inside, alpha is (4080 + 32) / 64 = 64.
            out.push_back({mean(r), mean(g), mean(b),
                           static_cast<std::uint8_t>((inside * 255 + kSamples * kSamples / 2) / (kSamples * kSamples))});
        }
    }
    return out;
}

namespace {

// libpng hands over the encoded stream piece by piece; the io pointer is the vector given to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<std::uint8_t> PngOf(const std::vector<Rgba>& pixels, int size) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. Failed
    // allocations and later encoding errors therefore share this cleanup and throw.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        throw std::runtime_error("cannot encode a PNG of " + std::to_string(size) + " pixels");
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        // Passes the pixels without conversion, which relies on Rgba being exactly four bytes in
        // r, g, b, a order. The vector must hold size * size entries.
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + static_cast<std::size_t>(y) * size));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

void WritePng(const std::string& path, const std::vector<Rgba>& pixels, int size) {
    const std::vector<std::uint8_t> bytes = PngOf(pixels, size);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}
std::string Hex(toolkit::Pixel p) {
    // Room for "#", six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", toolkit::RedOf(p), toolkit::GreenOf(p), toolkit::BlueOf(p));
    return text;
}

// The field as one square clipped to the face, then every other color as
// runs of one row: the 32 x 32 drawing, pixel for pixel.
std::string Svg(const IndexedImage& icon) {
    // The top-left pixel decides the field color, so the drawing must leave that corner as field.
    const std::uint8_t field = icon.indices.front();
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(icon.width) +
                      "\" height=\"" + std::to_string(icon.height) + "\" viewBox=\"0 0 " +
                      std::to_string(icon.width) + " " + std::to_string(icon.height) + "\">\n";
    // The cast prints "3" rather than "3.000000", but would cut off a fractional radius.
    svg += "<clipPath id=\"face\"><rect width=\"" + std::to_string(icon.width) + "\" height=\"" +
           std::to_string(icon.height) + "\" rx=\"" + std::to_string(static_cast<int>(kFaceRadius)) + "\"/></clipPath>\n";
    svg += "<g clip-path=\"url(#face)\">\n";
    svg += "<rect width=\"" + std::to_string(icon.width) + "\" height=\"" + std::to_string(icon.height) +
           "\" fill=\"" + Hex(icon.palette[field]) + "\"/>\n";
    // Turns off edge smoothing, which could otherwise show seams between rows when the picture is
    // scaled.
    svg += "<g shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width;) {
            const std::uint8_t index = icon.indices[static_cast<std::size_t>(y) * icon.width + x];
            int end = x + 1;
            while (end < icon.width && icon.indices[static_cast<std::size_t>(y) * icon.width + end] == index) ++end;
            // Field runs are skipped because the square beneath already shows them; a row of three
            // cyan pixels starting at x 4 becomes one rectangle of width 3.
            if (index != field) {
                svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                       std::to_string(end - x) + "\" height=\"1\" fill=\"" + Hex(icon.palette[index]) + "\"/>\n";
            }
            x = end;
        }
    }
    svg += "</g>\n</g>\n</svg>\n";
    return svg;
}

}  // namespace

// The directory must already exist, since opening a file does not create it. A failure throws at
// once and leaves the files written before it in place.
void WriteDesktopIcons(const std::string& dir, const IndexedImage& icon) {
    for (int size : kSizes) WritePng(dir + "/vespra-" + std::to_string(size) + ".png", DrawIconAt(icon, size), size);
    const std::string path = dir + "/vespra.svg";
    std::ofstream file(path, std::ios::binary);
    file << Svg(icon);
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace generator
