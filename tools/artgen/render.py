#!/usr/bin/env python3
"""Renders an 80-column .BIN screen to a PNG the way a VGA text screen shows it.

    render.py SCREEN.BIN OUT.PNG [ROWS]

Needs Pillow (Debian: python3-pil). Block and shade characters are drawn as exact
pixel patterns; every other glyph comes from DejaVu Sans Mono.
"""
import sys

from PIL import Image, ImageDraw, ImageFont

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
CW, CH = 9, 16
# Graphic glyphs of the control range that the art may use.
LOW = {0x01: "\u263a", 0x02: "\u263b", 0x03: "\u2665", 0x04: "\u2666", 0x05: "\u2663",
       0x06: "\u2660", 0x07: "\u2022", 0x0F: "\u263c", 0x10: "\u25ba", 0x11: "\u25c4",
       0x18: "\u2191", 0x19: "\u2193", 0x1A: "\u2192", 0x1B: "\u2190", 0x1E: "\u25b2",
       0x1F: "\u25bc"}
FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 14)


def shade(draw, x, y, fg, density):
    for py in range(CH):
        for px in range(8):
            on = {1: (px + 2 * py) % 4 == 0, 2: (px + py) % 2 == 0,
                  3: (px + 2 * py) % 4 != 0}[density]
            if on:
                draw.point((x + px, y + py), fill=fg)


def cell(draw, x, y, ch, attr):
    fg, bg = PALETTE[attr & 15], PALETTE[(attr >> 4) & 7]
    draw.rectangle((x, y, x + CW - 1, y + CH - 1), fill=bg)
    if ch == 0xDB:
        draw.rectangle((x, y, x + CW - 1, y + CH - 1), fill=fg)
    elif ch == 0xDF:
        draw.rectangle((x, y, x + CW - 1, y + CH // 2 - 1), fill=fg)
    elif ch == 0xDC:
        draw.rectangle((x, y + CH // 2, x + CW - 1, y + CH - 1), fill=fg)
    elif ch == 0xDD:
        draw.rectangle((x, y, x + 3, y + CH - 1), fill=fg)
    elif ch == 0xDE:
        draw.rectangle((x + 4, y, x + CW - 1, y + CH - 1), fill=fg)
    elif ch in (0xB0, 0xB1, 0xB2):
        shade(draw, x, y, fg, ch - 0xAF)
    elif ch == 0xFE:
        draw.rectangle((x + 2, y + 5, x + 6, y + 10), fill=fg)
    elif ch == 0xC4:
        draw.rectangle((x, y + 7, x + CW - 1, y + 8), fill=fg)
    elif ch == 0xF9:
        draw.rectangle((x + 3, y + 7, x + 4, y + 8), fill=fg)
    elif ch == 0xFA:
        draw.point((x + 4, y + 8), fill=fg)
    elif ch != 0x20 and ch != 0:
        glyph = LOW.get(ch) or bytes([ch]).decode("cp437")
        draw.text((x + 1, y + 1), glyph, font=FONT, fill=fg)


def main():
    data = open(sys.argv[1], "rb").read()
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else len(data) // 160
    img = Image.new("RGB", (80 * CW, rows * CH))
    draw = ImageDraw.Draw(img)
    for r in range(rows):
        for c in range(80):
            i = (r * 80 + c) * 2
            cell(draw, c * CW, r * CH, data[i], data[i + 1])
    img.save(sys.argv[2])


if __name__ == "__main__":
    main()
