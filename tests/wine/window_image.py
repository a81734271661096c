#!/usr/bin/python3
# Reads an X window dump (xwd -id W) for the Windows journeys.
#
#   window_image.py pixel DUMP X Y
#       prints the pixel at X Y as RRGGBB
#   window_image.py matches DUMP PNG LEFT TOP RIGHT BOTTOM [SKIP_LEFT SKIP_TOP SKIP_RIGHT SKIP_BOTTOM]
#       exits 0 when the dump shows exactly the picture's pixels in the
#       rectangle (window coordinates, both images from the window's top-left),
#       leaving out the optional inner rectangle; otherwise prints where not
#   window_image.py clock DUMP PNG LEFT TOP RIGHT BOTTOM
#       exits 0 when the aqua digits' ink in the rectangle spans the very rows
#       the picture's does, and columns no more than 2 pixels off (the clock
#       counts on between the two, and digits differ in their side bearings)
import struct
import sys
import zlib


def read_dump(path):
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        sys.exit('unsupported dump')
    start = header_size + colors * 12
    order = '<I' if byte_order == 0 else '>I'

    def pixel(x, y):
        if not (0 <= x < width and 0 <= y < height):
            sys.exit('point %d,%d outside the dump' % (x, y))
        offset = start + y * bytes_per_line + x * 4
        return struct.unpack(order, data[offset:offset + 4])[0] & 0xFFFFFF
    return pixel


# The PNGs the tests write: 8-bit RGB or RGBA, not interlaced, no filters.
def read_png(path):
    data = open(path, 'rb').read()
    position, chunks = 8, {}
    while position < len(data):
        length, kind = struct.unpack('>I4s', data[position:position + 8])
        chunks.setdefault(kind, b'')
        chunks[kind] += data[position + 8:position + 8 + length]
        position += 12 + length
    width, height, depth, color_type = struct.unpack('>IIBB', chunks[b'IHDR'][:10])
    channels = {2: 3, 6: 4}.get(color_type)
    if depth != 8 or channels is None:
        sys.exit('unsupported PNG ' + path)
    raw = zlib.decompress(chunks[b'IDAT'])
    stride = 1 + width * channels
    if any(raw[y * stride] != 0 for y in range(height)):
        sys.exit('filtered PNG ' + path)

    def pixel(x, y):
        if not (0 <= x < width and 0 <= y < height):
            sys.exit('point %d,%d outside the picture' % (x, y))
        offset = y * stride + 1 + x * channels
        r, g, b = raw[offset:offset + 3]
        return r << 16 | g << 8 | b
    return pixel


# The box of the digits' ink: aqua over the blue field, anti-aliased.
def ink(pixel, left, top, right, bottom):
    inked = [(x, y) for y in range(top, bottom) for x in range(left, right)
             if (pixel(x, y) >> 8 & 0xFF) > 0x80 and (pixel(x, y) >> 16) < 0x60]
    if not inked:
        return None
    xs, ys = [x for x, _ in inked], [y for _, y in inked]
    return min(xs), min(ys), max(xs), max(ys)


def main():
    command, path = sys.argv[1], sys.argv[2]
    shown = read_dump(path)
    if command == 'pixel':
        print('%06X' % shown(int(sys.argv[3]), int(sys.argv[4])))
        return
    expected = read_png(sys.argv[3])
    left, top, right, bottom = (int(v) for v in sys.argv[4:8])
    if command == 'clock':
        got, want = ink(shown, left, top, right, bottom), ink(expected, left, top, right, bottom)
        if got is None or want is None or got[1] != want[1] or got[3] != want[3] or \
                abs(got[0] - want[0]) > 2 or abs(got[2] - want[2]) > 2:
            sys.exit('the clock inks %s, the rendering %s (left, top, right, bottom)' % (got, want))
        return
    skip = [int(v) for v in sys.argv[8:12]] or [0, 0, 0, 0]
    different = [(x, y) for y in range(top, bottom) for x in range(left, right)
                 if not (skip[0] <= x < skip[2] and skip[1] <= y < skip[3]) and shown(x, y) != expected(x, y)]
    if different:
        x, y = different[0]
        sys.exit('%d pixels differ, the first at %d,%d: %06X shown, %06X expected'
                 % (len(different), x, y, shown(x, y), expected(x, y)))


main()
