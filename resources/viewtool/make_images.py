#!/usr/bin/env python3
"""Draws Lumora's row images (bitmap 129) and its program icon.

Writes row_images.bmp (96 x 16, 24 bits, six 16 x 16 images on cyan, the
transparent colour of the image list) and lumora.ico (32 x 32 and 16 x 16,
32 bits with alpha). Plain Python, no imaging library needed:
    python3 resources/viewtool/make_images.py
"""
import os
import struct

CYAN = (0, 255, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)
BLUE = (0, 64, 160)
GREEN = (0, 160, 0)
DARKGREEN = (0, 96, 0)
ORANGE = (230, 140, 0)
RED = (200, 0, 0)
YELLOW = (255, 220, 0)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c, dashed=False):
        for x in range(x0, x1 + 1):
            if not dashed or (x - x0) % 2 == 0:
                self.set(x, y0, c)
                self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            if not dashed or (y - y0) % 2 == 0:
                self.set(x0, y, c)
                self.set(x1, y, c)

    def disc(self, cx, cy, r, fill, edge):
        for y in range(self.h):
            for x in range(self.w):
                d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if d <= r * r:
                    self.set(x, y, edge if d > (r - 1.2) ** 2 else fill)


def window_image(c, ox, visible):
    if visible:
        c.rect(ox + 1, 2, ox + 14, 13, WHITE)
        c.rect(ox + 1, 2, ox + 14, 4, BLUE)
        c.frame(ox + 1, 2, ox + 14, 13, BLACK)
        c.set(ox + 12, 3, WHITE)
    else:
        c.rect(ox + 2, 3, ox + 13, 5, LIGHT)
        c.frame(ox + 1, 2, ox + 14, 13, GREY, dashed=True)


def object_image(c, ox, running):
    # A small cube: front face, top and side in three shades.
    front, top, side = ((GREEN, (80, 200, 80), DARKGREEN) if running
                        else (GREY, LIGHT, (96, 96, 96)))
    c.rect(ox + 2, 6, ox + 10, 14, front)
    for i in range(4):
        for x in range(ox + 3 + i, ox + 12 + i):
            c.set(x, 5 - i, top)
        for y in range(6 - i, 15 - i):
            c.set(ox + 11 + i, y, side)
    c.frame(ox + 2, 6, ox + 10, 14, BLACK)


def proxy_image(c, ox):
    # A server box with a stop mark: the background program that can be ended.
    c.rect(ox + 2, 1, ox + 11, 14, LIGHT)
    c.frame(ox + 2, 1, ox + 11, 14, BLACK)
    for y in (4, 7, 10):
        c.rect(ox + 4, y, ox + 9, y, GREY)
    c.disc(ox + 11.5, 11.5, 4.2, RED, BLACK)
    c.rect(ox + 10, 11, ox + 13, 12, WHITE)


def write_bmp24(path, c):
    row = (c.w * 3 + 3) & ~3
    data = bytearray()
    for y in range(c.h - 1, -1, -1):
        line = bytearray()
        for x in range(c.w):
            r, g, b = c.px[y][x]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def icon_canvas(size):
    s = size / 32.0
    c = Canvas(size, size, None)

    def R(v):
        return int(round(v * s))
    # A window brought back: window with title bar and a yellow arrow pointing into it.
    c.rect(R(2), R(4), R(29), R(27), WHITE)
    c.rect(R(2), R(4), R(29), R(9), BLUE)
    c.frame(R(2), R(4), R(29), R(27), BLACK)
    if size >= 32:
        c.frame(R(3), R(5), R(28), R(26), GREY)
    for i in range(R(10)):
        for w in range(-R(2), R(2) + 1):
            c.set(R(8) + i + w, R(25) - i, YELLOW)
    for i in range(R(6)):
        c.set(R(18) - i, R(14), ORANGE)
        c.set(R(18), R(14) + i, ORANGE)
    return c


def ico_entry(c):
    xor = bytearray()
    mask_row = ((c.w + 31) // 32) * 4
    mask = bytearray()
    for y in range(c.h - 1, -1, -1):
        bits = 0
        mrow = bytearray(mask_row)
        for x in range(c.w):
            p = c.px[y][x]
            if p is None:
                xor += bytes((0, 0, 0, 0))
                mrow[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = p
                xor += bytes((b, g, r, 255))
        mask += mrow
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def write_ico(path, canvases):
    entries = [ico_entry(c) for c in canvases]
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for c, e in zip(canvases, entries):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(e), offset)
        offset += len(e)
    for e in entries:
        out += e
    with open(path, "wb") as f:
        f.write(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    strip = Canvas(96, 16, CYAN)
    window_image(strip, 0, visible=False)
    window_image(strip, 16, visible=True)
    object_image(strip, 32, running=False)
    object_image(strip, 48, running=True)
    proxy_image(strip, 64)
    # Image 5 stays empty: room for one more row kind.
    write_bmp24(os.path.join(here, "row_images.bmp"), strip)
    write_ico(os.path.join(here, "lumora.ico"), [icon_canvas(32), icon_canvas(16)])


if __name__ == "__main__":
    main()
