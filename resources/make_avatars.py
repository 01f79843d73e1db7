#!/usr/bin/env python3
"""Draws the default avatars of resources/soui/image (run from resources/; the PNG files are committed).

Three heads (male, female, neutral), each in the sizes the file caches ask for: _ori, _38x38, _30x30, _small and
the plain name."""
import math
import os

from pngwrite import png


def cover(d, r):
    """Coverage 0..1 of a pixel whose centre lies at distance d from a disc of radius r."""
    return max(0.0, min(1.0, r - d + 0.5))


def avatar(size, background, figure):
    s = float(size)

    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        disc = cover(math.hypot(cx - s / 2, cy - s / 2), s / 2)
        head = cover(math.hypot(cx - s / 2, cy - s * 0.40), s * 0.18)
        body = cover(math.hypot((cx - s / 2) * 0.8, cy - s * 0.95), s * 0.36)
        fig = max(head, body)
        col = [int(background[i] * (1 - fig) + figure[i] * fig) for i in range(3)]
        return (col[0], col[1], col[2], int(255 * disc))

    return px


HEADS = {
    "avatar_male": ((92, 150, 230), (235, 242, 252)),
    "avatar_female": ((236, 128, 160), (253, 238, 243)),
    "avatar_default": ((170, 176, 186), (244, 245, 247)),
}
SIZES = {"_ori": 120, "_38x38": 38, "_30x30": 30, "_small": 24, "": 60}

os.makedirs("soui/image", exist_ok=True)
for name, (background, figure) in HEADS.items():
    for suffix, size in SIZES.items():
        png("soui/image/%s%s.png" % (name, suffix), size, size, avatar(size, background, figure))

# The member picture of the discussion groups until a member's own avatar is downloaded.
png("soui/image/discuss_def_avatar.png", 60, 60, avatar(60, (96, 184, 170), (236, 248, 246)))
