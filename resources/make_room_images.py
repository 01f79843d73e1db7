#!/usr/bin/env python3
"""Draws the live room's pictures of resources/imgx and resources/apng (run from this folder; the PNG files are
committed): window and tool buttons, small icons, the start-of-live count-down and the five big-view effects."""
import math
import os

from pngwrite import apng, png, rounded


def states(w, h, colors, r=4, mark=None, ink=(255, 255, 255)):
    """An image list of len(colors) states side by side; `mark` (x, y) -> bool draws a sign in `ink` on each."""
    def px(x, y):
        i, lx = x // w, x % w
        c = colors[i]
        a = rounded(lx, y, w, h, r)
        if mark and a > 0 and mark(lx, y):
            return (ink[0], ink[1], ink[2], int(255 * a))
        if mark and not a > 0 and mark(lx, y) and c[3] == 0:
            return (ink[0], ink[1], ink[2], 255)
        return (c[0], c[1], c[2], int(c[3] * a))
    return px


def icon(size, color, shape):
    """One small picture: `shape` (x, y) -> bool in the colour, transparent elsewhere."""
    return lambda x, y: (color[0], color[1], color[2], 255) if shape(x, y) else (0, 0, 0, 0)


DARK = [(60, 63, 70, 255), (78, 82, 90, 255), (44, 46, 52, 255), (60, 63, 70, 120)]
CLEAR = [(0, 0, 0, 0), (255, 255, 255, 40), (255, 255, 255, 70), (0, 0, 0, 0)]

# Buttons on dark bars: normal, hover, pushed, disabled (stretched image lists).
png("imgx/room_btn_dark.png", 4 * 24, 24, states(24, 24, DARK))
png("imgx/room_btn_tool.png", 4 * 24, 24, states(24, 24, [(44, 46, 52, 255), (62, 66, 74, 255),
                                                          (52, 132, 240, 255), (44, 46, 52, 120)]))
# Window buttons (grey signs on a clear ground, seen on the light list and the dark room): minimise, maximise,
# restore, close.
WND = (138, 141, 147)
png("imgx/room_btn_min.png", 4 * 20, 20, states(20, 20, CLEAR, mark=lambda x, y: y == 10 and 5 <= x <= 14, ink=WND))
png("imgx/room_btn_max.png", 4 * 20, 20, states(20, 20, CLEAR, mark=lambda x, y: (
    (x in (5, 14) and 5 <= y <= 14) or (y in (5, 14) and 5 <= x <= 14)), ink=WND))
png("imgx/room_btn_restore.png", 4 * 20, 20, states(20, 20, CLEAR, mark=lambda x, y: (
    (x in (5, 12) and 7 <= y <= 14) or (y in (7, 14) and 5 <= x <= 12) or (y == 5 and 7 <= x <= 14) or
    (x == 14 and 5 <= y <= 12)), ink=WND))
png("imgx/room_btn_close.png", 4 * 20, 20, states(20, 20, CLEAR, mark=lambda x, y: 5 <= x <= 14 and (
    abs(x - y) <= 0.6 or abs(x - (19 - y)) <= 0.6), ink=WND))
# Small buttons over the video canvases: close, switch, hide (16 x 16 each, four states).
SMALL = [(0, 0, 0, 140), (0, 0, 0, 190), (0, 0, 0, 230), (0, 0, 0, 80)]
png("imgx/room_small_close.png", 4 * 16, 16, states(16, 16, SMALL, 8, lambda x, y: 4 <= x <= 11 and (
    abs(x - y) <= 0.6 or abs(x - (15 - y)) <= 0.6)))
png("imgx/room_small_switch.png", 4 * 16, 16, states(16, 16, SMALL, 8, lambda x, y: (
    (x in (4, 11) and 4 <= y <= 11) or (y in (4, 11) and 4 <= x <= 11))))
png("imgx/room_small_hide.png", 4 * 16, 16, states(16, 16, SMALL, 8, lambda x, y: y == 8 and 4 <= x <= 11))
# Round grey buttons of the big view (microphone, speaker, full screen, play, pause, previous, next, emoticon).
ROUND = [(0, 0, 0, 0), (255, 255, 255, 50), (255, 255, 255, 90), (0, 0, 0, 0)]
png("imgx/room_btn_mic.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    (9 <= x <= 14 and 4 <= y <= 14) or (y == 18 and 8 <= x <= 15) or (x in (11, 12) and 15 <= y <= 18))))
png("imgx/room_btn_volume.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    (5 <= x <= 9 and 9 <= y <= 14) or (9 <= x <= 14 and abs(y - 11.5) <= x - 7))))
png("imgx/room_btn_zoom.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    (x in (5, 18) and (5 <= y <= 9 or 14 <= y <= 18)) or (y in (5, 18) and (5 <= x <= 9 or 14 <= x <= 18)))))
# The full-screen viewer's leave button (40 x 40): four corner marks pointing in, on a dark round ground.
DIM = [(0, 0, 0, 90), (255, 255, 255, 60), (255, 255, 255, 100), (0, 0, 0, 40)]
png("imgx/room_btn_unzoom.png", 4 * 40, 40, states(40, 40, DIM, 20, lambda x, y: (
    (x in (15, 16, 23, 24) and (9 <= y <= 16 or 23 <= y <= 30)) or
    (y in (15, 16, 23, 24) and (9 <= x <= 16 or 23 <= x <= 30)))))
png("imgx/room_btn_play.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    8 <= x <= 17 and abs(y - 11.5) <= (17 - x) * 0.6)))
png("imgx/room_btn_pause.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    (8 <= x <= 10 or 14 <= x <= 16) and 6 <= y <= 17)))
png("imgx/room_btn_prev.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    7 <= x <= 15 and abs(y - 11.5) <= (x - 7) * 0.6)))
png("imgx/room_btn_next.png", 4 * 24, 24, states(24, 24, ROUND, 12, lambda x, y: (
    8 <= x <= 16 and abs(y - 11.5) <= (16 - x) * 0.6)))
GREY = [(150, 150, 150, 255), (110, 110, 110, 255), (80, 80, 80, 255), (200, 200, 200, 255)]
png("imgx/room_btn_icon.png", 4 * 20, 20, states(20, 20, GREY, 10))
# Mute-all switch: off (grey) and on (green), 30 x 20.
png("imgx/room_switch_off.png", 4 * 30, 20, states(30, 20, [(120, 120, 128, 255)] * 4, 10,
                                                        lambda x, y: math.hypot(x - 9.5, y - 9.5) <= 7))
png("imgx/room_switch_on.png", 4 * 30, 20, states(30, 20, [(2, 184, 140, 255)] * 4, 10,
                                                       lambda x, y: math.hypot(x - 19.5, y - 9.5) <= 7))
# Small icons: member, gift, like (14 x 14, grey), the red dot, network states, the lottery logo, the gold box.
png("imgx/room_icon_member.png", 14, 14, icon(14, (138, 141, 147), lambda x, y: math.hypot(x - 6.5, y - 4) <= 3 or (
    y >= 9 and abs(x - 6.5) <= 5)))
png("imgx/room_icon_gift.png", 14, 14, icon(14, (138, 141, 147), lambda x, y: 2 <= x <= 11 and 4 <= y <= 12))
png("imgx/room_icon_like.png", 14, 14, icon(14, (138, 141, 147), lambda x, y: (
    math.hypot(x - 4.5, y - 5) <= 3 or math.hypot(x - 8.5, y - 5) <= 3 or (y >= 5 and abs(x - 6.5) <= 12 - y))))
png("imgx/room_red_dot.png", 8, 8, icon(8, (255, 89, 89), lambda x, y: math.hypot(x - 3.5, y - 3.5) <= 3.6))
png("imgx/room_net_good.png", 16, 16, icon(16, (2, 184, 140), lambda x, y: x % 4 < 2 and y >= 14 - x))
png("imgx/room_net_bad.png", 16, 16, icon(16, (255, 89, 89), lambda x, y: x % 4 < 2 and y >= 14 - x))
png("imgx/room_luck_draw.png", 48, 48, lambda x, y: (255, 136, 57, 255) if math.hypot(x - 23.5, y - 23.5) <= 22 else (
    0, 0, 0, 0))
png("imgx/room_goldbox.png", 48, 48, lambda x, y: (244, 165, 34, 255) if rounded(x, y, 48, 48, 8) > 0.5 and (
    y > 16 or 6 <= x <= 41) else (0, 0, 0, 0))


def chest(size, body, lid, band, lock):
    """The treasure box of the viewer's toolbar: a chest with a domed lid, two bands and a lock, on a clear ground."""
    def px(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if not (0.1 <= u <= 0.9 and 0.2 <= v <= 0.86):
            return (0, 0, 0, 0)
        if v < 0.46:
            top = 0.32 - 0.12 * (1 - ((u - 0.5) / 0.4) ** 2) ** 0.5
            if v < top:
                return (0, 0, 0, 0)
            colour = lid
        else:
            colour = body
        if abs(u - 0.5) <= 0.08 and 0.4 <= v <= 0.6:
            return lock + (255,)
        if abs(u - 0.26) <= 0.04 or abs(u - 0.74) <= 0.04 or abs(v - 0.46) <= 0.025:
            return band + (255,)
        return colour + (255,)
    return px


# The treasure box's three looks (the box's kind: ordinary, activity, festival), 44 x 44, shown by name
# ("imgx:gift_small_goldbox_44" and the others).
png("imgx/gift_small_goldbox_44.png", 44, 44, chest(44, (232, 150, 30), (250, 190, 60), (150, 80, 20), (255, 236, 140)))
png("imgx/gift_small_goldbox_activity_44.png", 44, 44,
    chest(44, (215, 60, 50), (245, 95, 80), (120, 20, 20), (255, 214, 90)))
png("imgx/gift_small_goldbox_festival_44.png", 44, 44,
    chest(44, (140, 70, 200), (175, 110, 235), (70, 30, 110), (255, 214, 90)))
# Status bar: the network bars and the upload arrow in the three states (good, fair, bad).
for i, colour in enumerate([(2, 184, 140), (255, 136, 57), (255, 90, 86)]):
    png("imgx/room_network_%d.png" % i, 16, 16, icon(16, colour, lambda x, y: x % 4 < 2 and y >= 14 - x))
    png("imgx/room_upload_%d.png" % i, 16, 16, icon(16, colour, lambda x, y: (
        (6 <= x <= 9 and 5 <= y <= 14) or (y <= 7 and abs(x - 7.5) <= y - 0.5))))
# The sound-only tag of a live-list tile: a headphone arc with its two cups.
png("imgx/room_audio_tag.png", 28, 28, lambda x, y: (255, 255, 255, 255) if (
    (11 <= math.hypot(x - 13.5, y - 15) <= 13 and y <= 15) or (2 <= x <= 6 and 15 <= y <= 24) or
    (21 <= x <= 25 and 15 <= y <= 24)) else (2, 184, 140, 220) if math.hypot(x - 13.5, y - 13.5) <= 13.5 else (
    0, 0, 0, 0))
# The dark list's scroll bar: rail, then the thumb normal, hovered and pushed.
png("imgx/room_vscrollbar_2.png", 4 * 8, 16, states(8, 16, [(20, 20, 20, 255), (70, 72, 78, 255),
                                                            (96, 99, 106, 255), (120, 124, 132, 255)]))
# Announcement band: a translucent dark pill (stretched frame).
png("imgx/room_scrolltext_bg.png", 30, 24, lambda x, y: (0, 0, 0, int(150 * rounded(x, y, 30, 24, 12))))

os.makedirs("apng", exist_ok=True)


def ring(size, t, color, fill=False):
    """A ring (or disc) growing with t in 0..1, fading out."""
    def px(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        r = size * 0.1 + size * 0.38 * t
        inside = d <= r if fill else abs(d - r) <= size * 0.05
        a = int(230 * (1.0 - 0.6 * t)) if inside else 0
        return (color[0], color[1], color[2], a)
    return px


def count_digit(size, n):
    """The count-down's frame for n (3, 2, 1): n bars inside an orange disc."""
    def px(x, y):
        c = size / 2
        if math.hypot(x + 0.5 - c, y + 0.5 - c) > size * 0.45:
            return (0, 0, 0, 0)
        w = size * 0.08
        left = c - (n * 2 - 1) * w
        for i in range(n):
            x0 = left + i * 2 * w
            if x0 <= x + 0.5 <= x0 + w and size * 0.3 <= y <= size * 0.7:
                return (255, 255, 255, 255)
        return (255, 136, 57, 235)
    return px


# The start-of-live count-down: 3, 2, 1, one second each.
apng("imgx/count.down.start.live.png", 80, 80, [count_digit(80, n) for n in (3, 2, 1)], 1000)
# The five effects, named by their frame counts (small pictures stretched over the big view).
apng("imgx/effect_lightx5.png", 72, 36, [ring(72, i / 4, (255, 236, 140), True) for i in range(5)], 120)
apng("imgx/effect_ringx6.png", 64, 36, [ring(64, i / 5, (255, 214, 90)) for i in range(6)], 120)
apng("imgx/effect_congratulationx3.png", 64, 36, [ring(64, i / 2, (255, 89, 89), True) for i in range(3)], 160)
apng("imgx/effect_heartx3.png", 64, 36, [ring(64, i / 2, (255, 120, 160), True) for i in range(3)], 160)
apng("imgx/effect_handx3.png", 64, 36, [ring(64, i / 2, (120, 190, 255), True) for i in range(3)], 160)
# The red-packet rain of the room page (8 frames).
apng("apng/red_packet.png", 60, 60, [ring(60, i / 7, (255, 70, 60), True) for i in range(8)], 100)
# The live-list tile's cover mask: opaque over the whole cover (300 x 150), so the cover keeps its corners.
png("imgx/cover_mask.png", 300, 150, lambda x, y: (0, 0, 0, 255))
