#!/usr/bin/env python3
"""Draws the three screens of issue ten as 80x25 .BIN files (character, attribute).

    artgen.py OUTDIR

Writes reader.bin, closer.bin and mainmenu.bin, each with a SAUCE record so that
editors open them at 80 columns. The .BIN files in issue/art are the
sources the build reads; this script is one way to redraw them, an art editor another.
"""
import os
import sys

COLS, ROWS = 80, 25
BLANK = (0x20, 0x07)

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARKGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SQUARE, DOT, LINE = 0xFE, 0xF9, 0xC4


def A(fg, bg=BLACK):
    return fg | (bg << 4)


class Screen:
    def __init__(self):
        self.cells = [[BLANK] * COLS for _ in range(ROWS)]

    def put(self, col, row, ch, attr):
        """One cell at 1-based column and row; ch is a byte value or a one-char str."""
        if isinstance(ch, str):
            ch = ch.encode("cp437")[0]
        self.cells[row - 1][col - 1] = (ch, attr)

    def text(self, col, row, s, attr):
        """A string from column col; attr is one attribute or one per character."""
        data = s.encode("cp437") if isinstance(s, str) else bytes(s)
        for i, ch in enumerate(data):
            self.put(col + i, row, ch, attr[i] if isinstance(attr, (list, tuple)) else attr)

    def get(self, col, row):
        return self.cells[row - 1][col - 1]

    def save(self, path, title):
        data = bytes(b for row in self.cells for cell in row for b in cell)
        with open(path, "wb") as f:
            f.write(data + b"\x1a" + sauce(title, len(data)))


def sauce(title, size):
    """A SAUCE record that tells art editors the file is 80-column binary text."""
    field = lambda s, n: s.encode("cp437").ljust(n, b" ")
    record = (b"SAUCE00" + field(title, 35) + field("sylph", 20) + field("vantorix", 20)
              + b"19941015" + size.to_bytes(4, "little")
              + bytes((5, COLS // 2)) + bytes(8)  # binary text, width / 2; no type info
              + bytes((0, 0)) + b"IBM VGA".ljust(22, b"\0"))
    assert len(record) == 128
    return record


def ramp(word, colours):
    """One colour per character of word, the colours stretched evenly over it."""
    n = len(word)
    return [colours[min(len(colours) - 1, i * len(colours) // n)] for i in range(n)]


# --- pixel fonts: each pixel is half a cell high, two pixel rows make one cell row ---

def glyphs(spec):
    """Parses 'name: row row ...' blocks of '#'/'.' into {name: [rows]}."""
    out = {}
    for block in spec.strip().split("\n\n"):
        lines = block.split("\n")
        out[lines[0].strip().rstrip(":")] = [l.strip() for l in lines[1:]]
    return out


def layout(font, text, gap):
    """Pixel rows of text set in font, letters gap pixels apart."""
    height = len(next(iter(font.values())))
    rows = ["" for _ in range(height)]
    for i, ch in enumerate(text):
        g = font[ch]
        for r in range(height):
            rows[r] += ("." * gap if i else "") + g[r]
    return rows


def paint(scr, col, row, pixels, style):
    """Draws pixel rows at the cell (col, row); style(cell_row, top, bottom, cell_col)
    gives (ch, attr) for a cell with either pixel set, or None to leave it."""
    for cr in range(len(pixels) // 2 + len(pixels) % 2):
        top = pixels[2 * cr]
        bottom = pixels[2 * cr + 1] if 2 * cr + 1 < len(pixels) else "." * len(top)
        for c in range(len(top)):
            t, b = top[c] == "#", bottom[c] == "#"
            if t or b:
                cell = style(cr, t, b, c)
                if cell:
                    scr.put(col + c, row + cr, *cell)


def halfblock(t, b, fg_top, fg_bottom, bg=BLACK):
    """The cell for two pixels: a full block, a half block, or a split cell."""
    if t and b:
        if fg_top == fg_bottom:
            return FULL, A(fg_top, bg)
        if fg_bottom < 8:
            return UPPER, A(fg_top, fg_bottom)
        return LOWER, A(fg_bottom, fg_top)
    if t:
        return UPPER, A(fg_top, bg)
    return LOWER, A(fg_bottom, bg)


def rule_line(scr, row):
    """The reader's rule: dark grey line with lighter ends, gaps, dots and two colons."""
    attrs = [A(DARKGREY)] * COLS
    chars = [LINE] * COLS
    for i, colour in enumerate((WHITE, GREY, DARKGREY)):
        attrs[i] = attrs[COLS - 1 - i] = A(colour)
    for c in (4, 77):
        chars[c - 1], attrs[c - 1] = ord(":"), A(GREY)
    for c in (3, 5, 76, 78):
        chars[c - 1] = 0x20
    for c in (21, 40, 41, 60):
        chars[c - 1] = 0x20
    for c in (20, 22, 59, 61):
        chars[c - 1], attrs[c - 1] = DOT, A(GREY)
    for c in range(1, COLS + 1):
        scr.put(c, row, chars[c - 1], attrs[c - 1])


# --- the reader -------------------------------------------------------------------

BANNER = glyphs("""
V:
##...##
##...##
##...##
.##.##.
.#####.
..###..

A:
.#####.
##...##
##...##
#######
##...##
##...##

N:
##...##
###..##
####.##
##.####
##..###
##...##

T:
#######
#######
..###..
..###..
..###..
..###..

O:
.#####.
##...##
##...##
##...##
##...##
.#####.

R:
######.
##...##
##...##
######.
##..##.
##...##

I:
#######
..###..
..###..
..###..
..###..
#######

X:
##...##
.##.##.
..###..
..###..
.##.##.
##...##

1:
..##.
.###.
..##.
..##.
..##.
.####

0:
.###.
##.##
##.##
##.##
##.##
.###.
""")


def reader():
    scr = Screen()
    # Banner: white letters fading to grey in their lower half, then the issue number.
    def letters(cr, t, b, c):
        colour = lambda px: WHITE if px < 3 else GREY
        return halfblock(t, b, colour(2 * cr), colour(2 * cr + 1))
    paint(scr, 1, 1, layout(BANNER, "VANTORIX", 1), letters)
    for r in range(1, 4):
        scr.text(65, r, bytes((LIGHT, MEDIUM)), A(GREY))
    paint(scr, 68, 1, layout(BANNER, "10", 2), letters)
    scr.put(80, 1, 0x20, A(WHITE))
    scr.put(80, 2, 0x20, A(GREY))

    for r in (4, 21, 24):
        rule_line(scr, r)

    shade4 = [WHITE, LCYAN, CYAN, DARKGREY]
    scr.text(8, 22, "Title", [A(c) for c in ramp("Title", shade4)])
    scr.text(7, 23, "Author", [A(c) for c in ramp("Author", shade4)])
    scr.put(13, 22, ":", A(WHITE))
    scr.put(13, 23, ":", A(WHITE))
    scr.text(65, 23, "Read", A(GREY))
    scr.put(69, 23, ":", A(WHITE))
    scr.put(74, 23, "%", A(GREY))

    status = "\xfe vantorix 10 \xfe ESC to leave \xfe up/down to scroll \xfe"
    assert len(status) == 50
    attrs = []
    for word in status.split(" "):
        if attrs:
            attrs.append(A(GREY))
        if word == "\xfe":
            attrs.append(A(DARKGREY))
        else:
            attrs += [A(c) for c in ramp(word, shade4)]
    scr.text(17, 25, status.encode("latin-1"), attrs)
    return scr


# --- the main menu ----------------------------------------------------------------

LOGO = glyphs("""
v:
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
####.####
.#######.
.#######.
..#####..
...###...
....#....

a:
.#######.
#########
###...###
......###
......###
.########
#########
###...###
###...###
###...###
###...###
###..####
#########
.####.###

n:
########.
#########
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###

t:
...###...
...###...
#########
#########
...###...
...###...
...###...
...###...
...###...
...###...
...###...
...######
...######
....#####

o:
.#######.
#########
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
###...###
#########
.#######.

r:
###.####.
#########
####..###
###......
###......
###......
###......
###......
###......
###......
###......
###......
###......
###......

i:
###
###
###
###
###
###
###
###
###
###
###
###
###
###

x:
###...###
###...###
.###.###.
.###.###.
..#####..
..#####..
...###...
...###...
..#####..
..#####..
.###.###.
.###.###.
###...###
###...###
""")

LOGO_AT = {"v": 3, "a": 13, "n": 23, "t": 33, "o": 43, "r": 53, "i": 64, "x": 68}


def mainmenu():
    scr = Screen()
    frame = A(DARKGREY)
    scr.put(1, 1, FULL, frame)
    scr.put(80, 1, FULL, frame)
    for c in range(2, 80):
        scr.put(c, 1, UPPER, frame)
    scr.text(1, 2, bytes((FULL, DARK)), frame)
    scr.text(79, 2, bytes((DARK, FULL)), frame)
    scr.put(1, 3, DARK, frame)
    scr.put(80, 3, DARK, frame)
    scr.put(1, 13, MEDIUM, frame)
    scr.text(1, 14, bytes((MEDIUM, LIGHT)), frame)
    scr.text(79, 14, bytes((LIGHT, MEDIUM)), frame)

    # Logo: light red on top through light magenta to magenta, split cells where two
    # bands meet inside a cell.
    def colour(px):
        return LRED if px < 4 else LMAGENTA if px < 9 else MAGENTA

    darker = {LRED: RED, LMAGENTA: MAGENTA, MAGENTA: BLACK}

    # The right-hand column of every stroke is shaded, which rounds the strokes.
    for ch, col in LOGO_AT.items():
        g = LOGO[ch]

        def style(cr, t, b, c, g=g):
            top, bottom = colour(2 * cr), colour(2 * cr + 1)
            right_edge = (c + 1 >= len(g[0]) or g[2 * cr][c + 1] == "." and g[2 * cr + 1][c + 1] == ".")
            if t and b and top == bottom and right_edge:
                return DARK, A(top, darker[top])
            return halfblock(t, b, top, bottom)

        paint(scr, col, 15, g, style)
    # The dot of the i stands above the logo.
    scr.text(64, 12, bytes((LOWER,) * 3), A(LRED))
    scr.text(64, 13, bytes((FULL, FULL, DARK)), A(LRED, RED))

    # Under the letters their reflection, fading into the floor.
    for c in range(2, 80):
        if scr.get(c, 21) != BLANK:
            scr.put(c, 22, DARK, A(MAGENTA))
    for c in range(2, 80):
        above = scr.get(c, 20)
        if above != BLANK and above[0] in (FULL, DARK, UPPER, LOWER):
            scr.put(c, 23, LIGHT, A(DARKGREY))
    for r in range(15, 24):
        scr.put(1, r, FULL if r > 15 else DARK, frame)
        scr.put(80, r, FULL if r > 15 else DARK, frame)

    scr.text(57, 20, "sylph", [A(c) for c in (LRED, LMAGENTA, MAGENTA, DARKGREY, DARKGREY)])

    for i, ch in enumerate("vantorix"):
        scr.put(1 + round(i * 79 / 7), 24, ch, A(DARKGREY))
    return scr


# --- the exit screen --------------------------------------------------------------

EXITLOGO = glyphs("""
V:
##...##
##...##
##...##
##...##
##...##
##...##
##...##
.##.##.
.##.##.
..###..
..###..
...#...

A:
.#####.
#######
##...##
##...##
##...##
#######
#######
##...##
##...##
##...##
##...##
##...##

N:
###..##
###..##
####.##
####.##
##.####
##.####
##..###
##..###
##...##
##...##
##...##
##...##

T:
#######
#######
..###..
..###..
..###..
..###..
..###..
..###..
..###..
..###..
..###..
..###..

O:
.#####.
#######
##...##
##...##
##...##
##...##
##...##
##...##
##...##
##...##
#######
.#####.

R:
######.
#######
##...##
##...##
##...##
#######
######.
##.##..
##..##.
##...##
##...##
##...##

I:
#######
#######
..###..
..###..
..###..
..###..
..###..
..###..
..###..
..###..
#######
#######

X:
##...##
##...##
.##.##.
.##.##.
..###..
..###..
..###..
..###..
.##.##.
.##.##.
##...##
##...##
""")


def closer():
    scr = Screen()

    # Logo: light cyan letters sinking into cyan through shades on cyan, and below them
    # their reflection fading out.
    pixels = layout(EXITLOGO, "VANTORIX", 2)
    fills = [(FULL, A(LCYAN)), (FULL, A(LCYAN)), (DARK, A(LCYAN, CYAN)),
             (MEDIUM, A(LCYAN, CYAN)), (LIGHT, A(LCYAN, CYAN)), (FULL, A(CYAN))]

    def style(cr, t, b, c):
        if t and b:
            return fills[cr]
        return halfblock(t, b, LCYAN if cr < 3 else CYAN, LCYAN if cr < 2 else CYAN)

    paint(scr, 2, 2, pixels, style)
    mirror = [pixels[11 - i] for i in range(4)]
    paint(scr, 2, 8, mirror, lambda cr, t, b, c: (MEDIUM if cr == 0 else LIGHT, A(GREY if cr == 0 else DARKGREY)))

    name = "vantorix issue ten"
    for i, ch in enumerate(name):
        if ch != " ":
            first = i == 0 or name[i - 1] == " "
            scr.put(13 + 3 * i, 11, ch, A(WHITE if first else GREY))

    for c in range(1, 81):
        scr.put(c, 13, LINE, A(DARKGREY))

    para = [
        "vantorix lives on what its readers send in: articles,",
        "reviews, code, tricks, art, music and the odd rumour.",
        "Put your work on a disk or send it by e-mail, and the",
        "best of it makes the next issue. We read everything!",
    ]
    for i, line in enumerate(para):
        assert len(line) <= 56, line
        scr.text(12 + (56 - len(line)) // 2, 14 + i, line, A(GREY))

    scr.text(18, 19, "vantorix", A(WHITE))
    scr.text(18, 20, "PO Box 1094", A(GREY))
    scr.text(18, 21, "Example Bay 4410", A(GREY))
    scr.text(18, 22, "tel 555-0142", A(GREY))

    for r in range(19, 23):
        scr.put(42, r, 0xB3 if r in (20, 21) else DOT, A(DARKGREY))

    scr.text(48, 20, "Or write to us by", A(GREY))
    scr.text(48, 21, "e-mail at:", A(GREY))
    email = "vtx@vantorix.example"
    assert len(email) == 20
    scr.text(48, 22, email, A(WHITE))

    for c in range(1, 80):
        scr.put(c, 23, LINE, A(DARKGREY))
    scr.put(80, 23, 0x20, A(DARKGREY))
    return scr


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    screens = (("reader", reader, "vantorix 10: reader"),
               ("mainmenu", mainmenu, "vantorix 10: main menu"),
               ("closer", closer, "vantorix 10: exit screen"))
    for name, make, title in screens:
        make().save(os.path.join(out, name + ".bin"), title)


if __name__ == "__main__":
    main()
