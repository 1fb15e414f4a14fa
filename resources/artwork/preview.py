"""Composes the window as the plug-in draws it, from the committed PNGs.

The picture is built at twice the window size and reduced at the end, which
stands in for the smooth resampling the window uses when it scales images.
Geometry follows the window: background stretched to 400 x 400, threshold
handle at half size at x 102, knob pointers at half size rotated about the
knob pivots, meter dots 4 px wide every 7 px from (282, 160).

usage: preview.py OUT.png [threshold_db attack_ms release_ms reduction_db]
"""

import math
import sys
from pathlib import Path

from PIL import Image, ImageDraw

RESOURCES = Path(__file__).resolve().parent.parent
SS = 2  # supersampling factor

THRESHOLD_RANGE = (-80.0, -10.0)
ATTACK_RANGE = (0.1, 50.0)
RELEASE_RANGE = (5.0, 500.0)
TRACK_TOP, TRACK_BOTTOM, HANDLE_X = 169.0, 294.0, 124.0
ATTACK_PIVOT, RELEASE_PIVOT = (200.0, 182.0), (200.0, 262.0)
METER_X, METER_Y = 272, 158


def normalised(value, value_range):
    low, high = value_range
    return (value - low) / (high - low)


def premultiplied(image):
    return image.convert("RGBa")


def draw_handle(canvas, handle, threshold_db):
    w, h = handle.size
    yc = TRACK_BOTTOM - normalised(threshold_db, THRESHOLD_RANGE) * (TRACK_BOTTOM - TRACK_TOP)
    dw, dh = math.trunc(w * 0.5), math.trunc(h * 0.5)
    dx, dy = math.trunc(HANDLE_X - w * 0.25), math.trunc(yc - h * 0.25)
    scaled = premultiplied(handle).resize((dw * SS, dh * SS), Image.LANCZOS).convert("RGBA")
    canvas.alpha_composite(scaled, (dx * SS, dy * SS))
    return dx, dy, dw, dh


def draw_pointer(canvas, pointer, pivot, value, value_range):
    w, h = pointer.size
    theta = normalised(value, value_range) * 4.537856 + 0.017453292
    # Window transform: scale 0.5, centre on the origin, rotate clockwise by
    # theta, move to the pivot. Here at SS x, so the scale is 0.5 * SS.
    scale = 0.5 * SS
    cx, cy = pivot[0] * SS, pivot[1] * SS
    cos_t, sin_t = math.cos(theta), math.sin(theta)
    # Inverse mapping for PIL: canvas point (X, Y) -> pointer image point.
    a, b = cos_t / scale, sin_t / scale
    d, e = -sin_t / scale, cos_t / scale
    c = -(a * cx + b * cy) + w / 2
    f = -(d * cx + e * cy) + h / 2
    layer = premultiplied(pointer).transform(
        canvas.size, Image.AFFINE, (a, b, c, d, e, f), resample=Image.BICUBIC
    )
    canvas.alpha_composite(layer.convert("RGBA"))
    return theta


def draw_meter(canvas, reduction_db):
    draw = ImageDraw.Draw(canvas, "RGBA")
    off, low, mid, lit = (0x6C, 0x4C, 0x28, 20), (0xE6, 0xD1, 0xB5, 158), (0xE6, 0xD1, 0xB5, 255), (255, 255, 255, 255)
    level = min(max(reduction_db / 20.0, 0.0), 1.0)
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer, "RGBA")
    for i in range(20):
        fill = min(20 * level - i, 1.0)
        colour = off if fill < 0.1 else low if fill < 0.4 else mid if fill < 0.7 else lit
        x, y, d = METER_X + 10 - 2, METER_Y + 7 * i, 4
        if colour is lit:
            draw.ellipse([(x - 1) * SS, (y - 1) * SS, (x + d + 1) * SS - 1, (y + d + 1) * SS - 1], fill=(255, 255, 255, 76))
        draw.ellipse([x * SS, y * SS, (x + d) * SS - 1, (y + d) * SS - 1], fill=colour)
    canvas.alpha_composite(layer)


def compose(threshold_db=-68.0, attack_ms=26.0, release_ms=200.0, reduction_db=0.0):
    def load(name):
        return Image.open(RESOURCES / name).convert("RGBA")

    background = load("TORVALE BG_3.png")
    canvas = premultiplied(background).resize((400 * SS, 400 * SS), Image.LANCZOS).convert("RGBA")
    draw_meter(canvas, reduction_db)
    draw_handle(canvas, load("thresh_slider_handle_torvale.png"), threshold_db)
    draw_pointer(canvas, load("knob_line_torvale_attack.png"), ATTACK_PIVOT, attack_ms, ATTACK_RANGE)
    draw_pointer(canvas, load("knob_line_torvale_release.png"), RELEASE_PIVOT, release_ms, RELEASE_RANGE)
    return premultiplied(canvas).resize((400, 400), Image.LANCZOS).convert("RGBA")


def main():
    out = sys.argv[1]
    values = [float(v) for v in sys.argv[2:6]]
    image = compose(*values)
    image.save(out, format="PNG", compress_level=9)


if __name__ == "__main__":
    main()
