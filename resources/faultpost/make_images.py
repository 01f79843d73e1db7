#!/usr/bin/env python3
"""Draws the crash report dialog's pictures into imgx/ (run from this folder; the PNG files are committed)."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pngwrite import png, rounded  # noqa: E402


def background(x, y):
    # A white card with a soft grey shadow band inside the 30-pixel frame margins.
    w = h = 90
    inner = rounded(x - 8, y - 8, w - 16, h - 16, 6)
    shadow = rounded(x - 4, y - 4, w - 8, h - 8, 10)
    if inner > 0:
        return (255, 255, 255, int(255 * inner + 40 * (1 - inner)))
    return (0, 0, 0, int(40 * shadow))


def states(w, h, colours, r=3, cross=False):
    def pixel(x, y):
        state = x // w
        lx = x % w
        red, green, blue = colours[state]
        a = rounded(lx, y, w, h, r)
        if cross:
            d1 = abs((lx - y))
            d2 = abs((lx + y) - (w - 1))
            if min(d1, d2) < 1.2 and 3 <= lx <= w - 4 and 3 <= y <= h - 4:
                return (red, green, blue, 255)
            return (0, 0, 0, 0)
        return (red, green, blue, int(255 * a))
    return pixel


png("imgx/MAIN.BKGND.png", 90, 90, background)
png("imgx/HEADER.CLOSE.png", 64, 16,
    states(16, 16, [(0x99, 0x99, 0x99), (0xE8, 0x4C, 0x3D), (0xC0, 0x39, 0x2B), (0xCC, 0xCC, 0xCC)], cross=True))
png("imgx/BTN.CANCEL.png", 320, 25,
    states(80, 25, [(0xF2, 0xF2, 0xF2), (0xE8, 0xE8, 0xE8), (0xDD, 0xDD, 0xDD), (0xF8, 0xF8, 0xF8)]))
png("imgx/BTN.CONFIRM.png", 212, 25,
    states(53, 25, [(0x34, 0x84, 0xF0), (0x4A, 0x94, 0xF5), (0x27, 0x6C, 0xD0), (0xA8, 0xC8, 0xF5)]))
png("imgx/CMN_VSCROLL.png", 24, 24,
    states(8, 24, [(0xD8, 0xD8, 0xD8), (0xC0, 0xC0, 0xC0), (0xA8, 0xA8, 0xA8)], r=4))
png("imgx/app_logo_icon_32.png", 32, 32,
    lambda x, y: (0x34, 0x84, 0xF0, int(255 * rounded(x, y, 32, 32, 7))))
png("imgx/app_logo_icon_16.png", 16, 16,
    lambda x, y: (0x34, 0x84, 0xF0, int(255 * rounded(x, y, 16, 16, 4))))
