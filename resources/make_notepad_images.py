#!/usr/bin/env python3
"""Draws the group notepad's pictures of resources/imgx (run from this folder; the PNG files are committed): the
row's edit overlay, the add button and the editor's picture and bold buttons (four states each: normal, hover,
pushed, disabled)."""
import math

from pngwrite import png, rounded


def states(w, h, grounds, inks, mark, r=4):
    """An image list of four states side by side: each a rounded ground with `mark` (x, y) -> bool in its ink."""
    def px(x, y):
        i, lx = x // w, x % w
        a = rounded(lx, y, w, h, r)
        ink, ground = inks[i], grounds[i]
        if mark(lx, y) and a > 0:
            return (ink[0], ink[1], ink[2], int(ink[3] * a))
        return (ground[0], ground[1], ground[2], int(ground[3] * a))
    return px


# The row overlay: clear until hovered (a light blue tint), a pencil at the right while hovered or pushed.
TINT = [(0, 0, 0, 0), (52, 132, 240, 24), (52, 132, 240, 48), (0, 0, 0, 0)]
PENCIL = [(0, 0, 0, 0), (52, 132, 240, 255), (40, 110, 210, 255), (0, 0, 0, 0)]
png("imgx/notepad_edit.png", 4 * 40, 40, states(40, 40, TINT, PENCIL, lambda x, y: (
    26 <= x <= 35 and 5 <= y <= 14 and abs((x - 26) - (14 - y)) <= 1.2), 0))
# The add button: a blue disc with a white plus.
BLUE = [(52, 132, 240, 255), (80, 152, 246, 255), (36, 110, 214, 255), (170, 196, 230, 255)]
WHITE = [(255, 255, 255, 255)] * 4
png("imgx/notepad_add.png", 4 * 40, 40, states(40, 40, BLUE, WHITE, lambda x, y: (
    (18 <= x <= 21 and 10 <= y <= 29) or (18 <= y <= 21 and 10 <= x <= 29)), 20))
# Editor buttons on the light window: a picture sign, a plain "B" and a highlighted "B" (bold on).
CLEAR = [(0, 0, 0, 0), (0, 0, 0, 20), (0, 0, 0, 40), (0, 0, 0, 0)]
GREY = [(90, 90, 90, 255), (60, 60, 60, 255), (40, 40, 40, 255), (190, 190, 190, 255)]
ON = [(52, 132, 240, 60), (52, 132, 240, 80), (52, 132, 240, 110), (0, 0, 0, 0)]


def picture(x, y):
    frame = (x in (4, 19) and 5 <= y <= 18) or (y in (5, 18) and 4 <= x <= 19)
    hill = 7 <= y <= 17 and 5 <= x <= 18 and y >= 17 - min(x - 5, 18 - x)
    sun = math.hypot(x - 15, y - 9) <= 1.6
    return frame or hill or sun


def bold_b(x, y):
    stem = 7 <= x <= 9 and 5 <= y <= 18
    bowls = (y in (5, 6, 11, 12, 17, 18) and 7 <= x <= 14) or (x in (14, 15, 16) and (7 <= y <= 10 or 13 <= y <= 16))
    return stem or bowls


png("imgx/notepad_image.png", 4 * 24, 24, states(24, 24, CLEAR, GREY, picture))
png("imgx/notepad_bold_on.png", 4 * 24, 24, states(24, 24, CLEAR, GREY, bold_b))
png("imgx/notepad_bold_off.png", 4 * 24, 24, states(24, 24, ON, GREY, bold_b))


def missing_picture(x, y):
    """A note's picture that could not be had: a light grey card with a grey frame and a crossed picture sign."""
    w, h = 120, 90
    if x in (0, w - 1) or y in (0, h - 1):
        return (200, 200, 200, 255)
    sx, sy = x - (w // 2 - 16), y - (h // 2 - 16)
    if 0 <= sx < 32 and 0 <= sy < 32:
        frame = (sx in (2, 29) and 4 <= sy <= 27) or (sy in (4, 27) and 2 <= sx <= 29)
        hill = 10 <= sy <= 26 and 4 <= sx <= 27 and sy >= 26 - min(sx - 4, 27 - sx)
        cross = 2 <= sx <= 29 and (abs(sx - sy) <= 1 or abs(sx - (31 - sy)) <= 1)
        if cross:
            return (230, 90, 80, 255)
        if frame or hill:
            return (160, 160, 160, 255)
    return (242, 242, 242, 255)


# Shown in a note in place of a picture whose file could not be had (its address stays in the note).
png("imgx/notepad_picture_missing.png", 120, 90, missing_picture)
