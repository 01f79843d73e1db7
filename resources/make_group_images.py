#!/usr/bin/env python3
"""Draws the group chat window's pictures of resources/imgx (run from this folder; the PNG files are committed): the
30 x 30 avatar mask and the window's microphone, speaker and notepad buttons (four states each, dark signs on a light
caption)."""
import math

from pngwrite import png, rounded

INK = (70, 76, 90)
LIGHT = [(0, 0, 0, 0), (0, 0, 0, 20), (0, 0, 0, 40), (0, 0, 0, 0)]


def states(w, h, mark, colors=LIGHT, ink=INK):
    """Four states side by side: a rounded backdrop in each state's colour and the sign `mark` (x, y) -> bool."""
    def px(x, y):
        i, lx = x // w, x % w
        c = colors[i]
        if mark(lx, y):
            return (ink[0], ink[1], ink[2], 120 if i == 3 else 255)
        a = rounded(lx, y, w, h, 6)
        return (c[0], c[1], c[2], int(c[3] * a))
    return px


def mic(x, y):
    return (9 <= x <= 14 and 4 <= y <= 14) or (y == 18 and 8 <= x <= 15) or (x in (11, 12) and 15 <= y <= 18)


def speaker(x, y):
    return (5 <= x <= 9 and 9 <= y <= 14) or (9 <= x <= 14 and abs(y - 11.5) <= x - 7)


def cross(x, y):
    return 15 <= x <= 21 and 14 <= y <= 20 and (x - 15 == y - 14 or x - 15 == 20 - y)


def slash(x, y):
    return 4 <= x <= 19 and abs((x - 4) - (y - 4)) <= 0.7


def notepad(x, y):
    frame = 6 <= x <= 17 and 4 <= y <= 19 and (x in (6, 17) or y in (4, 19))
    lines = 8 <= x <= 15 and y in (8, 11, 14)
    return frame or lines


# The avatar mask of the group's member rows: an opaque circle of 30 pixels (its alpha masks the picture).
png("imgx/avatar_mask30x30.png", 30, 30,
    lambda x, y: (0, 0, 0, int(255 * max(0.0, min(1.0, 15.5 - math.hypot(x + 0.5 - 15, y + 0.5 - 15))))))
png("imgx/gd_btn_mic.png", 4 * 24, 24, states(24, 24, mic))
png("imgx/gd_btn_mic_mute.png", 4 * 24, 24, states(24, 24, lambda x, y: mic(x, y) or slash(x, y)))
png("imgx/gd_btn_speaker.png", 4 * 24, 24, states(24, 24, lambda x, y: speaker(x, y) or (16 <= x <= 18 and 8 <= y <= 15)))
png("imgx/gd_btn_speaker_mute.png", 4 * 24, 24, states(24, 24, lambda x, y: speaker(x, y) or cross(x, y)))
png("imgx/gd_btn_notepad.png", 4 * 24, 24, states(24, 24, notepad))
