#!/usr/bin/env python3
"""Writes the animation data of the sample game's two bundles.

game/bundles/loading/  the loading animation (library "loading")
game/bundles/goodend/  the good-ending movie (library "goodend")

Each folder gets its library.json, its animation data file and, for the
good ending, two small pictures. The output is committed; run this again
after changing the drawings here, then tools/make_bundles.py zips them.
Standard library only; the output is the same on every run.

Data conventions: lengths and positions in twips (1/20 pixel), matrices as
[a, b, c, d, tx, ty] with tx and ty in twips, colour transforms as eight
numbers stored twenty times their value. Glyph-free texts are drawn as
stroked shapes from the small stroke alphabet below.
"""

import json
import math
import os
import random
import struct
import sys
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
BUNDLES = os.path.join(ROOT, "game", "bundles")
LIBRARY_TYPE = "swf.exporters.animate.AnimateLibrary"

# Drawing command codes.
BITMAP_FILL, SOLID_FILL, GRADIENT_FILL, NO_LINE, CURVE_TO, END_FILL, LINE_STYLE, LINE_TO, MOVE_TO = range(9)
# Gradients span 32768 twips (1638.4 pixels) before their matrix.
GRADIENT_SIDE = 1638.4


def tw(px):
    """Pixels to whole twips."""
    return int(round(px * 20))


def num(x):
    """A number as short as it can be written exactly enough."""
    r = round(x, 4)
    return int(r) if r == int(r) else r


# ---------------------------------------------------------------- matrices

def matrix(x=0.0, y=0.0, sx=1.0, sy=1.0, rot=0.0):
    """Scale, then rotate (degrees), then move to (x, y) pixels."""
    c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    return [num(sx * c), num(sx * s), num(-sy * s), num(sy * c), tw(x), tw(y)]


def gradient_box(x, y, w, h, rot=0.0):
    """The gradient matrix that stretches the gradient over a box (pixels);
    rot 90 runs it from top to bottom."""
    if rot == 90:
        return [0, num(h / GRADIENT_SIDE), num(-w / GRADIENT_SIDE), 0, tw(x + w / 2), tw(y + h / 2)]
    return [num(w / GRADIENT_SIDE), 0, 0, num(h / GRADIENT_SIDE), tw(x + w / 2), tw(y + h / 2)]


def colour(alpha=1.0, mult=1.0, add=0.0):
    """A colour transform: colour multiplier, alpha multiplier, colour offset."""
    return [num(mult * 20)] * 3 + [num(alpha * 20)] + [num(add * 20)] * 3 + [0]


# ---------------------------------------------------------------- filters (lengths in pixels)

def glow_filter(rgb, alpha, blur, strength, quality=1, inner=False, knockout=False):
    return [3, rgb, num(alpha), num(blur), num(blur), num(strength), quality, inner, knockout]


def drop_shadow_filter(distance, angle, rgb, alpha, blur, strength=1, quality=1, inner=False, knockout=False,
                       hide=False):
    return [2, num(distance), num(angle), rgb, num(alpha), num(blur), num(blur), num(strength), quality, inner,
            knockout, hide]


# ---------------------------------------------------------------- drawing

class Pen:
    """Builds a flat drawing-command list in pixels."""

    def __init__(self):
        self.cmd = []

    def fill(self, rgb, alpha=1.0):
        self.cmd += [SOLID_FILL, rgb, num(alpha)]
        return self

    def gradient(self, kind, colours, alphas, ratios, box, spread="pad", focal=0):
        self.cmd += [GRADIENT_FILL, kind, colours, [num(a) for a in alphas], ratios, box, spread, "rgb", focal]
        return self

    def bitmap(self, symbol, m, repeat=False, smooth=True):
        self.cmd += [BITMAP_FILL, symbol, m, repeat, smooth]
        return self

    def line(self, width, rgb, alpha=1.0, caps="round", joints="round"):
        self.cmd += [LINE_STYLE, tw(width), rgb, num(alpha), False, "normal", caps, joints, 3]
        return self

    def no_line(self):
        self.cmd += [NO_LINE]
        return self

    def end(self):
        self.cmd += [END_FILL]
        return self

    def move(self, x, y):
        self.cmd += [MOVE_TO, tw(x), tw(y)]
        return self

    def to(self, x, y):
        self.cmd += [LINE_TO, tw(x), tw(y)]
        return self

    def curve(self, cx, cy, x, y):
        self.cmd += [CURVE_TO, tw(cx), tw(cy), tw(x), tw(y)]
        return self

    def ellipse(self, cx, cy, rx, ry):
        """Eight quadratic arcs; the control points sit on the circumscribed octagon."""
        k = 1 / math.cos(math.pi / 8)
        self.move(cx + rx, cy)
        for i in range(8):
            a0, a1 = i * math.pi / 4, (i + 1) * math.pi / 4
            am = (a0 + a1) / 2
            self.curve(cx + rx * k * math.cos(am), cy + ry * k * math.sin(am), cx + rx * math.cos(a1), cy + ry * math.sin(a1))
        return self

    def rect(self, x, y, w, h):
        return self.move(x, y).to(x + w, y).to(x + w, y + h).to(x, y + h).to(x, y)

    def round_rect(self, x, y, w, h, r):
        r = min(r, w / 2, h / 2)
        self.move(x + r, y).to(x + w - r, y).curve(x + w, y, x + w, y + r)
        self.to(x + w, y + h - r).curve(x + w, y + h, x + w - r, y + h)
        self.to(x + r, y + h).curve(x, y + h, x, y + h - r)
        self.to(x, y + r).curve(x, y, x + r, y)
        return self


# ---------------------------------------------------------------- stroke alphabet
# Cap height 1, the top at y 0 and the baseline at y 1; lower case reaches
# up to y 0.44. Each letter: advance width and strokes of M, L, Q, E ops.

XH = 0.44
BOWL = ("E", 0.27, 0.72, 0.26, 0.28)
LETTERS = {
    "L": (0.58, [[("M", 0, 0), ("L", 0, 1), ("L", 0.52, 1)]]),
    "E": (0.58, [[("M", 0.54, 0), ("L", 0, 0), ("L", 0, 1), ("L", 0.54, 1)], [("M", 0, 0.5), ("L", 0.44, 0.5)]]),
    "C": (0.74, [[("M", 0.7, 0.2), ("Q", 0.58, 0, 0.38, 0), ("Q", 0, 0, 0, 0.5), ("Q", 0, 1, 0.38, 1),
                  ("Q", 0.58, 1, 0.7, 0.8)]]),
    "G": (0.76, [[("M", 0.7, 0.2), ("Q", 0.58, 0, 0.38, 0), ("Q", 0, 0, 0, 0.5), ("Q", 0, 1, 0.38, 1),
                  ("Q", 0.62, 1, 0.72, 0.82), ("L", 0.72, 0.58), ("L", 0.44, 0.58)]]),
    "o": (0.58, [[("E", 0.29, 0.72, 0.27, 0.28)]]),
    "a": (0.6, [[BOWL], [("M", 0.54, XH), ("L", 0.54, 1)]]),
    "d": (0.6, [[BOWL], [("M", 0.54, 0), ("L", 0.54, 1)]]),
    "g": (0.6, [[BOWL], [("M", 0.54, XH), ("L", 0.54, 1.08), ("Q", 0.54, 1.32, 0.28, 1.32), ("Q", 0.1, 1.32, 0.03, 1.22)]]),
    "i": (0.14, [[("M", 0.07, XH), ("L", 0.07, 1)], [("M", 0.07, 0.2), ("L", 0.07, 0.21)]]),
    "l": (0.14, [[("M", 0.07, 0), ("L", 0.07, 1)]]),
    "n": (0.56, [[("M", 0, XH), ("L", 0, 1)], [("M", 0, 0.66), ("Q", 0, XH, 0.26, XH), ("Q", 0.52, XH, 0.52, 0.68),
                                               ("L", 0.52, 1)]]),
    "c": (0.52, [[("M", 0.5, 0.54), ("Q", 0.42, XH, 0.28, XH), ("Q", 0, XH, 0, 0.72), ("Q", 0, 1, 0.28, 1),
                  ("Q", 0.42, 1, 0.5, 0.9)]]),
    "k": (0.5, [[("M", 0, 0), ("L", 0, 1)], [("M", 0.46, XH), ("L", 0, 0.78)], [("M", 0.16, 0.66), ("L", 0.48, 1)]]),
    " ": (0.3, []),
}
LETTER_GAP = 0.16


def text_width(text, size):
    return sum(LETTERS[ch][0] for ch in text) * size + LETTER_GAP * size * (len(text) - 1)


def write_text(pen, text, x, y, size):
    """Strokes `text` with its top-left corner at (x, y), cap height `size` pixels."""
    for ch in text:
        width, strokes = LETTERS[ch]
        for stroke in strokes:
            for op in stroke:
                if op[0] == "M":
                    pen.move(x + op[1] * size, y + op[2] * size)
                elif op[0] == "L":
                    pen.to(x + op[1] * size, y + op[2] * size)
                elif op[0] == "Q":
                    pen.curve(x + op[1] * size, y + op[2] * size, x + op[3] * size, y + op[4] * size)
                elif op[0] == "E":
                    pen.ellipse(x + op[1] * size, y + op[2] * size, op[3] * size, op[4] * size)
        x += (width + LETTER_GAP) * size
    return pen


def word(text, size, rgb, alpha=1.0, stroke=0.13):
    """A word centred on (0, 0)."""
    w = text_width(text, size)
    pen = Pen().line(size * stroke, rgb, alpha)
    return write_text(pen, text, -w / 2, -size / 2, size).cmd


# ---------------------------------------------------------------- symbols and timelines

class Library:
    def __init__(self):
        self.symbols = []
        self.next_id = 1

    def add(self, kind, **fields):
        sid = self.next_id
        self.next_id += 1
        self.symbols.append(dict({"type": kind, "id": sid}, **fields))
        return sid

    def shape(self, commands):
        return self.add(4, commands=commands)

    def bitmap(self, path, alpha=None, class_name=None):
        fields = {"path": path, "smooth": True}
        if alpha:
            fields["alpha"] = alpha
        if class_name:
            fields["className"] = class_name
        return self.add(0, **fields)

    def sprite(self, timeline, class_name=None):
        fields = {"frames": timeline.frames()}
        if class_name:
            fields["className"] = class_name
        return self.add(5, **fields)

    def dump(self, frame_rate, root_symbol):
        root = next(i for i, s in enumerate(self.symbols) if s["id"] == root_symbol)
        lines = [json.dumps(s, separators=(",", ":")) for s in self.symbols]
        return ('{"version":"1.0","frameRate":%s,"root":%d,"symbols":[\n' % (num(frame_rate), root)
                + ",\n".join(lines) + "\n]}\n")


class Timeline:
    """Frame records of one sprite; frames count from 1."""

    def __init__(self, total):
        self.total = total
        self.records = [[] for _ in range(total)]
        self.labels = {}

    def create(self, frame, inst, symbol, depth, m=None, ct=None, name=None, **fields):
        """`fields`: further record fields as the data file names them
        ("clipDepth", "filters", "blendMode", "visible")."""
        r = {"type": 0, "id": inst, "symbol": symbol, "depth": depth}
        if m is not None:
            r["matrix"] = m
        if ct is not None:
            r["colorTransform"] = ct
        if name:
            r["name"] = name
        r.update(fields)
        self.records[frame - 1].append(r)

    def update(self, frame, inst, m=None, ct=None, **fields):
        r = {"type": 1, "id": inst}
        if m is not None:
            r["matrix"] = m
        if ct is not None:
            r["colorTransform"] = ct
        r.update(fields)
        self.records[frame - 1].append(r)

    def destroy(self, frame, inst):
        self.records[frame - 1].append({"type": 2, "id": inst})

    def frames(self):
        out = []
        for i, records in enumerate(self.records):
            f = {"objects": records}
            if i + 1 in self.labels:
                f["label"] = self.labels[i + 1]
            out.append(f)
        return out


def ease_out(t):
    t = min(max(t, 0.0), 1.0)
    return 1 - (1 - t) ** 3


def ease_in_out(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def span(frame, start, end):
    """Progress 0..1 of `frame` through start..end."""
    return 0.0 if frame <= start else 1.0 if frame >= end else (frame - start) / (end - start)


# ---------------------------------------------------------------- the loading animation

ROSE = 0xE0806F
ROSE_DEEP = 0xC9624F
PEACH = 0xF6B48F
CREAM = 0xFFF8F2

LOADING_FRAMES = 24


def make_loading():
    """The controller shows this clip 200 pixels to the left, so the art is
    drawn around x 600 to sit at the centre of the 800 by 600 stage, low
    under the title's window grid. The animated clip's children, bottom to
    top: a panel clip (the clip the loader stops), the word "Loading", an
    animated ellipsis, a spinner, the bar's track and its fill. Frames 1 and
    2 are shown while loading; from frame 3 the bar fills, the word blinks
    (the loader hides it on frame 5 and shows it on frame 8, when it also
    hides the ellipsis), and from frame 19 a check mark and "Click" invite
    the first click. The clip rests on frame 23."""
    lib = Library()
    cx, cy = 600, 505  # centre of the art in the clip's space

    panel_shape = lib.shape(Pen().fill(CREAM, 0.82).line(1.5, ROSE, 0.55)
                            .round_rect(cx - 150, cy - 40, 300, 84, 18).end().cmd)
    panel = Timeline(1)
    panel.create(1, 1, panel_shape, 1)
    panel_clip = lib.sprite(panel, "LoadingPanel")

    word_shape = lib.shape(word("Loading", 20, ROSE_DEEP))

    dot_shape = lib.shape(Pen().fill(ROSE_DEEP).ellipse(0, 0, 2.2, 2.2).end().cmd)
    ellipsis = Timeline(12)
    for i in range(3):
        for f in (1, 4, 7, 10):
            on = i <= (f - 1) // 3 and f < 10
            if f == 1:
                ellipsis.create(1, i + 1, dot_shape, i + 1, matrix(i * 7, 0), colour(1.0 if on else 0.2))
            else:
                ellipsis.update(f, i + 1, ct=colour(1.0 if on else 0.2))
    ellipsis_clip = lib.sprite(ellipsis, "LoadingEllipsis")

    spin_dot = lib.shape(Pen().fill(ROSE).ellipse(0, 0, 3.2, 3.2).end().cmd)
    spinner = Timeline(8)
    fade = [1.0, 0.75, 0.55, 0.42, 0.32, 0.25, 0.2, 0.2]
    for f in range(1, 9):
        for i in range(8):
            a = fade[(f - 1 - i) % 8]
            if f == 1:
                ang = math.radians(i * 45 - 90)
                spinner.create(1, i + 1, spin_dot, i + 1, matrix(12 * math.cos(ang), 12 * math.sin(ang)), colour(a))
            else:
                spinner.update(f, i + 1, ct=colour(a))
    spinner_clip = lib.sprite(spinner, "LoadingSpinner")

    bar_w, bar_h = 200, 8
    bar_x, bar_y = cx - bar_w / 2, cy + 16
    track = lib.shape(Pen().fill(0xFFFFFF, 0.9).line(1, ROSE, 0.7).round_rect(-1, -1, bar_w + 2, bar_h + 2, 5).end().cmd)
    bar_fill = lib.shape(Pen().gradient("linear", [ROSE, PEACH], [1, 1], [0, 255], gradient_box(0, 0, bar_w, bar_h))
                         .round_rect(0, 0, bar_w, bar_h, 4).end().cmd)

    check = lib.shape(Pen().line(3.2, ROSE_DEEP).move(-7, 0).to(-2, 5).to(8, -6).cmd)
    click_word = lib.shape(word("Click", 18, ROSE_DEEP))
    arrow_shape = lib.shape(Pen().fill(ROSE).move(-4, -6).to(6, 0).to(-4, 6).to(-4, -6).end().cmd)
    arrow = Timeline(16)
    for f in range(1, 17):
        dx = 3 * math.sin((f - 1) / 16 * 2 * math.pi)
        if f == 1:
            arrow.create(1, 1, arrow_shape, 1, matrix(dx, 0))
        else:
            arrow.update(f, 1, m=matrix(dx, 0))
    arrow_clip = lib.sprite(arrow, "LoadingArrow")

    # The animated clip.
    anim = Timeline(LOADING_FRAMES)
    word_x = cx + 12
    anim.create(1, 1, panel_clip, 1, name="panel")
    anim.create(1, 2, word_shape, 2, matrix(word_x, cy - 12), name="word")
    anim.create(1, 3, ellipsis_clip, 3, matrix(word_x + text_width("Loading", 20) / 2 + 8, cy - 4), name="ellipsis")
    anim.create(1, 4, spinner_clip, 4, matrix(word_x - text_width("Loading", 20) / 2 - 24, cy - 12), name="spinner")
    anim.create(1, 5, track, 5, matrix(bar_x, bar_y), name="track")
    anim.create(1, 6, bar_fill, 6, matrix(bar_x, bar_y, sx=0.3), name="bar")
    for f in range(3, 17):
        anim.update(f, 6, m=matrix(bar_x, bar_y, sx=0.3 + 0.7 * ease_in_out(span(f, 3, 16))))
    # The full bar flashes once.
    anim.update(17, 6, ct=colour(add=60))
    anim.update(18, 6, ct=colour(add=25))
    anim.update(19, 6, ct=colour())
    # "Loading" gives way to the invitation.
    for inst in (2, 3, 4):
        anim.destroy(19, inst)
    anim.create(19, 7, check, 7, matrix(cx - 42, cy - 10), colour(0), name="check")
    anim.create(19, 8, click_word, 8, matrix(cx + 4, cy - 12), colour(0), name="click")
    anim.create(19, 9, arrow_clip, 9, matrix(cx + 44, cy - 12), colour(0), name="arrow")
    for f in range(20, LOADING_FRAMES):
        a = ease_out(span(f, 19, 23))
        for inst in (7, 8, 9):
            anim.update(f, inst, ct=colour(a))
    animated = lib.sprite(anim, "LoadingAnimation")

    root = Timeline(1)
    root.create(1, 1, animated, 1, name="loading")
    root_id = lib.sprite(root)

    manifest = {
        "name": "loading",
        "libraryType": LIBRARY_TYPE,
        "libraryArgs": ["loading.json", "9mado-loading"],
        "assets": [{"id": "loading.json", "path": "loading.json", "type": "TEXT"}],
    }
    return {"library.json": json.dumps(manifest, indent=2) + "\n", "loading.json": lib.dump(24, root_id)}


# ---------------------------------------------------------------- the good-ending movie

GOODEND_FRAMES = 100
W, H = 800, 600
HORIZON = 430


def png(width, height, rows, grey=False):
    """A PNG of 8-bit RGB (or grey) rows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 0 if grey else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def sparkle_pictures(size=32):
    """A warm white glint: its colours, and a grey star-shaped glow that
    becomes its alpha channel."""
    colour_rows, alpha_rows = [], []
    c = (size - 1) / 2
    for y in range(size):
        crow, arow = [], []
        for x in range(size):
            dx, dy = (x - c) / c, (y - c) / c
            d = math.hypot(dx, dy)
            warm = max(0.0, 1 - d)
            crow += [255, int(236 + 19 * warm), int(190 + 65 * warm)]
            glow = max(0.0, 1 - d) ** 2
            rays = max(0.0, 1 - abs(dx) * 9) * max(0.0, 1 - abs(dy)) + max(0.0, 1 - abs(dy) * 9) * max(0.0, 1 - abs(dx))
            arow.append(min(255, int(255 * min(1.0, glow * 1.4 + rays * 0.9))))
        colour_rows.append(crow)
        alpha_rows.append(arow)
    return png(size, size, colour_rows), png(size, size, alpha_rows, grey=True)


def hill_shape(points, rgb, top_rgb=None):
    """A filled ridge through `points` (x, y) down to the bottom edge."""
    pen = Pen()
    if top_rgb is None:
        pen.fill(rgb)
    else:
        top = min(p[1] for p in points)
        pen.gradient("linear", [top_rgb, rgb], [1, 1], [0, 255], gradient_box(0, top, W, H - top, 90))
    pen.move(-10, H + 10).to(points[0][0], points[0][1])
    for i in range(1, len(points) - 1, 2):
        pen.curve(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1])
    return pen.to(W + 10, H + 10).to(-10, H + 10).end().cmd


def petal_commands(rgb_a, rgb_b):
    """A cherry petal about 16 by 11 pixels around (0, 0), notched at its tip."""
    return (Pen().gradient("linear", [rgb_a, rgb_b], [1, 1], [0, 255], gradient_box(-8, -6, 16, 12))
            .move(-8, 0).curve(-6, -6, 2, -5.5).curve(6, -5, 8, -2).to(6, 0).to(8, 2)
            .curve(6, 5, 2, 5.5).curve(-6, 6, -8, 0).end().cmd)


def make_goodend():
    """A sunrise over soft hills. The sequence player starts the clip on
    frame 100 (this last frame, made to look like frame 1), lets it wrap to
    frame 1 and stops it on frame 99, so frames 1 to 99 play as the movie:
    night fades, the sun climbs behind the hills, rays and glints bloom,
    petals rise, and "Good End" appears."""
    lib = Library()
    rng = random.Random(9)

    sky_day = lib.shape(Pen().gradient("linear", [0xF3A48E, 0xFAD2B4, 0xFFF0D2], [1, 1, 1], [0, 140, 255],
                                       gradient_box(0, 0, W, HORIZON + 40, 90)).rect(0, 0, W, H).end().cmd)
    sky_night = lib.shape(Pen().gradient("linear", [0x16193A, 0x3A2F5E, 0x7A577A], [1, 1, 1], [0, 150, 255],
                                         gradient_box(0, 0, W, HORIZON + 40, 90)).rect(0, 0, W, H).end().cmd)
    stars = Pen().fill(0xFFFFFF, 0.9)
    for _ in range(46):
        r = rng.choice([0.8, 1.0, 1.2, 1.6])
        stars.ellipse(rng.uniform(10, W - 10), rng.uniform(10, HORIZON - 60), r, r)
    stars_shape = lib.shape(stars.end().cmd)

    glow = lib.shape(Pen().gradient("radial", [0xFFF3C4, 0xFFD89A, 0xFFC987], [0.85, 0.35, 0], [0, 110, 255],
                                    gradient_box(-230, -230, 460, 460)).ellipse(0, 0, 230, 230).end().cmd)
    sun = lib.shape(Pen().gradient("radial", [0xFFFBE8, 0xFFE39A, 0xFFB45E], [1, 1, 1], [0, 150, 255],
                                   gradient_box(-58, -58, 116, 116)).ellipse(0, 0, 58, 58).end().cmd)
    rays = Pen()
    for i in range(12):
        a = math.radians(i * 30)
        b0, b1 = a - math.radians(4), a + math.radians(4)
        rays.fill(0xFFF1C9, 0.5).move(0, 0).to(420 * math.cos(b0), 420 * math.sin(b0)) \
            .to(420 * math.cos(b1), 420 * math.sin(b1)).to(0, 0).end()
    rays_shape = lib.shape(rays.cmd)

    far_hills = lib.shape(hill_shape([(0, 380), (120, 330), (240, 372), (360, 410), (470, 360), (590, 318),
                                      (700, 352), (760, 372), (810, 350)], 0xA9C69A, 0xC9DDB4))
    near_hills = lib.shape(hill_shape([(0, 470), (160, 410), (330, 455), (480, 495), (600, 440), (700, 410),
                                       (810, 445)], 0x7FAE7C, 0x9CC48F))

    petal_a = lib.shape(petal_commands(0xFFD6E0, 0xF39AB3))
    petal_b = lib.shape(petal_commands(0xFFE8EE, 0xF7B7C8))
    # A tumbling petal: its width swings through zero as it turns over.
    petal_clips = []
    for shape_id in (petal_a, petal_b):
        tumble = Timeline(24)
        for f in range(1, 25):
            t = (f - 1) / 24 * 2 * math.pi
            m = matrix(0, 0, sx=max(0.15, abs(math.cos(t))), sy=1, rot=20 * math.sin(t))
            if f == 1:
                tumble.create(1, 1, shape_id, 1, m)
            else:
                tumble.update(f, 1, m=m)
        petal_clips.append(lib.sprite(tumble, "GoodEndPetal" if shape_id == petal_a else None))

    sparkle = lib.bitmap("sparkle.png", alpha="sparkle_alpha.png", class_name="GoodEndSparkle")
    title = lib.shape(word("Good End", 44, 0xFFFFFF, stroke=0.12))
    # A soft disc: the glints show only in the halo around the sun.
    halo = lib.shape(Pen().gradient("radial", [0xFFFFFF, 0xFFFFFF, 0xFFFFFF], [1, 1, 0], [0, 200, 255],
                                    gradient_box(-100, -100, 200, 200)).ellipse(0, 0, 100, 100).end().cmd)

    t = Timeline(GOODEND_FRAMES)
    sun_x = 430
    sun_y = lambda f: 560 - 300 * ease_out(span(f, 1, 80))  # noqa: E731

    def opening_scene(frame):
        """The first frame's picture: deep dusk, the sun below the hills."""
        t.create(frame, 1, sky_day, 1)
        t.create(frame, 2, sky_night, 2, ct=colour(1))
        t.create(frame, 3, stars_shape, 3, ct=colour(1))
        t.create(frame, 4, glow, 4, matrix(sun_x, sun_y(1)), colour(0.35))
        t.create(frame, 6, sun, 6, matrix(sun_x, sun_y(1)))
        t.create(frame, 7, far_hills, 7, ct=colour(mult=0.35))
        t.create(frame, 8, near_hills, 8, ct=colour(mult=0.25))

    opening_scene(1)
    for f in range(2, GOODEND_FRAMES):
        night = 1 - ease_in_out(span(f, 1, 62))
        t.update(f, 2, ct=colour(night))
        if f <= 45:
            t.update(f, 3, ct=colour(1 - ease_in_out(span(f, 1, 45))))
        t.update(f, 4, m=matrix(sun_x, sun_y(f), sx=0.8 + 0.4 * ease_out(span(f, 1, 90)),
                                sy=0.8 + 0.4 * ease_out(span(f, 1, 90))), ct=colour(0.35 + 0.65 * ease_out(span(f, 10, 70))))
        t.update(f, 6, m=matrix(sun_x, sun_y(f)))
        t.update(f, 7, ct=colour(mult=0.35 + 0.65 * ease_in_out(span(f, 5, 70))))
        t.update(f, 8, ct=colour(mult=0.25 + 0.75 * ease_in_out(span(f, 5, 72))))
    t.destroy(46, 3)

    # Rays bloom behind the sun and turn slowly.
    t.create(40, 5, rays_shape, 5, matrix(sun_x, sun_y(40)), colour(0))
    for f in range(41, GOODEND_FRAMES):
        t.update(f, 5, m=matrix(sun_x, sun_y(f), rot=(f - 40) * 0.6), ct=colour(0.55 * ease_out(span(f, 40, 75))))

    # Petals rise from below the stage and drift with the breeze. Each rises
    # in a looping clip of its own, so they keep rising while the movie rests.
    risers = []
    for v, (speed, sway, turns) in enumerate([(5.5, 22, 2), (4.6, 30, 1), (6.6, 16, 3)]):
        period = int((H + 60) / speed)
        rise = Timeline(period)
        for k in range(period):
            m = matrix(sway * math.sin(2 * math.pi * turns * k / period), -k * speed, rot=k * 3)
            if k == 0:
                rise.create(1, 1, petal_clips[v % 2], 1, m)
            else:
                rise.update(k + 1, 1, m=m)
        risers.append(lib.sprite(rise))
    for n in range(16):
        start = 12 + n * 5 + rng.randint(0, 3)
        scale = rng.uniform(0.8, 1.35)
        t.create(start, 20 + n, risers[n % 3], 40 + n, matrix(rng.uniform(40, W - 40), H + 20, sx=scale, sy=scale))

    # Glints twinkle around the risen sun, seen through the halo (a mask at
    # depth 59 over the glints' depths 60 to 64); the outer ones drift away
    # and fade out as they leave it.
    t.create(66, 69, halo, 59, matrix(sun_x, sun_y(66), sx=1.5, sy=1.5), name="halo", clipDepth=64)
    for f in range(67, GOODEND_FRAMES):
        t.update(f, 69, m=matrix(sun_x, sun_y(f), sx=1.5, sy=1.5))
    glints = [(-75, -35, 0.9, 0), (70, -55, 0.7, 0), (-30, -90, 0.6, 0.1), (115, 20, 0.8, 0.4), (-125, 30, 0.55, 0.5)]
    for i, (dx, dy, s, drift) in enumerate(glints):
        start = 66 + i * 4
        inst = 70 + i
        for f in range(start, GOODEND_FRAMES):
            pulse = 0.55 + 0.45 * math.sin((f - start) * 0.45 + i)
            size = s * (0.7 + 0.3 * pulse)
            out = 1 + drift * span(f, start, GOODEND_FRAMES - 1)
            m = matrix(sun_x + dx * out - 16 * size, sun_y(f) + dy * out - 16 * size, sx=size, sy=size)
            a = ease_out(span(f, start, start + 6)) * pulse
            if f == start:
                t.create(f, inst, sparkle, 60 + i, m, colour(a), name="glint%d" % i)
            else:
                t.update(f, inst, m=m, ct=colour(a))

    # The title, with a soft shadow and a warm glow.
    title_filters = [drop_shadow_filter(3, 45, ROSE_DEEP, 0.55, 2), glow_filter(0xFFE7A8, 0.85, 10, 2, quality=2)]
    t.create(70, 81, title, 81, matrix(W / 2, 120), colour(0), name="title", filters=title_filters)
    for f in range(71, GOODEND_FRAMES):
        a = ease_out(span(f, 70, 90))
        rise = 12 * (1 - a)
        t.update(f, 81, m=matrix(W / 2, 120 + rise), ct=colour(a))

    # The last frame looks like the first, since the player shows it once
    # before the movie wraps round to frame 1.
    alive = set()
    for f in range(GOODEND_FRAMES - 1):
        for r in t.records[f]:
            if r["type"] == 0:
                alive.add(r["id"])
            elif r["type"] == 2:
                alive.discard(r["id"])
    for inst in sorted(alive):
        t.destroy(GOODEND_FRAMES, inst)
    opening_scene(GOODEND_FRAMES)

    root_id = lib.sprite(t)
    manifest = {
        "name": "goodend",
        "libraryType": LIBRARY_TYPE,
        "libraryArgs": ["goodend.json", "9mado-goodend"],
        "assets": [
            {"id": "goodend.json", "path": "goodend.json", "type": "TEXT"},
            {"id": "sparkle.png", "path": "sparkle.png", "type": "IMAGE"},
            {"id": "sparkle_alpha.png", "path": "sparkle_alpha.png", "type": "IMAGE"},
        ],
    }
    colour_png, alpha_png = sparkle_pictures()
    return {
        "library.json": json.dumps(manifest, indent=2) + "\n",
        "goodend.json": lib.dump(24, root_id),
        "sparkle.png": colour_png,
        "sparkle_alpha.png": alpha_png,
    }


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, content in files.items():
        data = content.encode("utf-8") if isinstance(content, str) else content
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    write(os.path.join(BUNDLES, "loading"), make_loading())
    write(os.path.join(BUNDLES, "goodend"), make_goodend())
    print("wrote", os.path.relpath(BUNDLES, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
