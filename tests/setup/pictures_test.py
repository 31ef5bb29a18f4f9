#!/usr/bin/env python3
"""Checks the button pictures the build drew.

Usage: pictures_test.py RESDIR --percents PERCENT... --button NAME WIDTH HEIGHT...

Each NAME-PERCENT.zdib must be in the format ui/picture_format.h states, so
that the setup program reads it, and each button's picture as large as the
window lays the button out at that scale: its size at 96 DPI scaled as
MulDiv rounds. A picture a pixel short sits off the button's centre and
frame.
"""

import argparse
import struct
import sys
import zlib


def picture_size(path):
    """(width, height) of a picture, or raises ValueError naming the fault."""
    data = open(path, 'rb').read()
    (size,) = struct.unpack_from('<I', data)
    dib = zlib.decompress(data[4:])
    if len(dib) != size:
        raise ValueError('size field %d, DIB of %d bytes' % (size, len(dib)))
    header_size, width, height, planes, bits, compression = struct.unpack_from('<IiiHHI', dib)
    if (header_size, planes, bits, compression) != (40, 1, 24, 0) or width <= 0 or height <= 0:
        raise ValueError('not a bottom-up 24-bit BI_RGB BITMAPINFOHEADER')
    if len(dib) < 40 + ((width * 3 + 3) & ~3) * height:
        raise ValueError('rows cut short')
    return width, height


def mul_div(value, percent):
    dpi = percent * 96 // 100
    return (value * dpi + 48) // 96


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('resdir')
    parser.add_argument('--percents', type=int, nargs='+', required=True)
    parser.add_argument('--button', nargs=3, action='append', default=[])
    args = parser.parse_args()
    faults = []
    for name, width, height in args.button:
        for percent in args.percents:
            path = '%s/%s-%d.zdib' % (args.resdir, name, percent)
            want = (mul_div(int(width), percent), mul_div(int(height), percent))
            try:
                got = picture_size(path)
            except (OSError, ValueError, struct.error, zlib.error) as e:
                faults.append('%s: %s' % (path, e))
                continue
            if got != want:
                faults.append('%s: %d x %d, the button is %d x %d' % ((path,) + got + want))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
