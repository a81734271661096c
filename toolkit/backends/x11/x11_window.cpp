#include "toolkit/backends/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <stdexcept>

#include "toolkit/backends/x11/shaped_pixels.h"

namespace toolkit::x11 {
namespace {

// The Motif hints a window manager reads for "no title bar, no frame".
constexpr long kMotifHintsDecorations = 1L << 1;

short ClampShort(int v) { return static_cast<short>(std::clamp(v, SHRT_MIN, SHRT_MAX)); }
unsigned short ClampUShort(int v) { return static_cast<unsigned short>(std::clamp(v, 0, USHRT_MAX)); }

// YXBanded lets the server skip sorting, but it must be true or the request fails.
bool IsYXBanded(const std::vector<xcb_rectangle_t>& rects) {
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const xcb_rectangle_t& a = rects[i - 1];
        const xcb_rectangle_t& b = rects[i];
        if (b.y == a.y) {
            if (b.height != a.height || b.x < a.x + a.width) return false;
        } else if (b.y < a.y + a.height) {
            return false;
        }
    }
    return true;
}

// Xlib copies a part narrower than an image through a scratch buffer that it
// keeps as large as the largest request; bands of this size keep it small.
int BandRows(int width) {
    constexpr int kBandBytes = 16 * 1024;
    return std::max(1, kBandBytes / (width * 4));
}

// An image header over 32-bit 0x00RRGGBB (or, at depth 32, 0xAARRGGBB) pixels.
XImage PixelImage(Pixel* pixels, int width, int height, int depth) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels);
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    if (XInitImage(&image) == 0) throw std::runtime_error("Xlib refused the framebuffer's image format");
    return image;
}

}  // namespace

XWindow::XWindow(const Connection& connection, WindowId id, const WindowSpec& spec, ::Window owner)
    : connection_(connection),
      display_(connection.X()),
      id_(id),
      kind_(spec.Kind),
      // Only the main window is shaped.
      argb_(spec.Kind == WindowKind::Main && connection.Argb() != nullptr),
      clientWidth_(std::max(1, spec.Bounds.Width())),
      clientHeight_(std::max(1, spec.Bounds.Height())),
      width_(clientWidth_),
      height_(clientHeight_),
      serverWidth_(clientWidth_),
      serverHeight_(clientHeight_) {
    connection.RequireVersions();
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask;
    // No background: the framebuffer covers every pixel, so the server need not clear first.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = argb_ ? connection.ArgbColormap() : connection.RgbColormap();
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    if (spec.Kind == WindowKind::Tooltip) {
        attributes.override_redirect = True;
        attributes.save_under = True;
        mask |= CWOverrideRedirect | CWSaveUnder;
    } else {
        attributes.event_mask |= KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 EnterWindowMask | LeaveWindowMask | FocusChangeMask;
    }
    xid_ = XCreateWindow(display_, connection.Root(), spec.Bounds.Left, spec.Bounds.Top, static_cast<unsigned>(width_),
                         static_cast<unsigned>(height_), 0, argb_ ? 32 : connection.RgbDepth(), InputOutput,
                         argb_ ? connection.Argb() : connection.Rgb(), mask, &attributes);
    XGCValues values{};
    values.graphics_exposures = False;
    values.foreground = 0;  // transparent black, for what lies beyond the shape's box
    gc_ = XCreateGC(display_, xid_, GCGraphicsExposures | GCForeground, &values);
    SetProperties(spec, owner);
}

XWindow::~XWindow() {
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, xid_);
}

void XWindow::SetProperties(const WindowSpec& spec, ::Window owner) {
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = spec.Kind == WindowKind::Tooltip ? False : True;
    hints.initial_state = NormalState;
    XClassHint classHint{const_cast<char*>("vespra"), const_cast<char*>("Vespra")};
    // Also sets WM_CLIENT_MACHINE, which gives _NET_WM_PID its meaning.
    XSetWMProperties(display_, xid_, nullptr, nullptr, nullptr, 0, nullptr, &hints, &classHint);
    SetTitle(spec.Title);

    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, xid_, connection_[aNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    const Point place{spec.Bounds.Left, spec.Bounds.Top};
    switch (spec.Kind) {
    case WindowKind::Main: {
        SetNormalHints(place);
        // Xlib wants format-32 data as longs.
        const std::array<long, 5> motif = {kMotifHintsDecorations, 0, 0, 0, 0};
        XChangeProperty(display_, xid_, connection_[aMotifWmHints], connection_[aMotifWmHints], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif.data()), static_cast<int>(motif.size()));
        SetAtoms(connection_[aNetWmWindowType], {connection_[aNetWmWindowTypeNormal]});
        break;
    }
    case WindowKind::Dialog: {
        SetNormalHints(place);
        SetAtoms(connection_[aNetWmWindowType], {connection_[aNetWmWindowTypeDialog]});
        if (owner != None) {
            XSetTransientForHint(display_, xid_, owner);
            SetAtoms(connection_[aNetWmState], {connection_[aNetWmStateModal]});
        }
        break;
    }
    case WindowKind::Tooltip:
        SetAtoms(connection_[aNetWmWindowType], {connection_[aNetWmWindowTypeTooltip]});
        return;
    }
    std::array<Atom, 2> protocols = {connection_[aWmDeleteWindow], connection_[aNetWmPing]};
    XSetWMProtocols(display_, xid_, protocols.data(), static_cast<int>(protocols.size()));
}

void XWindow::SetTitle(const std::string& title) {
    const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto* data = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    // Old window managers read WM_NAME only; UTF8_STRING there is what they cope with best.
    XChangeProperty(display_, xid_, XA_WM_NAME, ascii ? XA_STRING : connection_[aUtf8String], 8, PropModeReplace, data,
                    length);
    XChangeProperty(display_, xid_, connection_[aNetWmName], connection_[aUtf8String], 8, PropModeReplace, data, length);
}

// A window manager keeps a program-placed window where it was put, and the size is fixed.
void XWindow::SetNormalHints(Point place) {
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = place.X;
    hints.y = place.Y;
    hints.width = hints.min_width = hints.max_width = width_;
    hints.height = hints.min_height = hints.max_height = height_;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(display_, xid_, &hints);
}

void XWindow::SetAtoms(Atom property, const std::vector<Atom>& values) {
    XChangeProperty(display_, xid_, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void XWindow::Announce(Point place) {
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = connection_.Root();
    event.xconfigure.window = xid_;
    event.xconfigure.x = place.X;
    event.xconfigure.y = place.Y;
    event.xconfigure.width = width_;
    event.xconfigure.height = height_;
    event.xconfigure.above = None;
    XSendEvent(display_, connection_.Root(), False, SubstructureNotifyMask, &event);
}

void XWindow::Configured(int width, int height) {
    const bool grown = width > serverWidth_ || height > serverHeight_;
    serverWidth_ = width;
    serverHeight_ = height;
    if (grown) ClearBeyondShape();
}

// Drawing is clipped to the X shape, so the shape comes off for the moment
// of the clearing. A window without an alpha channel shows only its X shape,
// which lies within the box, on every server the program runs on (it needs
// SHAPE).
void XWindow::ClearBeyondShape() {
    if (!argb_ || (serverWidth_ <= width_ && serverHeight_ <= height_)) return;
    xcb_connection_t* xcb = connection_.Xcb();
    xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xid_, 0, 0, XCB_NONE);
    const Rect beyond[] = {{width_, 0, serverWidth_, serverHeight_}, {0, height_, std::min(width_, serverWidth_), serverHeight_}};
    for (const Rect& r : beyond)
        if (!r.Empty())
            XFillRectangle(display_, xid_, gc_, r.Left, r.Top, static_cast<unsigned>(r.Width()),
                           static_cast<unsigned>(r.Height()));
    if (shape_) SetShapeKind(XCB_SHAPE_SK_BOUNDING);
}

void XWindow::SetIcon(const Bitmap& icon) {
    if (icon.Empty()) {
        XDeleteProperty(display_, xid_, connection_[aNetWmIcon]);
        return;
    }
    // Width, height, then ARGB rows; Xlib wants each 32-bit item in a long.
    std::vector<unsigned long> data;
    data.reserve(2 + icon.Pixels().size());
    data.push_back(static_cast<unsigned long>(icon.Width()));
    data.push_back(static_cast<unsigned long>(icon.Height()));
    for (const Pixel p : icon.Pixels()) data.push_back(0xFF000000UL | (p & 0x00FFFFFFUL));
    XChangeProperty(display_, xid_, connection_[aNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The X window ends at the shape's right and bottom edges: compositors that
// ignore X shapes then show nothing beyond what the shape can show.
void XWindow::SetShape(const platform::Region* shape, Point place) {
    if (shape == nullptr) shape_.reset();
    else shape_ = *shape;
    const Rect bounds = shape != nullptr ? shape->Bounds() : Rect{};
    Resize(shape != nullptr ? std::clamp(bounds.Right, 1, clientWidth_) : clientWidth_,
           shape != nullptr ? std::clamp(bounds.Bottom, 1, clientHeight_) : clientHeight_, place);
    if (shape == nullptr) {
        xcb_connection_t* xcb = connection_.Xcb();
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xid_, 0, 0, XCB_NONE);
        xcb_shape_mask(xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, xid_, 0, 0, XCB_NONE);
        return;
    }
    rects_.clear();
    for (const Rect& r : shape->ToRects())
        if (!r.Empty())
            rects_.push_back({ClampShort(r.Left), ClampShort(r.Top), ClampUShort(r.Width()), ClampUShort(r.Height())});
    ordering_ = IsYXBanded(rects_) ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    SetShapeKind(XCB_SHAPE_SK_BOUNDING);
    SetShapeKind(XCB_SHAPE_SK_INPUT);
    // A manager that keeps the window larger than asked would leave the old
    // picture beyond the new box on screen.
    ClearBeyondShape();
}

void XWindow::SetShapeKind(std::uint8_t kind) {
    xcb_shape_rectangles(connection_.Xcb(), XCB_SHAPE_SO_SET, kind, ordering_, xid_, 0, 0,
                         static_cast<std::uint32_t>(rects_.size()), rects_.data());
}

void XWindow::Resize(int width, int height, Point place) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (kind_ != WindowKind::Tooltip) SetNormalHints(place);
    XResizeWindow(display_, xid_, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void XWindow::Present(const Bitmap& pixels, Point at, std::vector<Pixel>& band) {
    if (!MapAsked) return;
    const Rect area = Rect::FromSize(at.X, at.Y, pixels.Width(), pixels.Height()).Intersect({0, 0, width_, height_});
    if (area.Empty()) return;
    const int bandRows = BandRows(area.Width());
    if (argb_) {
        PresentShaped(pixels, at, area, bandRows, band);
        return;
    }
    // An image header over the toolkit's pixels; XPutImage sends only `area` of it.
    XImage image = PixelImage(const_cast<Pixel*>(pixels.Pixels().data()), pixels.Width(), pixels.Height(),
                              connection_.RgbDepth());
    for (int top = area.Top; top < area.Bottom; top += bandRows)
        XPutImage(display_, xid_, gc_, &image, area.Left - at.X, top - at.Y, area.Left, top,
                  static_cast<unsigned>(area.Width()), static_cast<unsigned>(std::min(bandRows, area.Bottom - top)));
}

// The pixels go through a band of their own, alpha set from the shape.
void XWindow::PresentShaped(const Bitmap& pixels, Point at, Rect area, int bandRows, std::vector<Pixel>& band) {
    band.resize(static_cast<std::size_t>(bandRows) * static_cast<std::size_t>(area.Width()));
    XImage image = PixelImage(band.data(), area.Width(), bandRows, 32);
    const platform::Region* shape = shape_ ? &*shape_ : nullptr;
    for (int top = area.Top; top < area.Bottom; top += bandRows) {
        const int rows = std::min(bandRows, area.Bottom - top);
        CopyShaped(pixels, at, shape, {area.Left, top, area.Right, top + rows}, band.data());
        XPutImage(display_, xid_, gc_, &image, 0, 0, area.Left, top, static_cast<unsigned>(area.Width()),
                  static_cast<unsigned>(rows));
    }
}

}  // namespace toolkit::x11
