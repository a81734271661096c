// The desktop's scale factor and the mapping from the program's design units
// (the pixels of a 96 dpi screen, in which every place and size of the layout
// is given) to device pixels.
#pragma once

#include <cmath>

#include "platform/geometry.h"
#include "platform/region.h"

namespace toolkit {

// dpi / 96 to the nearest quarter; 1 when unknown or below 1.
double ScaleForDpi(double dpi);

class Scale {
public:
    explicit Scale(double factor = 1.0) : factor_(factor < 1.0 ? 1.0 : factor) {}

    double Factor() const { return factor_; }
    bool Identity() const { return factor_ == 1.0; }

    int ToDevice(int v) const { return Identity() ? v : static_cast<int>(std::lround(v * factor_)); }
    platform::Point ToDevice(platform::Point p) const { return {ToDevice(p.X), ToDevice(p.Y)}; }
    platform::Rect ToDevice(platform::Rect r) const {
        return {ToDevice(r.Left), ToDevice(r.Top), ToDevice(r.Right), ToDevice(r.Bottom)};
    }
    // The design pixel a device pixel lies in.
    platform::Point ToDesign(platform::Point p) const {
        if (Identity()) return p;
        return {static_cast<int>(std::floor(p.X / factor_)), static_cast<int>(std::floor(p.Y / factor_))};
    }
    // A device region covering the same area: each device pixel takes the
    // design pixel its centre falls in.
    platform::Region ToDevice(const platform::Region& region) const;
    // A device length at `from` made at this scale: the design length behind
    // it is exact to recover, as no factor is below 1.
    int FromOtherScale(int device, const Scale& from) const {
        return ToDevice(static_cast<int>(std::lround(device / from.factor_)));
    }

private:
    double factor_;
};

}  // namespace toolkit
