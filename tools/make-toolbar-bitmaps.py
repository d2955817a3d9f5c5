#!/usr/bin/env python3
"""Draws the toolbar's two picture strips: 33 pictures of 24 x 24 pixels,
8 bits per pixel, magenta (the top-left pixel) as the mask colour.

  make-toolbar-bitmaps.py OUT_DIR   writes toolbar.bmp (normal) and
                                    toolbar_hot.bmp (the same pictures lit)

Both strips share the pixels; the hot one has a brighter palette."""
import math
import struct
import sys

SIZE = 24
COUNT = 33

# logical colours: index -> (normal, hot)
PALETTE = [
    ((255, 0, 255), (255, 0, 255)),      # 0 mask
    ((40, 40, 40), (0, 0, 0)),           # 1 outline
    ((128, 128, 128), (96, 96, 96)),     # 2 grey
    ((230, 230, 230), (255, 255, 255)),  # 3 white
    ((70, 100, 160), (40, 110, 255)),    # 4 blue
    ((70, 140, 70), (40, 200, 40)),      # 5 green
    ((170, 60, 60), (240, 40, 40)),      # 6 red
    ((190, 170, 70), (255, 220, 30)),    # 7 yellow
    ((190, 120, 60), (255, 150, 30)),    # 8 orange
    ((80, 150, 160), (30, 210, 230)),    # 9 cyan
    ((130, 90, 150), (190, 80, 240)),    # 10 purple
    ((200, 200, 200), (225, 235, 255)),  # 11 light grey
]
MASK, INK, GREY, WHITE, BLUE, GREEN, RED, YELLOW, ORANGE, CYAN, PURPLE, LIGHT = range(12)


class Picture:
    def __init__(self):
        self.p = [[MASK] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, fill, edge=INK):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                self.dot(x, y, edge if (border and edge is not None) else fill)

    def line(self, x0, y0, x1, y1, c, width=1):
        steps = int(math.ceil(max(abs(x1 - x0), abs(y1 - y0), 1)))
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(width):
                for dy in range(width):
                    self.dot(int(round(x)) + dx - width // 2, int(round(y)) + dy - width // 2, c)

    def poly(self, points, fill, edge=INK):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(points, x + 0.5, y + 0.5):
                    self.dot(x, y, fill)
        if edge is not None:
            for a, b in zip(points, points[1:] + points[:1]):
                self.line(a[0], a[1], b[0], b[1], edge)

    def disc(self, cx, cy, r, fill, edge=INK):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r:
                    self.dot(x, y, edge if (edge is not None and d > r - 1.2) else fill)

    def ring(self, cx, cy, r, c, width=2, start=0, end=360):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                a = math.degrees(math.atan2(cy - (y + 0.5), x + 0.5 - cx)) % 360
                if r - width <= d <= r and start <= a <= end:
                    self.dot(x, y, c)


def inside(points, x, y):
    n = len(points)
    hit = False
    j = n - 1
    for i in range(n):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def page(p, fill=WHITE):
    p.poly([(5, 2), (15, 2), (19, 6), (19, 21), (5, 21)], fill)
    p.line(15, 2, 15, 6, INK)
    p.line(15, 6, 19, 6, INK)


def floppy(p):
    p.rect(3, 3, 20, 20, BLUE)
    p.rect(7, 3, 16, 9, LIGHT)
    p.rect(6, 13, 17, 20, WHITE)
    p.rect(13, 4, 14, 8, INK, None)


def plus(p, cx, cy, c, arm=6):
    p.rect(cx - arm, cy - 1, cx + arm, cy + 1, c)
    p.rect(cx - 1, cy - arm, cx + 1, cy + arm, c)
    p.rect(cx - arm + 1, cy, cx + arm - 1, cy, c, None)
    p.rect(cx, cy - arm + 1, cx, cy + arm - 1, c, None)


def funnel(p, c):
    p.poly([(3, 4), (20, 4), (13, 12), (13, 20), (10, 18), (10, 12)], c)


def rows(p, c):
    p.rect(3, 3, 20, 20, WHITE)
    for y in (7, 11, 15):
        p.rect(6, y, 17, y + 1, c, None)


def tag(p):
    p.poly([(9, 8), (20, 8), (20, 20), (9, 20), (5, 14)], YELLOW)
    p.disc(9.5, 14.5, 1.5, INK, None)


def draw(i):
    p = Picture()
    if i == 0:      # Add
        plus(p, 12, 12, GREEN, 8)
    elif i == 1:    # Previous
        p.rect(4, 5, 6, 18, BLUE)
        p.poly([(19, 4), (19, 19), (8, 11.5)], BLUE)
    elif i == 2:    # Filter View
        funnel(p, CYAN)
    elif i == 3:    # Find
        p.disc(10, 10, 7, LIGHT)
        p.line(15, 15, 20, 20, INK, 3)
    elif i == 4:    # Next
        p.poly([(4, 4), (4, 19), (15, 11.5)], BLUE)
        p.rect(17, 5, 19, 18, BLUE)
    elif i == 5:    # Help
        p.disc(12, 12, 10, BLUE)
        p.ring(12, 10, 5, WHITE, 2, 0, 200)
        p.ring(12, 10, 5, WHITE, 2, 300, 360)
        p.rect(11, 13, 13, 15, WHITE, None)
        p.rect(11, 17, 13, 18, WHITE, None)
    elif i == 6:    # Info
        p.disc(12, 12, 10, CYAN)
        p.rect(11, 6, 13, 7, WHITE, None)
        p.rect(11, 10, 13, 17, WHITE, None)
    elif i == 7:    # New
        page(p)
        p.disc(18, 5, 3, YELLOW)
    elif i == 8:    # Open
        p.poly([(2, 6), (8, 6), (10, 8), (19, 8), (19, 19), (2, 19)], YELLOW)
        p.poly([(5, 11), (22, 11), (19, 19), (2, 19)], ORANGE)
    elif i == 9:    # Pause
        p.rect(6, 4, 10, 19, BLUE)
        p.rect(13, 4, 17, 19, BLUE)
    elif i == 10:   # Play
        p.poly([(6, 3), (6, 20), (19, 11.5)], GREEN)
    elif i == 11:   # Refresh
        p.ring(12, 12, 9, GREEN, 3, 30, 330)
        p.poly([(17, 2), (22, 9), (14, 9)], GREEN)
    elif i == 12:   # Remove
        p.rect(3, 10, 20, 13, RED)
    elif i == 13:   # Save
        floppy(p)
    elif i == 14:   # Add All
        plus(p, 8, 8, GREEN, 5)
        plus(p, 15, 15, GREEN, 5)
    elif i == 15:   # Configure
        p.disc(12, 12, 9, GREY)
        for a in range(0, 360, 45):
            x = 12 + 9 * math.cos(math.radians(a))
            y = 12 + 9 * math.sin(math.radians(a))
            p.disc(x, y, 2.2, GREY)
        p.disc(12, 12, 3.5, WHITE)
    elif i == 16:   # Stop
        p.rect(5, 5, 18, 18, RED)
    elif i == 17:   # Remove All
        p.line(5, 5, 18, 18, RED, 3)
        p.line(18, 5, 5, 18, RED, 3)
    elif i == 18:   # Shuffle
        p.line(3, 6, 18, 17, PURPLE, 2)
        p.line(3, 17, 18, 6, PURPLE, 2)
        p.poly([(17, 2), (22, 6), (17, 10)], PURPLE)
        p.poly([(17, 13), (22, 17), (17, 21)], PURPLE)
    elif i == 19:   # Import Tags
        tag(p)
        p.line(2, 3, 10, 11, GREEN, 2)
        p.poly([(11, 6), (11, 12), (5, 12)], GREEN)
    elif i == 20:   # Resize Columns
        p.rect(2, 4, 21, 19, WHITE)
        p.rect(11, 4, 12, 19, GREY, None)
        p.line(4, 12, 9, 12, BLUE)
        p.line(14, 12, 19, 12, BLUE)
        p.poly([(4, 9), (4, 15), (2, 12)], BLUE, None)
        p.poly([(19, 9), (19, 15), (21, 12)], BLUE, None)
    elif i == 21:   # AWP
        pts = []
        for k in range(10):
            r = 10 if k % 2 == 0 else 4
            a = math.radians(90 + k * 36)
            pts.append((12 + r * math.cos(a), 12 - r * math.sin(a)))
        p.poly(pts, PURPLE)
    elif i == 22:   # WAV Dump
        p.rect(2, 15, 21, 21, GREY)
        for x in range(3, 21):
            y = 8 + 5 * math.sin((x - 3) / 17 * 2 * math.pi)
            p.dot(x, int(y), RED)
            p.dot(x, int(y) + 1, RED)
        p.poly([(9, 15), (15, 15), (12, 20)], WHITE, None)
    elif i == 23:   # Export Tags
        tag(p)
        p.line(13, 11, 21, 3, RED, 2)
        p.poly([(22, 2), (22, 8), (16, 2)], RED)
    elif i == 24:   # Edit Filter
        funnel(p, CYAN)
        p.line(13, 21, 21, 13, ORANGE, 3)
    elif i == 25:   # CPL
        for x, y in ((6, 8), (12, 15), (18, 6)):
            p.rect(x - 1, 3, x + 1, 20, GREY, None)
            p.rect(x - 3, y - 1, x + 3, y + 2, ORANGE)
    elif i == 26:   # Edit Playlist
        rows(p, GREY)
        p.poly([(8, 20), (9, 16), (20, 5), (22, 7), (11, 18)], ORANGE)
    elif i == 27:   # File List
        rows(p, BLUE)
        p.poly([(1, 13), (6, 13), (7, 15), (12, 15), (12, 22), (1, 22)], YELLOW)
    elif i == 28:   # Layout
        p.rect(2, 3, 21, 20, WHITE)
        p.rect(2, 3, 10, 20, LIGHT)
        p.rect(13, 3, 21, 11, BLUE)
    elif i == 29:   # Vis Mode
        p.rect(2, 3, 21, 20, INK)
        for x in range(3, 21):
            y = 11 + 6 * math.sin((x - 3) / 17 * 4 * math.pi)
            p.dot(x, int(y), GREEN)
            p.dot(x, int(y) + 1, GREEN)
    elif i == 30:   # Play List
        rows(p, GREEN)
        p.disc(16, 18, 3, INK, None)
        p.rect(18, 9, 19, 18, INK, None)
    elif i == 31:   # Save As
        floppy(p)
        p.line(13, 21, 22, 12, ORANGE, 3)
    elif i == 32:   # Visualizer
        for n, h in enumerate((8, 14, 10, 17, 6)):
            x = 3 + n * 4
            p.rect(x, 21 - h, x + 2, 21, GREEN if h < 12 else YELLOW)
    return p


def write_bmp(path, pictures, hot):
    width = SIZE * len(pictures)
    pixels = bytearray()
    for y in range(SIZE - 1, -1, -1):
        for pic in pictures:
            pixels.extend(pic.p[y])
    palette = bytearray()
    for k in range(256):
        r, g, b = PALETTE[k][1 if hot else 0] if k < len(PALETTE) else (0, 0, 0)
        palette.extend((b, g, r, 0))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, SIZE, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    pictures = [draw(i) for i in range(COUNT)]
    write_bmp(out + '/toolbar.bmp', pictures, False)
    write_bmp(out + '/toolbar_hot.bmp', pictures, True)


if __name__ == '__main__':
    main()
