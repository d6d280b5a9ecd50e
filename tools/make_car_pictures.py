#!/usr/bin/env python3
"""Writes the garage's small car pictures, content/Resources/CarSprites/Car<index>.png, one per
Normal car of the shipped car table in garage order: a side view of a car body in the class's
colour on a clear background. Run again after the car table changes.

Usage: make_car_pictures.py [ROOT]"""
import json
import pathlib
import struct
import sys
import zlib

WIDTH, HEIGHT = 48, 24
# Body colours by class A to E.
CLASS_COLOURS = [(200, 40, 40), (230, 130, 30), (230, 200, 40), (60, 160, 80), (60, 110, 210)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def car(colour, shade):
    clear = (0, 0, 0, 0)
    body = colour + (255,)
    glass = (170, 210, 240, 255)
    tyre = (30, 30, 30, 255)
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            px = clear
            if 8 <= y < 17 and 2 <= x < 46:
                px = body
            if 3 <= y < 9 and 12 + shade <= x < 34 - shade:
                px = glass if 4 <= y and 14 + shade <= x < 32 - shade else body
            for cx in (11, 36):
                if (x - cx) ** 2 + (y - 17) ** 2 <= 16:
                    px = tyre
            row.append(px)
        rows.append(row)
    return rows


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    resources = root / "content" / "Resources"
    table = json.loads((resources / "DataJsons" / "CARDATA.json").read_text())
    out = resources / "CarSprites"
    out.mkdir(parents=True, exist_ok=True)
    index = 0
    for row in table["cars"]:
        if row.get("carType", 0) != 0:
            continue
        colour = CLASS_COLOURS[row.get("carClass", 0) % 5]
        (out / f"Car{index}.png").write_bytes(png(car(colour, index % 3)))
        index += 1
    print(f"wrote {index} pictures to {out}")


if __name__ == "__main__":
    main()
