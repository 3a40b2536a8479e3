#!/usr/bin/python3
"""Draw the loudspeaker icons shown in the plug-in editor.

Usage:
    make_speaker_icons.py --font <Roboto-Medium.ttf> --out <dir>

Writes <dir>/enabled/<name>.png and <dir>/disabled/<name>.png for every
speaker name in SPEAKER_NAMES. Each icon is a 142x100 RGBA PNG with a
transparent background, i.e. twice the size it is shown at in the editor.

The glyph is a round speaker seen from the front with sound waves on both
sides and the speaker name written on the cone. Speakers above ear level get
a small upward mark, speakers below ear level a downward one, and LFE
channels are drawn as a square subwoofer cabinet with heavier waves.

Output is deterministic: the same font file gives byte-identical PNGs.
"""

import argparse
import math
import os
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.stderr.write("make_speaker_icons: Pillow is missing "
                     "(install the Debian package python3-pil)\n")
    sys.exit(2)


SPEAKER_NAMES = (
    "BC", "BL", "BR", "BtBL", "BtBR", "BtFC", "BtFL", "BtFR", "C", "FC",
    "FL", "FLc", "FR", "FRc", "HC", "HL", "HLs", "HR", "HRs", "L", "LFE",
    "LFE1", "LFE2", "Lrs", "Ls", "Lss", "Ltf", "Ltm", "Ltr", "Lw", "R",
    "Rrs", "Rs", "Rss", "Rtf", "Rtm", "Rtr", "Rw", "SL", "SR", "SiL", "SiR",
    "T", "TpBC", "TpBL", "TpBR", "TpC", "TpFC", "TpFL", "TpFR", "TpSiL",
    "TpSiR",
)

WIDTH, HEIGHT = 142, 100     # final icon size in pixels
SS = 4                       # supersampling factor

# Layout in final-pixel units.
CX, CY = WIDTH / 2.0, HEIGHT / 2.0
RIM_R = 46.0                 # outer radius of the round speaker
CONE_R = 41.5                # radius of the lighter cone inside the rim
BOX_HALF = 44.0              # half side of the subwoofer cabinet
BOX_CORNER = 13.0
WOOFER_R = 38.0
WAVE_RADII = (54.0, 62.5)
WAVE_SPAN = 34.0             # half opening angle of a wave, degrees
WAVE_W = 4.0
SUB_WAVE_RADII = (55.0, 63.0)
SUB_WAVE_SPAN = 26.0
SUB_WAVE_W = 5.5
TEXT_MAX_PX = 30.0           # font size cap
TEXT_MAX_W = 72.0            # widest label ink allowed
MARK_OFFSET = 17.0           # layer mark base, distance from the centre
MARK_W, MARK_H = 16.0, 8.5   # layer mark triangle

PALETTES = {
    # rim, cone top, cone bottom, waves, label
    "enabled": {
        "rim": (22, 104, 160),
        "cone_top": (72, 170, 224),
        "cone_bottom": (36, 128, 190),
        "wave": (52, 152, 214),
        "label": (255, 255, 255),
        "wave_alpha": 255,
    },
    "disabled": {
        "rim": (100, 104, 110),
        "cone_top": (150, 154, 160),
        "cone_bottom": (120, 124, 130),
        "wave": (128, 132, 138),
        "label": (226, 228, 231),
        "wave_alpha": 200,
    },
}


class IconError(Exception):
    pass


def layer_of(name):
    """Return 'lfe', 'upper', 'bottom' or 'ear' for a speaker name."""
    if name.startswith("LFE"):
        return "lfe"
    if name.startswith("Bt"):
        return "bottom"
    if name.startswith(("H", "Lt", "Rt", "Tp", "T")):
        return "upper"
    return "ear"


def s(v):
    """Final-pixel coordinate to supersampled coordinate."""
    return v * SS


def vertical_gradient(size, top, bottom):
    w, h = size
    column = Image.new("RGB", (1, h))
    for y in range(h):
        t = y / float(h - 1)
        column.putpixel((0, y), tuple(
            int(round(a + (b - a) * t)) for a, b in zip(top, bottom)))
    return column.resize((w, h), Image.NEAREST)


def paste_shape(canvas, colour_img, mask):
    """Composite an opaque coloured image onto canvas through a mask."""
    layer = colour_img.convert("RGBA")
    layer.putalpha(mask)
    canvas.alpha_composite(layer)


def draw_waves(canvas, pal, radii, span, width):
    wave = Image.new("L", canvas.size, 0)
    d = ImageDraw.Draw(wave)
    for r in radii:
        box = [s(CX - r), s(CY - r), s(CX + r), s(CY + r)]
        d.arc(box, -span, span, fill=255, width=int(s(width)))
        d.arc(box, 180 - span, 180 + span, fill=255, width=int(s(width)))
        # round caps at the wave ends
        for ang in (-span, span, 180 - span, 180 + span):
            rad = math.radians(ang)
            mr = r - width / 2.0
            px, py = CX + mr * math.cos(rad), CY + mr * math.sin(rad)
            d.ellipse([s(px - width / 2.0), s(py - width / 2.0),
                       s(px + width / 2.0), s(py + width / 2.0)], fill=255)
    if pal["wave_alpha"] != 255:
        wave = wave.point(lambda v: v * pal["wave_alpha"] // 255)
    paste_shape(canvas, Image.new("RGB", canvas.size, pal["wave"]), wave)


def draw_body(canvas, pal, lfe):
    size = canvas.size
    rim = Image.new("L", size, 0)
    cone = Image.new("L", size, 0)
    dr, dc = ImageDraw.Draw(rim), ImageDraw.Draw(cone)
    if lfe:
        dr.rounded_rectangle([s(CX - BOX_HALF), s(CY - BOX_HALF),
                              s(CX + BOX_HALF), s(CY + BOX_HALF)],
                             radius=s(BOX_CORNER), fill=255)
        r = WOOFER_R
    else:
        dr.ellipse([s(CX - RIM_R), s(CY - RIM_R),
                    s(CX + RIM_R), s(CY + RIM_R)], fill=255)
        r = CONE_R
    dc.ellipse([s(CX - r), s(CY - r), s(CX + r), s(CY + r)], fill=255)
    paste_shape(canvas, Image.new("RGB", size, pal["rim"]), rim)
    grad = vertical_gradient(size, pal["cone_top"], pal["cone_bottom"])
    paste_shape(canvas, grad, cone)


def fit_font(font_path, label):
    size = int(s(TEXT_MAX_PX))
    while True:
        font = ImageFont.truetype(font_path, size)
        left, _, right, _ = font.getbbox(label, anchor="ls")
        if right - left <= s(TEXT_MAX_W) or size <= s(12):
            return font
        size -= 2


def draw_label(canvas, pal, font_path, label, layer):
    font = fit_font(font_path, label)
    d = ImageDraw.Draw(canvas)
    _, cap_top, _, _ = font.getbbox("H", anchor="ls")   # cap_top < 0
    cap_h = -cap_top
    left, _, right, _ = font.getbbox(label, anchor="ls")
    x = s(CX) - (left + right) / 2.0
    baseline = s(CY) + cap_h / 2.0
    d.text((x, baseline), label, font=font, anchor="ls",
           fill=pal["label"] + (255,))

    if layer in ("upper", "bottom"):
        # The mark sits at a fixed height so it lines up across all icons.
        hw, h = s(MARK_W) / 2.0, s(MARK_H)
        sign = -1.0 if layer == "upper" else 1.0
        base = s(CY + sign * MARK_OFFSET)
        tip = base + sign * h
        d.polygon([(s(CX) - hw, base), (s(CX) + hw, base), (s(CX), tip)],
                  fill=pal["label"] + (255,))


def render(font_path, name, state):
    pal = PALETTES[state]
    layer = layer_of(name)
    canvas = Image.new("RGBA", (s(WIDTH), s(HEIGHT)), (0, 0, 0, 0))
    if layer == "lfe":
        draw_waves(canvas, pal, SUB_WAVE_RADII, SUB_WAVE_SPAN, SUB_WAVE_W)
    else:
        draw_waves(canvas, pal, WAVE_RADII, WAVE_SPAN, WAVE_W)
    draw_body(canvas, pal, layer == "lfe")
    draw_label(canvas, pal, font_path, name, layer)

    icon = canvas.resize((WIDTH, HEIGHT), Image.LANCZOS)
    # Give fully transparent pixels the rim colour so that hosts scaling
    # with straight (non-premultiplied) alpha do not get dark fringes.
    alpha = icon.getchannel("A")
    clear = alpha.point(lambda v: 255 if v == 0 else 0)
    icon.paste(Image.new("RGBA", icon.size, pal["rim"] + (0,)), (0, 0), clear)
    return icon


def check_icon(path):
    with Image.open(path) as im:
        im.load()
        if im.format != "PNG" or im.mode != "RGBA" \
                or im.size != (WIDTH, HEIGHT):
            raise IconError("%s: got %s %s %s" % (path, im.format, im.mode,
                                                  im.size))
        for xy in ((0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1),
                   (WIDTH - 1, HEIGHT - 1)):
            if im.getpixel(xy)[3] != 0:
                raise IconError("%s: corner %s is not transparent"
                                % (path, xy))
        if im.getchannel("A").getextrema()[1] != 255:
            raise IconError("%s: glyph has no opaque pixels" % path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", required=True,
                    help="TrueType font for the labels (Roboto Medium)")
    ap.add_argument("--out", required=True, help="output directory")
    args = ap.parse_args(argv)

    if not os.path.isfile(args.font):
        raise IconError("font not found: %s" % args.font)
    try:
        ImageFont.truetype(args.font, 10)
    except OSError as exc:
        raise IconError("cannot load font %s: %s" % (args.font, exc))

    written = 0
    for state in ("enabled", "disabled"):
        folder = os.path.join(args.out, state)
        os.makedirs(folder, exist_ok=True)
        for name in SPEAKER_NAMES:
            path = os.path.join(folder, name + ".png")
            icon = render(args.font, name, state)
            tmp = path + ".tmp"
            icon.save(tmp, format="PNG", optimize=False, compress_level=9)
            os.replace(tmp, path)
            check_icon(path)
            written += 1
    print("make_speaker_icons: wrote %d icons to %s" % (written, args.out))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (IconError, OSError) as exc:
        sys.stderr.write("make_speaker_icons: error: %s\n" % exc)
        sys.exit(1)
