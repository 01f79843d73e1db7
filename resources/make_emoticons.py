#!/usr/bin/env python3
"""Draws the chat emoticons of resources/emoticon and writes their list (run from resources/; the files are committed).

115 faces "0001@2x.png" .. "0115@2x.png" (48x48), each a disc of its own hue with eyes and a mouth whose curve follows
the mood of its name, and list.json: the [code, name] pairs in code order. Also the fallback gift picture
resources/gift/10001.png."""
import colorsys
import json
import math
import os

from pngwrite import png

NAMES = [
    "微笑", "大笑", "偷笑", "害羞", "眨眼", "得意", "酷", "调皮", "可爱", "憨笑",
    "流泪", "大哭", "委屈", "难过", "生气", "发怒", "惊讶", "惊恐", "尴尬", "疑问",
    "思考", "困", "睡觉", "晕", "流汗", "擦汗", "抠鼻", "嘘", "闭嘴", "衰",
    "再见", "鼓掌", "点赞", "握手", "胜利", "加油", "抱拳", "拳头", "OK", "好的",
    "爱心", "心碎", "玫瑰", "凋谢", "蛋糕", "礼物", "咖啡", "奶茶", "啤酒", "西瓜",
    "太阳", "月亮", "星星", "闪电", "下雨", "雨伞", "雪花", "彩虹", "足球", "篮球",
    "乒乓", "跑步", "飞机", "火车", "汽车", "单车", "钟表", "灯泡", "铅笔", "书本",
    "黑板", "奖杯", "奖牌", "红包", "鞭炮", "灯笼", "福字", "发财", "六六六", "满分",
    "学霸", "笔记", "提问", "举手", "签到", "下课", "上课", "作业", "考试", "及格",
    "聪明", "机智", "佩服", "感谢", "抱抱", "亲亲", "飞吻", "色", "馋", "吃瓜",
    "围观", "震惊", "无语", "白眼", "捂脸", "奸笑", "坏笑", "阴险", "吐舌", "鬼脸",
    "呆", "乖", "敲打", "奋斗", "庆祝",
]
assert len(NAMES) == 115 and len(set(NAMES)) == 115

SAD = {"流泪", "大哭", "委屈", "难过", "心碎", "凋谢", "衰", "下雨"}
ANGRY = {"生气", "发怒", "敲打", "拳头", "白眼", "无语"}
SIZE = 48


def cover(d, r):
    return max(0.0, min(1.0, r - d + 0.5))


def face(index, name):
    hue = (index * 0.137) % 1.0
    r, g, b = (int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.55, 0.98))
    curve = -0.6 if name in SAD else (0.0 if name in ANGRY else 0.6)
    s = float(SIZE)

    def px(x, y):
        cx, cy = x + 0.5, y + 0.5
        disc = cover(math.hypot(cx - s / 2, cy - s / 2), s * 0.46)
        eye = max(cover(math.hypot(cx - s * 0.36, cy - s * 0.40), s * 0.06),
                  cover(math.hypot(cx - s * 0.64, cy - s * 0.40), s * 0.06))
        mx = (cx - s / 2) / (s * 0.22)
        mouth = 0.0
        if abs(mx) <= 1.0:
            my = s * 0.66 + curve * s * 0.10 * (1 - mx * mx)
            mouth = cover(abs(cy - my), s * 0.035)
        ink = max(eye, mouth)
        col = [int(c * (1 - ink) + 60 * ink) for c in (r, g, b)]
        return (col[0], col[1], col[2], int(255 * disc))

    return px


def gift(x, y):
    box = 8 <= x < 56 and 24 <= y < 58
    lid = 4 <= x < 60 and 16 <= y < 26
    ribbon = 28 <= x < 36 and 16 <= y < 58
    bow = math.hypot(x - 24, y - 10) < 7 or math.hypot(x - 40, y - 10) < 7
    if ribbon or bow:
        return (250, 210, 70, 255)
    if box or lid:
        return (220, 60, 70, 255)
    return (0, 0, 0, 0)


os.makedirs("emoticon", exist_ok=True)
pairs = []
for i, name in enumerate(NAMES, start=1):
    code = "%.4d" % i
    png("emoticon/%s@2x.png" % code, SIZE, SIZE, face(i, name))
    pairs.append([code, name])
with open("emoticon/list.json", "w", encoding="utf-8") as f:
    f.write("[\n" + ",\n".join("  " + json.dumps(p, ensure_ascii=False) for p in pairs) + "\n]\n")
os.makedirs("gift", exist_ok=True)
png("gift/10001.png", 64, 64, gift)
