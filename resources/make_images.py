#!/usr/bin/env python3
"""Draws the UI pictures of resources/imgx (run from this folder; the PNG files are committed)."""
import math

from pngwrite import apng, png, rounded


def frame(w, h, r, fill, border=None):
    def px(x, y):
        a = rounded(x, y, w, h, r)
        col = fill
        if border and rounded(x - 1, y - 1, w - 2, h - 2, r - 1) < 1.0 and a > 0:
            col = border
        return (col[0], col[1], col[2], int(col[3] * a))
    return px


def states(w, h, colors, r=4):
    """An image list of len(colors) states side by side."""
    def px(x, y):
        i = x // w
        return frame(w, h, r, colors[i])(x % w, y)
    return px


# Message box background: white, grey border, 8-pixel corners (stretched frame, margin 10).
png("imgx/msgbox_bg.png", 30, 30, frame(30, 30, 8, (255, 255, 255, 255), (200, 200, 200, 255)))
# Buttons: normal, hover, pushed, disabled.
png("imgx/btn_blue.png", 4 * 24, 24, states(24, 24, [(52, 132, 240, 255), (82, 152, 250, 255),
                                                    (32, 102, 210, 255), (170, 190, 220, 255)]))
png("imgx/btn_gray.png", 4 * 24, 24, states(24, 24, [(236, 236, 236, 255), (246, 246, 246, 255),
                                                    (216, 216, 216, 255), (240, 240, 240, 255)]))


def close_states(x, y):
    i, lx = x // 16, x % 16
    shade = [150, 90, 60, 200][i]
    on = abs(lx - y) <= 0.8 or abs(lx - (15 - y)) <= 0.8
    return (shade, shade, shade, 255 if on and 3 <= lx <= 12 and 3 <= y <= 12 else 0)


png("imgx/btn_close.png", 4 * 16, 16, close_states)
# Toast backgrounds: dark for notices, orange-red for warnings (stretched frames, margin 8).
png("imgx/tip_bg_normal.png", 24, 24, frame(24, 24, 6, (0, 0, 0, 190)))
png("imgx/tip_bg_warn.png", 24, 24, frame(24, 24, 6, (230, 80, 40, 220)))


# Bubble with a downward arrow under its middle (the arrow 12 wide, 6 high).
def bubble(w, h, fill):
    body = h - 6
    def px(x, y):
        if y < body:
            a = rounded(x, y, w, body, 6)
        else:
            half = 6 - (y - body)
            a = 1.0 if abs(x + 0.5 - w / 2) <= half else 0.0
        return (fill[0], fill[1], fill[2], int(fill[3] * a))
    return px


png("imgx/bubble_bg.png", 40, 30, bubble(40, 30, (255, 255, 255, 245)))
png("imgx/bubble_dark.png", 40, 30, bubble(40, 30, (40, 40, 40, 220)))


def warning(x, y):
    cx, cy = 8, 8
    inside = math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 7.5
    mark = (x in (7, 8)) and (3 <= y <= 9 or 11 <= y <= 12)
    if not inside:
        return (0, 0, 0, 0)
    return (255, 255, 255, 255) if mark else (240, 150, 30, 255)


png("imgx/icon_warning.png", 16, 16, warning)

# Real-name verification window: a white popup background with a grey border, and the main background tile.
png("imgx/popup_bkgnd.png", 30, 30, frame(30, 30, 6, (255, 255, 255, 255), (210, 210, 210, 255)))
png("imgx/que_main_bg.png", 8, 8, lambda x, y: (245, 247, 250, 255))

def spinner(size, lit, color):
    """Eight dots on a circle; dot `lit` is full, the ones behind it fade."""
    def px(x, y):
        c = size / 2
        for i in range(8):
            ang = i * math.pi / 4
            dx, dy = c + math.cos(ang) * size * 0.36, c + math.sin(ang) * size * 0.36
            d = math.hypot(x + 0.5 - dx, y + 0.5 - dy)
            if d <= size * 0.09 + 0.5:
                fade = ((lit - i) % 8)
                a = max(0.15, 1.0 - fade * 0.12) * max(0.0, min(1.0, size * 0.09 + 0.5 - d))
                return (color[0], color[1], color[2], int(255 * a))
        return (0, 0, 0, 0)
    return px


# Loading spinners: blue on light backgrounds, white on dark ones (8 frames of 100 ms).
import os
os.makedirs("apng", exist_ok=True)
apng("apng/loading_blue.png", 32, 32, [spinner(32, i, (52, 132, 240)) for i in range(8)], 100)
apng("apng/loading_white.png", 24, 24, [spinner(24, i, (255, 255, 255)) for i in range(8)], 100)


def avatar_default(x, y):
    """A grey head and shoulders on a light circle (80 x 80)."""
    c = 40
    if math.hypot(x + 0.5 - c, y + 0.5 - c) > 40:
        return (0, 0, 0, 0)
    head = math.hypot(x + 0.5 - c, y + 0.5 - 32) <= 14
    body = math.hypot((x + 0.5 - c) / 26.0, (y + 0.5 - 76) / 22.0) <= 1.0
    return (170, 178, 190, 255) if head or body else (226, 232, 240, 255)


png("imgx/login_avatar_default.png", 80, 80, avatar_default)
# The avatar mask: an opaque circle (its alpha masks the picture).
png("imgx/avatar_mask.png", 80, 80,
    lambda x, y: (0, 0, 0, int(255 * max(0.0, min(1.0, 40.5 - math.hypot(x + 0.5 - 40, y + 0.5 - 40))))))
# The progress window's top picture: a blue gradient (stretched).
png("imgx/login_top.png", 4, 64, lambda x, y: (40 + y, 110 + y, 230, 255))
# The progress window's body and the dark rounded box of the token wait (stretched frames).
png("imgx/login_loading_bg.png", 30, 30, frame(30, 30, 8, (255, 255, 255, 255), (210, 210, 210, 255)))
png("imgx/dark_box.png", 24, 24, frame(24, 24, 8, (30, 30, 30, 220)))
# Edit frame and its highlight (stretched frames, transparent middle for the highlight).
png("imgx/edit_frame.png", 16, 16, frame(16, 16, 4, (255, 255, 255, 255), (210, 210, 210, 255)))
png("imgx/edit_highlight.png", 16, 16,
    lambda x, y: (52, 132, 240, 255) if rounded(x, y, 16, 16, 4) > 0 and
    rounded(x - 1, y - 1, 14, 14, 3) < 1.0 else (0, 0, 0, 0))

# Small shared windows.
# Popup backgrounds: white with a grey border (pickers), dark (volume popup, help player); stretched, margin 6.
png("imgx/popup_bg.png", 20, 20, frame(20, 20, 4, (255, 255, 255, 255), (210, 210, 210, 255)))
png("imgx/slider_bg.png", 20, 20, frame(20, 20, 4, (45, 45, 50, 235)))
png("imgx/player_bg.png", 30, 30, frame(30, 30, 6, (30, 30, 34, 255), (70, 70, 76, 255)))
# Slider rail (grey) and filled part (orange), 4 wide; thumb: normal, hover, pushed circles.
png("imgx/slider_rail.png", 4, 12, frame(4, 12, 2, (110, 110, 118, 255)))
png("imgx/slider_pos.png", 4, 12, frame(4, 12, 2, (244, 165, 34, 255)))


def thumb_states(x, y):
    i, lx = x // 12, x % 12
    col = [(255, 255, 255), (255, 236, 200), (244, 165, 34)][i]
    a = max(0.0, min(1.0, 5.5 - math.hypot(lx + 0.5 - 6, y + 0.5 - 6) + 0.5))
    return (col[0], col[1], col[2], int(255 * a))


png("imgx/slider_thumb.png", 3 * 12, 12, thumb_states)


# Share icons (16 x 16; normal grey, hover and pushed orange, disabled light grey): a screen, a window, a dashed
# region.
def share_icon(kind):
    def px(x, y):
        i, lx = x // 16, x % 16
        col = [(120, 120, 120), (255, 136, 57), (255, 136, 57), (200, 200, 200)][i]
        on = False
        if kind == "desktop":
            on = (1 <= lx <= 14 and y in (2, 11)) or (lx in (1, 14) and 2 <= y <= 11) or \
                 (lx in (7, 8) and 12 <= y <= 13) or (4 <= lx <= 11 and y == 14)
        elif kind == "window":
            on = (1 <= lx <= 14 and y in (2, 4, 13)) or (lx in (1, 14) and 2 <= y <= 13)
        else:
            on = ((1 <= lx <= 14 and y in (2, 13)) or (lx in (1, 14) and 2 <= y <= 13)) and (lx + y) % 4 < 2
        return (col[0], col[1], col[2], 255 if on else 0)
    return px


for kind in ("desktop", "window", "region"):
    png("imgx/share_%s.png" % kind, 4 * 16, 16, share_icon(kind))


# Company rows: the state mark (unchecked normal, hover, pushed, disabled; checked the same) 16 x 16.
def radio_states(x, y):
    i, lx = x // 16, x % 16
    d = math.hypot(lx + 0.5 - 8, y + 0.5 - 8)
    ring = max(0.0, min(1.0, 7.5 - d + 0.5)) - max(0.0, min(1.0, 6.5 - d + 0.5))
    dot = max(0.0, min(1.0, 4.0 - d + 0.5)) if i >= 4 else 0.0
    col = (52, 132, 240) if i >= 4 else (190, 190, 190)
    a = max(ring, dot)
    return (col[0], col[1], col[2], int(255 * a))


png("imgx/radio_state.png", 8 * 16, 16, radio_states)
png("imgx/company_bg.png", 20, 20, frame(20, 20, 4, (255, 255, 255, 250), (220, 220, 220, 255)))

def check_mark(x, y):
    """A blue tick (16 x 16)."""
    def near(ax, ay, bx, by):
        px, py = x + 0.5, y + 0.5
        t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)))
    d = min(near(3, 8, 7, 12), near(7, 12, 13, 4))
    a = max(0.0, min(1.0, 1.6 - d))
    return (52, 132, 240, int(255 * a))


png("imgx/sel_check.png", 16, 16, check_mark)
# The login window's body (stretched frame).
png("imgx/login_bg.png", 30, 30, frame(30, 30, 8, (255, 255, 255, 255), (205, 205, 205, 255)))

# Emoticon selector tile background: normal (clear), hover, pushed.
png("imgx/emoticon_selector_item_bg.png", 3 * 30, 30, states(30, 30, [(255, 255, 255, 0), (204, 204, 204, 255),
                                                                       (170, 170, 170, 255)]))

# The whiteboard's loading picture, shown on a page that is still downloading.
png("soui/image/wbss_loading.png", 48, 48, spinner(48, 0, (52, 132, 240)))
