#!/usr/bin/python3
"""Draw the editor's images: skins, skin-mode buttons, icons, fader thumb and logos.

Usage:
    make_editor_artwork.py --font <Roboto-Medium.ttf> --out <dir>

Writes the ten PNG files of ARTWORK into <dir> under the names the editor's
resource table uses ("Light Mode Skin.png", ...), every one 8-bit RGBA. The
skins are 1652x1078, the editor's design size; everything the views draw on
top of them (meters, fader thumb, icons, labels) is placed from the same
design rectangles as the views, kept in this file as SKIN_* constants.

Everything is drawn in code with Pillow; the only input is the typeface.
The same font file and Pillow version give byte-identical PNGs.
"""

import argparse
import math
import os
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.stderr.write("make_editor_artwork: Pillow is missing "
                     "(install the Debian package python3-pil)\n")
    sys.exit(2)


class ArtworkError(Exception):
    pass


# Design rectangles of the editor's children, in skin pixels (x, y, w, h).
# They must agree with the editor's DefaultPositions: the skin draws the
# static parts (wells, track, scales) exactly under the live views.
SKIN_W, SKIN_H = 1652, 1078
SKIN_SPEAKER_VIEW = (400, 84, 798, 960)
SKIN_FADER = (1312, 250, 124, 634)
SKIN_METER_IN = (174, 274, 56, 574)
SKIN_METER_OUT = (1450, 274, 56, 574)
SKIN_CONTROL_STRIP = (420, 900, 754, 124)
SKIN_GAIN_LABEL = (1340, 892, 180, 40)
SKIN_LAYOUT_LIST = (106, 892, 196, 44)

# Speaker positions are in layout units of 1/480 of the view's height,
# relative to a point 38 units above the view's centre (the listener).
LAYOUT_UNIT = SKIN_SPEAKER_VIEW[3] / 480.0
LISTENER = (SKIN_SPEAKER_VIEW[0] + SKIN_SPEAKER_VIEW[2] / 2.0,
            SKIN_SPEAKER_VIEW[1] + SKIN_SPEAKER_VIEW[3] / 2.0 - 38 * LAYOUT_UNIT)
RING_EAR = 172.5 * LAYOUT_UNIT
RING_BOTTOM = 115.0 * LAYOUT_UNIT
RING_UPPER = 57.5 * LAYOUT_UNIT

# The level meter leaves an 8-pixel clip band on top and fills the rest with
# this colour; the skin under it uses the same, so the unpainted rows of the
# band and the gaps between bars do not show as stripes.
METER_BACKGROUND = (45, 45, 45)
METER_CLIP_BAND = 8
METER_FLOOR_DB = -72.0

# Master Gain runs linearly from -48 dB (normalised 0) to +12 dB (1).
GAIN_MIN_DB, GAIN_MAX_DB = -48.0, 12.0
THUMB_W, THUMB_H = 124, 148
# Width of the fader's grab strip (the editor's faderEffectiveWidth).
THUMB_GRIP_W = 48

ACCENT = (255, 152, 152)
TEXT_GREY = (114, 106, 114)
CONTROL_GREY = (155, 166, 175)
INK = (34, 34, 48)

THEMES = {
    "light": {
        "bg_top": (238, 241, 245), "bg_bottom": (218, 224, 232),
        "card": (246, 248, 251), "card_edge": (255, 255, 255),
        "shadow": 0.14,
        "stage_centre": (247, 249, 251), "stage_edge": (226, 231, 237),
        "stage_edge_line": (208, 215, 223),
        "ring": (170, 180, 191), "ring_faint": (196, 204, 213),
        "spoke": (214, 220, 227),
        "head": (206, 213, 222), "head_line": (160, 171, 183),
        "title": INK, "subtitle": TEXT_GREY, "caption": (140, 151, 162),
        "tick": (178, 187, 197), "well_edge": (206, 213, 221),
        "slot": (58, 62, 70), "plate": (236, 240, 245),
        "toggle_track": (222, 228, 235), "toggle_knob_top": (255, 255, 255),
        "toggle_knob_bottom": (232, 236, 241), "toggle_idle": (150, 160, 171),
        "toggle_edge": (200, 208, 217),
    },
    "dark": {
        "bg_top": (36, 39, 46), "bg_bottom": (24, 26, 31),
        "card": (43, 47, 55), "card_edge": (54, 59, 68),
        "shadow": 0.40,
        "stage_centre": (46, 50, 58), "stage_edge": (33, 36, 42),
        "stage_edge_line": (52, 57, 65),
        "ring": (88, 97, 109), "ring_faint": (70, 77, 88),
        "spoke": (52, 57, 66),
        "head": (66, 72, 82), "head_line": (100, 109, 121),
        "title": (232, 236, 241), "subtitle": CONTROL_GREY,
        "caption": (125, 136, 147),
        "tick": (92, 101, 112), "well_edge": (62, 68, 78),
        "slot": (20, 22, 26), "plate": (36, 40, 47),
        "toggle_track": (27, 30, 35), "toggle_knob_top": (76, 82, 93),
        "toggle_knob_bottom": (58, 63, 72), "toggle_idle": (108, 117, 129),
        "toggle_edge": (62, 68, 78),
    },
}

ARTWORK = {
    # file name: (width, height)
    "Light Mode Skin.png": (SKIN_W, SKIN_H),
    "Dark Mode Skin.png": (SKIN_W, SKIN_H),
    "Light Mode Active.png": (264, 164),
    "Dark Mode Active.png": (264, 164),
    "Info Icon.png": (40, 40),
    "Help Icon.png": (40, 40),
    "Slider Thumb.png": (THUMB_W, THUMB_H),
    "Plugin Logo.png": (668, 87),
    "KELO Logo.png": (190, 152),
    "Navigation Close.png": (64, 64),
}
OPAQUE = ("Light Mode Skin.png", "Dark Mode Skin.png")


# ---------------------------------------------------------------------------
# Drawing surface

class Canvas:
    """An RGBA image drawn supersampled; coordinates are final pixels."""

    def __init__(self, size, ss, font_path, fill=(0, 0, 0, 0)):
        self.w, self.h = size
        self.ss = ss
        self.font_path = font_path
        self.img = Image.new("RGBA", (self.w * ss, self.h * ss), fill)
        self._fonts = {}

    def font(self, px):
        key = int(round(px * self.ss))
        if key not in self._fonts:
            self._fonts[key] = ImageFont.truetype(self.font_path, key)
        return self._fonts[key]

    def p(self, v):
        return v * self.ss

    def new_mask(self):
        m = Image.new("L", self.img.size, 0)
        return m, ImageDraw.Draw(m)

    def paint(self, mask, colour, alpha=1.0):
        """Composite a colour (RGB tuple) or an RGB(A) image through mask."""
        box = mask.getbbox()
        if box is None:
            return
        m = mask.crop(box)
        if alpha < 1.0:
            m = m.point(lambda v: int(v * alpha + 0.5))
        if isinstance(colour, tuple):
            layer = Image.new("RGBA", m.size, tuple(colour[:3]) + (0,))
        else:
            layer = colour.crop(box).convert("RGBA")
        layer.putalpha(m)
        self.img.alpha_composite(layer, dest=box[:2])

    def shadow(self, mask, blur, offset, alpha):
        dx, dy = offset
        shifted = ImageChops.offset(mask, int(self.p(dx)), int(self.p(dy)))
        soft = shifted.filter(ImageFilter.GaussianBlur(self.p(blur)))
        self.paint(soft, (0, 0, 0), alpha)

    def result(self):
        return self.img.reduce(self.ss) if self.ss > 1 else self.img.copy()


def box(c, x0, y0, x1, y1):
    return [c.p(x0), c.p(y0), c.p(x1), c.p(y1)]


def rrect_mask(c, x0, y0, x1, y1, r):
    m, d = c.new_mask()
    d.rounded_rectangle(box(c, x0, y0, x1, y1), radius=c.p(r), fill=255)
    return m


def circle_mask(c, cx, cy, r):
    m, d = c.new_mask()
    d.ellipse(box(c, cx - r, cy - r, cx + r, cy + r), fill=255)
    return m


def ring_mask(c, cx, cy, r, width):
    m, d = c.new_mask()
    d.ellipse(box(c, cx - r - width / 2.0, cy - r - width / 2.0,
                  cx + r + width / 2.0, cy + r + width / 2.0), fill=255)
    inner = r - width / 2.0
    d.ellipse(box(c, cx - inner, cy - inner, cx + inner, cy + inner), fill=0)
    return m


def line_mask(c, points, width, round_caps=True):
    m, d = c.new_mask()
    pts = [(c.p(x), c.p(y)) for x, y in points]
    d.line(pts, fill=255, width=max(1, int(round(c.p(width)))),
           joint="curve")
    if round_caps:
        r = c.p(width) / 2.0
        for x, y in (pts[0], pts[-1]):
            d.ellipse([x - r, y - r, x + r, y + r], fill=255)
    return m


def arc_mask(c, cx, cy, r, start, end, width):
    """Arc between two angles in degrees (0 = right, clockwise), round caps."""
    m, d = c.new_mask()
    d.arc(box(c, cx - r - width / 2.0, cy - r - width / 2.0,
              cx + r + width / 2.0, cy + r + width / 2.0),
          start, end, fill=255, width=max(1, int(round(c.p(width)))))
    for ang in (start, end):
        a = math.radians(ang)
        px, py = cx + r * math.cos(a), cy + r * math.sin(a)
        hw = width / 2.0
        d.ellipse(box(c, px - hw, py - hw, px + hw, py + hw), fill=255)
    return m


def vertical_gradient(size, y0, y1, top, bottom):
    """Full-size RGB image: top colour above y0, bottom below y1 (pixels)."""
    w, h = size
    column = Image.new("RGB", (1, h))
    span = max(1.0, float(y1 - y0))
    for y in range(h):
        t = min(1.0, max(0.0, (y - y0) / span))
        column.putpixel((0, y), tuple(int(round(a + (b - a) * t))
                                      for a, b in zip(top, bottom)))
    return column.resize((w, h), Image.NEAREST)


def radial_gradient(c, cx, cy, r, centre, edge):
    """Full-size RGB image going from centre colour to edge colour at r."""
    size = int(round(c.p(2 * r)))
    g = Image.radial_gradient("L").resize((size, size), Image.BILINEAR)
    # Pillow's gradient is the distance from the centre times sqrt(2), so
    # the edge of the inscribed disc (radius 128 of 256) reads 181.
    g = g.point(lambda v: min(255, int(v * 255 / 181.0 + 0.5)))
    inner = Image.new("RGB", (size, size), centre)
    outer = Image.new("RGB", (size, size), edge)
    disc = Image.composite(outer, inner, g)
    full = Image.new("RGB", c.img.size, edge)
    full.paste(disc, (int(round(c.p(cx - r))), int(round(c.p(cy - r)))))
    return full


def text_width(c, text, px, tracking=0.0):
    f = c.font(px)
    return (sum(f.getlength(ch) for ch in text) / c.ss
            + tracking * (len(text) - 1)) if tracking else f.getlength(text) / c.ss


def text_mask(c, x, y, text, px, anchor="ls", tracking=0.0, stroke=0.0):
    """Text at (x, y) with a Pillow anchor; tracking adds space per letter."""
    m, d = c.new_mask()
    f = c.font(px)
    sw = int(round(c.p(stroke)))
    if not tracking:
        d.text((c.p(x), c.p(y)), text, font=f, anchor=anchor, fill=255,
               stroke_width=sw, stroke_fill=255)
        return m
    total = text_width(c, text, px, tracking)
    if anchor[0] == "m":
        x -= total / 2.0
    elif anchor[0] == "r":
        x -= total
    cursor = c.p(x)
    for ch in text:
        d.text((cursor, c.p(y)), ch, font=f, anchor="l" + anchor[1],
               fill=255, stroke_width=sw, stroke_fill=255)
        cursor += f.getlength(ch) + c.p(tracking)
    return m


# ---------------------------------------------------------------------------
# Shared motifs

def draw_mark(c, cx, cy, size, head, waves, wave_alpha=(1.0, 0.55)):
    """The product mark: a listener's head seen from above, sound on both ears.

    size is the mark's overall width; the head is a third of it.
    """
    r = size / 6.0
    m, d = c.new_mask()
    for side in (-1, 1):
        ex = cx + side * r
        d.ellipse(box(c, ex - r * 0.22, cy - r * 0.34, ex + r * 0.22,
                      cy + r * 0.34), fill=255)
    d.polygon([(c.p(x), c.p(y)) for x, y in
               ((cx - r * 0.24, cy - r * 0.9), (cx + r * 0.24, cy - r * 0.9),
                (cx, cy - r * 1.16))], fill=255)
    d.ellipse(box(c, cx - r, cy - r, cx + r, cy + r), fill=255)
    c.paint(m, head)
    width = size * 0.055
    for radius, alpha in zip((r * 1.75, r * 2.55), wave_alpha):
        for centre in (0, 180):
            c.paint(arc_mask(c, cx, cy, radius, centre - 38, centre + 38,
                             width), waves, alpha)


def draw_sun(c, cx, cy, r, colour):
    c.paint(circle_mask(c, cx, cy, r), colour)
    for i in range(8):
        a = math.radians(i * 45)
        p0 = (cx + math.cos(a) * r * 1.45, cy + math.sin(a) * r * 1.45)
        p1 = (cx + math.cos(a) * r * 1.95, cy + math.sin(a) * r * 1.95)
        c.paint(line_mask(c, [p0, p1], r * 0.36), colour)


def draw_moon(c, cx, cy, r, colour):
    m = circle_mask(c, cx, cy, r)
    cut = circle_mask(c, cx + r * 0.55, cy - r * 0.45, r * 0.86)
    c.paint(ImageChops.subtract(m, cut), colour)


# ---------------------------------------------------------------------------
# Skins

def gain_y(db):
    fx, fy, fw, fh = SKIN_FADER
    offset = THUMB_H * (fw / float(THUMB_W)) * 0.5
    travel = fh - THUMB_H * (fw / float(THUMB_W))
    return fy + offset + travel * (GAIN_MAX_DB - db) / (GAIN_MAX_DB - GAIN_MIN_DB)


def meter_y(rect, db):
    x, y, w, h = rect
    m = h - METER_CLIP_BAND
    return y + METER_CLIP_BAND + m * (-db) / -METER_FLOOR_DB


def draw_card(c, t, x0, y0, x1, y1, r):
    m = rrect_mask(c, x0, y0, x1, y1, r)
    c.shadow(m, 14, (0, 6), t["shadow"])
    c.paint(m, t["card_edge"])
    c.paint(rrect_mask(c, x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5, r - 1.5),
            t["card"])


def draw_caption(c, t, cx, y, text, px=16):
    c.paint(text_mask(c, cx, y, text, px, anchor="ms", tracking=2.2),
            t["caption"])


def draw_meter(c, t, rect, scale_side):
    x, y, w, h = rect
    pad = 5
    well = rrect_mask(c, x - pad - 1.5, y - pad - 1.5, x + w + pad + 1.5,
                      y + h + pad + 1.5, 9.5)
    c.paint(well, t["well_edge"])
    c.paint(rrect_mask(c, x - pad, y - pad, x + w + pad, y + h + pad, 8),
            METER_BACKGROUND)
    marks = [0, -6, -12, -18, -24, -30, -36, -42, -48, -54, -60, -66, -72]
    labelled = (0, -6, -12, -24, -36, -48, -60, -72)
    for db in marks:
        yy = meter_y(rect, db)
        major = db in labelled
        length = 9 if major else 5
        if scale_side == "left":
            x1 = x - pad - 6
            pts = [(x1 - length, yy), (x1, yy)]
        else:
            x0 = x + w + pad + 6
            pts = [(x0, yy), (x0 + length, yy)]
        colour = ACCENT if db == 0 else t["tick"]
        c.paint(line_mask(c, pts, 2 if major else 1.5), colour)
        if major:
            label = "0" if db == 0 else "%d" % db
            if scale_side == "left":
                c.paint(text_mask(c, x - pad - 21, yy, label, 17, anchor="rm"),
                        t["caption"])
            else:
                c.paint(text_mask(c, x + w + pad + 21, yy, label, 17,
                                  anchor="lm"), t["caption"])


def draw_fader_track(c, t):
    fx, fy, fw, fh = SKIN_FADER
    cx = fx + fw / 2.0
    top, bottom = gain_y(GAIN_MAX_DB), gain_y(GAIN_MIN_DB)
    slot = rrect_mask(c, cx - 6, top - 14, cx + 6, bottom + 14, 6)
    c.paint(rrect_mask(c, cx - 7.5, top - 15.5, cx + 7.5, bottom + 15.5, 7.5),
            t["well_edge"])
    c.paint(slot, t["slot"])
    # The part of the slot above 0 dB glows faintly: that is where gain is added.
    c.paint(rrect_mask(c, cx - 2, top - 8, cx + 2, gain_y(0.0), 2), ACCENT,
            0.55)
    for step in range(11):
        db = GAIN_MAX_DB - 6 * step
        yy = gain_y(db)
        major = step % 2 == 0
        length = 16 if major else 9
        colour = ACCENT if db == 0 else t["tick"]
        w = 2 if major else 1.5
        c.paint(line_mask(c, [(cx - 14 - length, yy), (cx - 14, yy)], w),
                colour)
        c.paint(line_mask(c, [(cx + 14, yy), (cx + 14 + length, yy)], w),
                colour)
        if major:
            label = "+%d" % db if db > 0 else "%d" % db
            c.paint(text_mask(c, fx - 8, yy, label, 17, anchor="rm"),
                    t["caption"])


def draw_stage(c, t):
    lx, ly = LISTENER
    r = RING_EAR + 55
    disc = circle_mask(c, lx, ly, r)
    c.shadow(disc, 18, (0, 8), t["shadow"] * 0.8)
    c.paint(circle_mask(c, lx, ly, r + 1.5), t["stage_edge_line"])
    c.paint(disc, radial_gradient(c, lx, ly, r, t["stage_centre"],
                                  t["stage_edge"]))
    # Polar grid: a spoke every 30 degrees, front at the top.
    for i in range(12):
        a = math.radians(i * 30 - 90)
        p0 = (lx + math.cos(a) * RING_UPPER * 0.55, ly + math.sin(a) * RING_UPPER * 0.55)
        p1 = (lx + math.cos(a) * RING_EAR, ly + math.sin(a) * RING_EAR)
        c.paint(line_mask(c, [p0, p1], 1.5), t["spoke"])
    # Ear level: solid; bottom layer: dashed; upper layer: dotted.
    c.paint(ring_mask(c, lx, ly, RING_EAR, 2.5), t["ring"])
    dash = 360.0 / 72
    m, d = c.new_mask()
    for i in range(72):
        start = i * dash
        d.arc(box(c, lx - RING_BOTTOM - 1, ly - RING_BOTTOM - 1,
                  lx + RING_BOTTOM + 1, ly + RING_BOTTOM + 1),
              start, start + dash * 0.55, fill=255, width=int(c.p(2)))
    c.paint(m, t["ring_faint"])
    m, d = c.new_mask()
    for i in range(48):
        a = math.radians(i * 7.5)
        px, py = lx + math.cos(a) * RING_UPPER, ly + math.sin(a) * RING_UPPER
        d.ellipse(box(c, px - 1.6, py - 1.6, px + 1.6, py + 1.6), fill=255)
    c.paint(m, t["ring_faint"])
    # The listener, facing the front.
    head_r = 30
    for side in (-1, 1):
        ear = [lx + side * head_r - 6, ly - 11, lx + side * head_r + 6, ly + 11]
        m, d = c.new_mask()
        d.ellipse(box(c, *ear), fill=255)
        c.paint(m, t["head_line"])
    m, d = c.new_mask()
    d.polygon([(c.p(x), c.p(y)) for x, y in
               ((lx - 9, ly - head_r + 4), (lx + 9, ly - head_r + 4),
                (lx, ly - head_r - 10))], fill=255)
    c.paint(m, t["head_line"])
    c.paint(circle_mask(c, lx, ly, head_r + 1.5), t["head_line"])
    c.paint(circle_mask(c, lx, ly, head_r), t["head"])


def draw_header(c, t):
    cy = 44
    draw_mark(c, 118, cy, 60, t["title"], ACCENT)
    x = 164
    c.paint(text_mask(c, x, cy + 13, "KELO", 36, stroke=0.6, tracking=3),
            t["title"])
    x += text_width(c, "KELO", 36, 3) + 16
    c.paint(text_mask(c, x, cy + 13, "Processor Vesk", 36), t["subtitle"])
    c.paint(text_mask(c, SKIN_W - 66, cy + 9, "BRISQUEL", 18, anchor="rs",
                      tracking=4), t["caption"])


def draw_skin(font_path, theme):
    t = THEMES[theme]
    c = Canvas((SKIN_W, SKIN_H), 2, font_path)
    bg = vertical_gradient(c.img.size, 0, c.img.size[1], t["bg_top"],
                           t["bg_bottom"])
    c.img.paste(bg.convert("RGBA"))
    draw_header(c, t)

    # Left column: input meter and layout list.
    draw_card(c, t, 86, 196, 322, 962, 22)
    mx, my, mw, mh = SKIN_METER_IN
    draw_caption(c, t, mx + mw / 2.0, 244, "INPUT")
    draw_meter(c, t, SKIN_METER_IN, "left")
    lx, ly, lw, lh = SKIN_LAYOUT_LIST
    draw_caption(c, t, lx + lw / 2.0, ly - 14, "LAYOUT")

    # Right column: master gain fader, its value and the output meter.
    draw_card(c, t, 1244, 196, 1590, 962, 22)
    fx, fy, fw, fh = SKIN_FADER
    draw_caption(c, t, fx + fw / 2.0, 244, "GAIN")
    draw_fader_track(c, t)
    ox, oy, ow, oh = SKIN_METER_OUT
    draw_caption(c, t, ox + ow / 2.0, 244, "OUTPUT")
    draw_meter(c, t, SKIN_METER_OUT, "right")
    gx, gy, gw, gh = SKIN_GAIN_LABEL
    pill = rrect_mask(c, gx - 4, gy - 3, gx + gw + 4, gy + gh + 3, (gh + 6) / 2.0)
    c.paint(pill, t["well_edge"])
    c.paint(rrect_mask(c, gx - 2.5, gy - 1.5, gx + gw + 2.5, gy + gh + 1.5,
                       (gh + 3) / 2.0), INK)

    # Centre: the listening room, and the control strip below it.
    draw_stage(c, t)
    # A quiet plate behind the strip's controls, flat so that it does not
    # compete with the LFE icons just left of it.
    sx, sy, sw, sh = SKIN_CONTROL_STRIP
    plate = tuple((a + b) // 2 for a, b in zip(t["plate"], t["bg_bottom"]))
    c.paint(rrect_mask(c, sx + 306, sy + 38, sx + sw - 14, sy + 108, 24),
            plate)
    return c.result()


# ---------------------------------------------------------------------------
# Buttons, icons, thumb, logos

def draw_skin_mode_button(font_path, theme):
    t = THEMES[theme]
    c = Canvas((264, 164), 4, font_path)
    x0, x1, cy, r = 81.0, 231.0, 82.0, 30.0
    track = rrect_mask(c, x0, cy - r, x1, cy + r, r)
    c.shadow(track, 5, (0, 3), 0.22 if theme == "light" else 0.5)
    c.paint(rrect_mask(c, x0 - 1.5, cy - r - 1.5, x1 + 1.5, cy + r + 1.5,
                       r + 1.5), t["toggle_edge"])
    c.paint(track, t["toggle_track"])
    left, right = x0 + r, x1 - r
    knob_x = left if theme == "light" else right
    idle_x = right if theme == "light" else left
    knob = circle_mask(c, knob_x, cy, r - 5)
    c.shadow(knob, 3, (0, 2), 0.3)
    grad = vertical_gradient(c.img.size, c.p(cy - r), c.p(cy + r),
                             t["toggle_knob_top"], t["toggle_knob_bottom"])
    c.paint(knob, grad)
    if theme == "light":
        draw_sun(c, knob_x, cy, 7.5, ACCENT)
        draw_moon(c, idle_x, cy, 11, t["toggle_idle"])
    else:
        draw_moon(c, knob_x, cy, 11.5, ACCENT)
        draw_sun(c, idle_x, cy, 7, t["toggle_idle"])
    return c.result()


def draw_round_icon(font_path, glyph):
    """40x40 grey disc with the glyph cut out, so it reads on both skins."""
    c = Canvas((40, 40), 8, font_path)
    disc = circle_mask(c, 20, 20, 18.5)
    m, d = c.new_mask()
    if glyph == "info":
        d.ellipse(box(c, 17.4, 8.9, 22.6, 14.1), fill=255)
        d.rounded_rectangle(box(c, 17.7, 17.0, 22.3, 31.0), radius=c.p(1.6),
                            fill=255)
    else:
        d.text((c.p(20), c.p(20.5)), "?", font=c.font(27), anchor="mm",
               fill=255)
    c.paint(ImageChops.subtract(disc, m), CONTROL_GREY)
    return c.result()


def draw_close_icon(font_path):
    c = Canvas((64, 64), 8, font_path)
    c.paint(ring_mask(c, 32, 32, 28.5, 3), TEXT_GREY)
    c.paint(line_mask(c, [(22.5, 22.5), (41.5, 41.5)], 5), TEXT_GREY)
    c.paint(line_mask(c, [(41.5, 22.5), (22.5, 41.5)], 5), TEXT_GREY)
    return c.result()


def draw_thumb(font_path):
    # The fader takes presses and wheel turns only in a strip of THUMB_GRIP_W
    # skin pixels around its centre line, so the cap is drawn just that wide
    # (plus its rim): every visible part of it can be grabbed. Only the soft
    # shadow reaches further.
    c = Canvas((THUMB_W, THUMB_H), 4, font_path)
    cx, cy = THUMB_W / 2.0, THUMB_H / 2.0
    half_w = THUMB_GRIP_W / 2.0 - 0.5
    x0, x1, y0, y1, r = cx - half_w, cx + half_w, cy - 32, cy + 32, 7
    body = rrect_mask(c, x0, y0, x1, y1, r)
    c.shadow(body, 6, (0, 5), 0.45)
    c.paint(rrect_mask(c, x0 - 1.5, y0 - 1.5, x1 + 1.5, y1 + 1.5, r + 1.5),
            (120, 130, 142))
    grad = vertical_gradient(c.img.size, c.p(y0), c.p(y1), (252, 253, 254),
                             (196, 204, 213))
    c.paint(body, grad)
    # A soft highlight along the top edge and grip grooves above and below
    # the centre line.
    c.paint(rrect_mask(c, x0 + 4, y0 + 2, x1 - 4, y0 + 5, 1.5),
            (255, 255, 255), 0.9)
    for dy in (-22, -15, 15, 22):
        c.paint(line_mask(c, [(x0 + 9, cy + dy), (x1 - 9, cy + dy)], 1.6),
                (150, 160, 172))
        c.paint(line_mask(c, [(x0 + 9, cy + dy + 1.6), (x1 - 9, cy + dy + 1.6)],
                          1.2), (255, 255, 255), 0.8)
    # The value line: the thumb's centre is the fader position.
    c.paint(line_mask(c, [(x0 + 4, cy), (x1 - 4, cy)], 3.5, False), ACCENT)
    return c.result()


def draw_plugin_logo(font_path):
    """Wordmark; drawn so that it looks right stretched into 309x35."""
    shown_w, shown_h = 309, 35
    out_w, out_h = 668, 87
    cw = out_w * 2
    ch = int(round(cw * shown_h / float(shown_w)))
    c = Canvas((cw, ch), 2, font_path)
    mid = ch / 2.0
    draw_mark(c, ch * 0.5, mid, ch * 0.95, INK, ACCENT)
    px = ch * 0.62
    x = ch * 1.12
    baseline = mid + px * 0.36
    gap = px * 0.28
    need = (text_width(c, "KELO", px, px * 0.06) + gap
            + text_width(c, "Processor Vesk", px))
    if x + need > cw - 4:
        px *= (cw - 4 - x) / need
        gap = px * 0.28
        baseline = mid + px * 0.36
    c.paint(text_mask(c, x, baseline, "KELO", px, tracking=px * 0.06,
                      stroke=px * 0.012), INK)
    x += text_width(c, "KELO", px, px * 0.06) + gap
    c.paint(text_mask(c, x, baseline, "Processor Vesk", px), TEXT_GREY)
    return c.result().resize((out_w, out_h), Image.LANCZOS)


def draw_kelo_logo(font_path):
    c = Canvas((190, 152), 4, font_path)
    draw_mark(c, 95, 52, 120, INK, ACCENT)
    c.paint(text_mask(c, 95, 136, "KELO", 38, anchor="ms", tracking=5,
                      stroke=0.5), INK)
    return c.result()


def render(name, font_path):
    if name == "Light Mode Skin.png":
        return draw_skin(font_path, "light")
    if name == "Dark Mode Skin.png":
        return draw_skin(font_path, "dark")
    if name == "Light Mode Active.png":
        return draw_skin_mode_button(font_path, "light")
    if name == "Dark Mode Active.png":
        return draw_skin_mode_button(font_path, "dark")
    if name == "Info Icon.png":
        return draw_round_icon(font_path, "info")
    if name == "Help Icon.png":
        return draw_round_icon(font_path, "help")
    if name == "Slider Thumb.png":
        return draw_thumb(font_path)
    if name == "Plugin Logo.png":
        return draw_plugin_logo(font_path)
    if name == "KELO Logo.png":
        return draw_kelo_logo(font_path)
    if name == "Navigation Close.png":
        return draw_close_icon(font_path)
    raise ArtworkError("no drawing for %s" % name)


def clear_transparent(img):
    """Fully transparent pixels get one colour, so the PNG is deterministic
    and compresses well whatever the drawing left under them."""
    alpha = img.getchannel("A")
    clear = alpha.point(lambda v: 255 if v == 0 else 0)
    img.paste(Image.new("RGBA", img.size, (255, 255, 255, 0)), (0, 0), clear)
    return img


def check(path, size, opaque):
    with Image.open(path) as im:
        im.load()
        if im.format != "PNG" or im.mode != "RGBA" or im.size != size:
            raise ArtworkError("%s: got %s %s %s, want PNG RGBA %s"
                               % (path, im.format, im.mode, im.size, size))
        lo, hi = im.getchannel("A").getextrema()
        if opaque and lo != 255:
            raise ArtworkError("%s: skin has transparent pixels" % path)
        if not opaque:
            w, h = size
            for xy in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
                if im.getpixel(xy)[3] != 0:
                    raise ArtworkError("%s: corner %s is not transparent"
                                       % (path, xy))
            if hi != 255:
                raise ArtworkError("%s: has no opaque pixels" % path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", required=True,
                    help="TrueType font for all text (Roboto Medium)")
    ap.add_argument("--out", required=True, help="output directory")
    ap.add_argument("--only", action="append", default=None,
                    help="draw only this file (repeatable)")
    args = ap.parse_args(argv)

    if not os.path.isfile(args.font):
        raise ArtworkError("font not found: %s" % args.font)
    try:
        ImageFont.truetype(args.font, 10)
    except OSError as exc:
        raise ArtworkError("cannot load font %s: %s" % (args.font, exc))

    names = args.only or list(ARTWORK)
    for name in names:
        if name not in ARTWORK:
            raise ArtworkError("unknown image %s" % name)
    os.makedirs(args.out, exist_ok=True)
    for name in names:
        size = ARTWORK[name]
        img = render(name, args.font).convert("RGBA")
        if img.size != size:
            raise ArtworkError("%s: drawn %s, want %s" % (name, img.size, size))
        if name not in OPAQUE:
            img = clear_transparent(img)
        path = os.path.join(args.out, name)
        # Written in place: every file in the folder is embedded, so no
        # temporary files go there; the build reruns this after a failure.
        img.save(path, format="PNG", optimize=False, compress_level=9)
        check(path, size, name in OPAQUE)
    print("make_editor_artwork: wrote %d images to %s" % (len(names), args.out))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (ArtworkError, OSError) as exc:
        sys.stderr.write("make_editor_artwork: error: %s\n" % exc)
        sys.exit(1)
