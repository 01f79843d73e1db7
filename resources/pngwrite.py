"""Writes RGBA PNG pictures (still and animated) from pixel functions, for the picture scripts of resources/."""
import math
import struct
import zlib


def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def header(w, h):
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))


def png_bytes(w, h, pixel):
    """The IDAT payload (compressed rows) of an RGBA picture."""
    rows = b""
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            row += bytes(pixel(x, y))
        rows += bytes(row)
    return zlib.compress(rows, 9)


def png(path, w, h, pixel):
    data = header(w, h) + chunk(b"IDAT", png_bytes(w, h, pixel)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def apng(path, w, h, frames, delay_ms):
    """An animated PNG playing `frames` (pixel functions) for ever, each shown for delay_ms."""
    data = header(w, h) + chunk(b"acTL", struct.pack(">II", len(frames), 0))
    seq = 0
    for i, f in enumerate(frames):
        data += chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, 0, 0, delay_ms, 1000, 1, 0))
        seq += 1
        payload = png_bytes(w, h, f)
        if i == 0:
            data += chunk(b"IDAT", payload)
        else:
            data += chunk(b"fdAT", struct.pack(">I", seq) + payload)
            seq += 1
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rounded(x, y, w, h, r):
    """Coverage 0..1 of a rounded rectangle of size w x h at pixel (x, y)."""
    cx = min(max(x + 0.5, r), w - r)
    cy = min(max(y + 0.5, r), h - r)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, r - d + 0.5))
