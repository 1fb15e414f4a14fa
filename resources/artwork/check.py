"""Checks the committed window pictures against what the window relies on.

Reads the PNG headers directly (size, bit depth, colour type, interlace) and,
with PIL, the pixel facts: opaque backgrounds, the glow mask's silhouette,
the pointer line and the handle bead. Exits non-zero if anything is off.

usage: check.py [FOLDER]   (default: resources/)
"""

import math
import struct
import sys
import zlib
from pathlib import Path

from PIL import Image

RESOURCES = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent

EXPECTED = {
    "TORVALE BG_3.png": (826, 826),
    "TORVALE BG_4.png": (826, 826),
    "TORVALE_glow_mask.png": (326, 326),
    "knob_line_torvale_attack.png": (159, 159),
    "knob_line_torvale_release.png": (159, 159),
    "thresh_slider_handle_torvale.png": (87, 79),
}

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def png_header(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    length, kind = struct.unpack(">I4s", data[8:16])
    if kind != b"IHDR" or length != 13:
        return None
    body = data[16:29]
    crc = struct.unpack(">I", data[29:33])[0]
    if zlib.crc32(data[12:29]) != crc:
        return None
    return struct.unpack(">IIBBBBB", body)


def check_format():
    for name, size in EXPECTED.items():
        path = RESOURCES / name
        if not path.is_file():
            failures.append(f"{name}: missing")
            continue
        header = png_header(path.read_bytes())
        if header is None:
            failures.append(f"{name}: not a PNG with a valid IHDR")
            continue
        width, height, depth, colour_type, _, _, interlace = header
        expect((width, height) == size, f"{name}: {width}x{height}, expected {size[0]}x{size[1]}")
        expect(depth == 8, f"{name}: bit depth {depth}, expected 8")
        expect(colour_type == 6, f"{name}: colour type {colour_type}, expected 6 (RGBA)")
        expect(interlace == 0, f"{name}: interlaced")
    attack = RESOURCES / "knob_line_torvale_attack.png"
    release = RESOURCES / "knob_line_torvale_release.png"
    if attack.is_file() and release.is_file():
        expect(attack.read_bytes() == release.read_bytes(), "attack and release pointers differ")


def load(name):
    return Image.open(RESOURCES / name).convert("RGBA")


def check_backgrounds():
    variants = [load("TORVALE BG_3.png"), load("TORVALE BG_4.png")]
    for name, image in zip(("TORVALE BG_3.png", "TORVALE BG_4.png"), variants):
        expect(image.getchannel("A").getextrema() == (255, 255), f"{name}: not fully opaque")
        for point in [(0, 413), (825, 413), (413, 0), (413, 825), (0, 0), (825, 825)]:
            r, g, b, _ = image.getpixel(point)
            expect(
                abs(r - 139) <= 12 and abs(g - 115) <= 12 and abs(b - 92) <= 12,
                f"{name}: edge colour {(r, g, b)} at {point} is not the warm brown backdrop",
            )
    a, b = (v.convert("RGB") for v in variants)
    diff = [abs(x - y) for pa, pb in zip(a.getdata(), b.getdata()) for x, y in zip(pa, pb)]
    expect(0 < max(diff) <= 40, f"background variants should differ slightly, max difference {max(diff)}")


def check_mask():
    alpha = load("TORVALE_glow_mask.png").getchannel("A")
    for corner in [(0, 0), (325, 0), (0, 325), (325, 325)]:
        expect(alpha.getpixel(corner) == 0, f"glow mask: corner {corner} not transparent")
    for point in [(163, 163), (163, 0), (0, 163), (325, 163), (163, 325)]:
        expect(alpha.getpixel(point) == 255, f"glow mask: {point} not opaque")


def check_pointer():
    image = load("knob_line_torvale_attack.png")
    centre = 79.5
    direction = (math.cos(math.radians(135)), math.sin(math.radians(135)))
    for r in (26, 38, 49):
        x, y = centre + r * direction[0], centre + r * direction[1]
        red, green, blue, a = image.getpixel((int(x), int(y)))
        expect(200 <= a <= 240, f"pointer: alpha {a} on the line at radius {r}")
        expect(min(red, green, blue) >= 160 and max(red, green, blue) <= 250, f"pointer: colour {(red, green, blue)} at radius {r}")
    for r in (15, 60):
        x, y = centre + r * direction[0], centre + r * direction[1]
        expect(image.getpixel((int(x), int(y)))[3] == 0, f"pointer: not transparent at radius {r}")
    opaque = [(x, y) for y in range(159) for x in range(159) if image.getpixel((x, y))[3] > 0]
    far = max(math.hypot(x + 0.5 - centre, y + 0.5 - centre) for x, y in opaque)
    near = min(math.hypot(x + 0.5 - centre, y + 0.5 - centre) for x, y in opaque)
    expect(20 <= near <= 24 and 51 <= far <= 55, f"pointer: covers radius {near:.1f}..{far:.1f}")


def check_handle():
    image = load("thresh_slider_handle_torvale.png")
    alpha = image.getchannel("A")
    expect(190 <= alpha.getpixel((34, 29)) <= 215, f"handle: bead centre alpha {alpha.getpixel((34, 29))}")
    for corner in [(0, 0), (86, 0), (0, 78), (86, 78)]:
        expect(alpha.getpixel(corner) == 0, f"handle: corner {corner} not transparent")
    # The bead: pixels at least as opaque as its glass.
    bead = [(x, y) for y in range(79) for x in range(87) if alpha.getpixel((x, y)) >= 190]
    cx = sum(x + 0.5 for x, _ in bead) / len(bead)
    cy = sum(y + 0.5 for _, y in bead) / len(bead)
    width = max(x for x, _ in bead) - min(x for x, _ in bead) + 1
    expect(abs(cx - 35) <= 1.5 and abs(cy - 29) <= 1.5, f"handle: bead centred at ({cx:.1f}, {cy:.1f})")
    expect(46 <= width <= 52, f"handle: bead {width} px across")


INSTALLER = {"wizard.bmp": (164, 314), "wizard-2x.bmp": (328, 628), "header.bmp": (150, 57)}
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]


def check_installer():
    """NSIS takes 24-bit BMPs of its own sizes and an icon whose images Windows picks by size."""
    folder = RESOURCES / "installer"
    for name, size in INSTALLER.items():
        data = (folder / name).read_bytes() if (folder / name).is_file() else b""
        if data[:2] != b"BM" or len(data) < 54:
            failures.append(f"installer/{name}: missing or not a BMP")
            continue
        width, height, _, bits = struct.unpack("<iiHH", data[18:30])
        expect((width, abs(height)) == size, f"installer/{name}: {width}x{abs(height)}, expected {size[0]}x{size[1]}")
        expect(bits == 24, f"installer/{name}: {bits} bits per pixel, expected 24")
    data = (folder / "torvale.ico").read_bytes() if (folder / "torvale.ico").is_file() else b""
    if data[:4] != b"\0\0\1\0":
        failures.append("installer/torvale.ico: missing or not an icon")
        return
    sizes = []
    for i in range(struct.unpack("<H", data[4:6])[0]):
        width, _, _, _, _, bits, _, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i : 22 + 16 * i])
        sizes.append(width or 256)
        expect(bits == 32, f"installer/torvale.ico: the {width or 256} px image has {bits} bits per pixel")
        is_png = data[offset : offset + 8] == b"\x89PNG\r\n\x1a\n"
        expect(is_png == (width == 0), f"installer/torvale.ico: only the 256 px image should be a PNG")
    expect(sorted(sizes) == ICON_SIZES, f"installer/torvale.ico: sizes {sorted(sizes)}, expected {ICON_SIZES}")


def main():
    check_format()
    check_installer()
    if not failures:
        check_backgrounds()
        check_mask()
        check_pointer()
        check_handle()
    for failure in failures:
        print(failure)
    print("artwork check:", "FAILED" if failures else "ok")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
