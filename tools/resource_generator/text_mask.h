// Coverage masks: how much of each pixel a glyph or shape covers, 0 to 1.
#pragma once

#include <string>
#include <vector>

namespace generator {

struct Mask {
    Mask(int w, int h) : width(w), height(h), alpha(static_cast<std::size_t>(w) * h, 0.0) {}

    double At(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
    double& At(int x, int y) { return alpha[static_cast<std::size_t>(y) * width + x]; }

    int width;
    int height;
    std::vector<double> alpha;
};

// `text` rendered with FreeType from the font file at `pixelSize`, its inked
// box centred on (centreX, centreY) of a width x height mask. Whole-pixel
// placement keeps the hinted stems crisp.
Mask RenderText(const std::string& fontFile, int pixelSize, const std::u32string& text,
                int width, int height, double centreX, double centreY);

}  // namespace generator
