// A 32-bit pixel buffer. Pixels are 0x00RRGGBB, which is the byte order both
// an X11 TrueColor image and a Windows 32-bit DIB expect on little-endian.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace toolkit {

using Pixel = std::uint32_t;

constexpr Pixel Rgb(unsigned r, unsigned g, unsigned b) {
    return (Pixel{r & 0xFF} << 16) | (Pixel{g & 0xFF} << 8) | Pixel{b & 0xFF};
}
constexpr unsigned RedOf(Pixel p) { return (p >> 16) & 0xFF; }
constexpr unsigned GreenOf(Pixel p) { return (p >> 8) & 0xFF; }
constexpr unsigned BlueOf(Pixel p) { return p & 0xFF; }

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Pixel fill = 0)
        : width_(width), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}
    // Takes `pixels`, row by row; they must be width x height of them.
    Bitmap(int width, int height, std::vector<Pixel> pixels) : width_(width), height_(height), pixels_(std::move(pixels)) {
        if (pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            throw std::invalid_argument("a bitmap's pixels do not match its size");
    }

    // A buffer painted over whole: the pixels it keeps are left as they lie,
    // and its memory is kept when it shrinks.
    void Reshape(int width, int height) {
        width_ = width;
        height_ = height;
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }

    Pixel At(int x, int y) const { return pixels_[Index(x, y)]; }
    void Set(int x, int y, Pixel p) { pixels_[Index(x, y)] = p; }
    Pixel* Row(int y) { return pixels_.data() + Index(0, y); }
    const Pixel* Row(int y) const { return pixels_.data() + Index(0, y); }
    const std::vector<Pixel>& Pixels() const { return pixels_; }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

}  // namespace toolkit
