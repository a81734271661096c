/* The floor of Vespra's job, which bench_startup measures it against: a
 * 250x125 window with rounded corners (XShape) whose 161x51 clock box is
 * redrawn into one image and sent with XPutImage once a second, waiting in
 * ppoll() in between. No fonts, no pictures, no toolkit, no C++ runtime: what
 * is left is the X connection, one image and the arithmetic of a countdown.
 * It assumes a 24-bit TrueColor screen, as the benchmarks' Xvfb has. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum {
    kWidth = 250, kHeight = 125, kRadius = 20,
    kBoxX = 45, kBoxY = 55, kBoxWidth = 161, kBoxHeight = 51,
    kDigitWidth = 18, kDigitHeight = 41, kStroke = 4, kGap = 3, kColonWidth = 8,
};
static const uint32_t kBackground = 0x000080, kInk = 0x00FFFF;

/* Seven segments, bit 0 the top, then clockwise, bit 6 the middle. */
static const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

typedef struct {
    Display* display;
    Window window;
    GC gc;
    XImage* image;
    uint32_t* pixels;
} Clock;

static void FillBox(uint32_t* pixels, int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) pixels[row * kBoxWidth + column] = kInk;
}

static void DrawDigit(uint32_t* pixels, int x, int y, int digit) {
    const int half = kDigitHeight / 2, bits = kSegments[digit];
    const struct { int x, y, width, height; } segments[7] = {
        {0, 0, kDigitWidth, kStroke},
        {kDigitWidth - kStroke, 0, kStroke, half + 1},
        {kDigitWidth - kStroke, half, kStroke, kDigitHeight - half},
        {0, kDigitHeight - kStroke, kDigitWidth, kStroke},
        {0, half, kStroke, kDigitHeight - half},
        {0, 0, kStroke, half + 1},
        {0, half - kStroke / 2, kDigitWidth, kStroke},
    };
    for (int i = 0; i < 7; ++i)
        if (bits & (1 << i))
            FillBox(pixels, x + segments[i].x, y + segments[i].y, segments[i].width, segments[i].height);
}

/* HH:MM:SS of `seconds`, the whole box redrawn as a tick of Vespra redraws it. */
static void DrawClock(Clock* clock, long seconds) {
    for (int i = 0; i < kBoxWidth * kBoxHeight; ++i) clock->pixels[i] = kBackground;
    const int fields[3] = {(int)(seconds / 3600 % 100), (int)(seconds / 60 % 60), (int)(seconds % 60)};
    const int y = (kBoxHeight - kDigitHeight) / 2;
    int x = 6;
    for (int f = 0; f < 3; ++f) {
        DrawDigit(clock->pixels, x, y, fields[f] / 10);
        DrawDigit(clock->pixels, x + kDigitWidth + kGap, y, fields[f] % 10);
        x += 2 * kDigitWidth + kGap;
        if (f < 2) {
            FillBox(clock->pixels, x + 2, y + 10, kStroke, kStroke);
            FillBox(clock->pixels, x + 2, y + kDigitHeight - 14, kStroke, kStroke);
            x += kColonWidth;
        }
    }
}

static void PutClock(Clock* clock) {
    XPutImage(clock->display, clock->window, clock->gc, clock->image, 0, 0, kBoxX, kBoxY, kBoxWidth, kBoxHeight);
    XFlush(clock->display);
}

/* One rectangle per row, the corners cut to quarter circles in whole pixels. */
static void ShapeRounded(Display* display, Window window) {
    XRectangle rows[kHeight];
    for (int y = 0; y < kHeight; ++y) {
        const int fromEdge = y < kRadius ? y : y >= kHeight - kRadius ? kHeight - 1 - y : kRadius;
        const int dy = 2 * (kRadius - fromEdge) - 1; /* twice the distance of the row's middle from the centre */
        int inset = 0;
        if (fromEdge < kRadius)
            while (inset < kRadius && (2 * (kRadius - inset) - 1) * (2 * (kRadius - inset) - 1) + dy * dy >
                                          4 * kRadius * kRadius)
                ++inset;
        rows[y] = (XRectangle){(short)inset, (short)y, (unsigned short)(kWidth - 2 * inset), 1};
    }
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rows, kHeight, ShapeSet, YXBanded);
}

static long long Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(void) {
    Clock clock = {0};
    clock.display = XOpenDisplay(NULL);
    if (clock.display == NULL) {
        fputs("floor_clock: cannot open the display\n", stderr);
        return 1;
    }
    Display* display = clock.display;
    const int screen = DefaultScreen(display);
    clock.window = XCreateSimpleWindow(display, RootWindow(display, screen), 219, 124, kWidth, kHeight, 0, 0,
                                       kBackground);
    XStoreName(display, clock.window, "floor");
    const unsigned long pid = (unsigned long)getpid();
    XChangeProperty(display, clock.window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (const unsigned char*)&pid, 1);
    ShapeRounded(display, clock.window);
    XSelectInput(display, clock.window, ExposureMask);
    clock.gc = XCreateGC(display, clock.window, 0, NULL);
    clock.pixels = malloc(sizeof(uint32_t) * kBoxWidth * kBoxHeight);
    clock.image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0, (char*)clock.pixels,
                               kBoxWidth, kBoxHeight, 32, 0);
    long seconds = 2 * 3600;
    DrawClock(&clock, seconds);
    XMapWindow(display, clock.window);
    XFlush(display);

    const long long second = 1000000000LL;
    long long next = Now() + second;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose && event.xexpose.count == 0) PutClock(&clock);
        }
        const long long left = next - Now();
        if (left > 0) {
            const struct timespec wait = {(time_t)(left / second), (long)(left % second)};
            if (ppoll(&connection, 1, &wait, NULL) > 0) continue;
        }
        if (Now() < next) continue;
        seconds = seconds > 0 ? seconds - 1 : 0;
        DrawClock(&clock, seconds);
        PutClock(&clock);
        next += second;
    }
}
