#!/usr/bin/python3
# Prints the pixel at X Y of an X window dump (xwd -id W) as RRGGBB.
import struct
import sys

def main():
    path, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32 or not (0 <= x < width and 0 <= y < height):
        sys.exit('unsupported dump or point outside it')
    offset = header_size + colors * 12 + y * bytes_per_line + x * 4
    value = struct.unpack('<I' if byte_order == 0 else '>I', data[offset:offset + 4])[0]
    print('%06X' % (value & 0xFFFFFF))

main()
