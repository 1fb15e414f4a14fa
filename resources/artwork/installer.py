"""Draws the Windows installer's pictures from the window's own artwork.

The gradients, filters, the bare panel (#panel-base), the logo (#logo) and
the whole face (#panel) are taken from background.svg, the knob pointers and
the threshold handle from the committed PNGs, so the installer shows the
product exactly as the window does. Writes into OUT_FOLDER:

  torvale.ico  16 to 256 px, each size rendered on its own; the small ones
               drop the shadow and the engraving, which only blur there
  wizard.bmp   164 x 314, welcome and finish pages (24-bit, as NSIS wants)
  wizard-2x.bmp  the same drawn at 328 x 628, which the installer shows instead
               from 150 % display scaling up rather than stretch the small one
  header.bmp   150 x 57, the header of the inner pages

usage: installer.py OUT_FOLDER   (needs rsvg-convert and icotool)
"""

import base64
import copy
import math
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from PIL import Image

HERE = Path(__file__).resolve().parent
RESOURCES = HERE.parent
SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG)
ET.register_namespace("xlink", XLINK)

ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
SMALL_ICON = 32  # this size and below: the simplified drawing

# Window geometry (resources/artwork/README.md): image = window x 2.065.
WINDOW_TO_IMAGE = 2.065
ATTACK_PIVOT, RELEASE_PIVOT = (413.0, 375.83), (413.0, 541.03)
# The window's defaults, as in preview.png: threshold -68 dB, attack 26 ms, release 200 ms.
DEFAULTS = {"threshold": (-68.0, -80.0, -10.0), "attack": (26.0, 0.1, 50.0), "release": (200.0, 5.0, 500.0)}

source = ET.parse(HERE / "background.svg").getroot()


def by_id(element_id):
    found = source.find(f".//*[@id='{element_id}']")
    if found is None:
        sys.exit(f"installer.py: background.svg has no #{element_id}")
    return copy.deepcopy(found)


def normalised(name):
    value, low, high = DEFAULTS[name]
    return (value - low) / (high - low)


def png_href(name):
    data = base64.b64encode((RESOURCES / name).read_bytes()).decode("ascii")
    return "data:image/png;base64," + data


def image(name, width, height, transform):
    element = ET.Element(f"{{{SVG}}}image", {"width": str(width), "height": str(height), "transform": transform})
    element.set(f"{{{XLINK}}}href", png_href(name))
    return element


def device():
    """The face with its controls at the defaults, in background.svg's coordinates."""
    group = ET.Element(f"{{{SVG}}}g")
    group.append(by_id("panel-shadow"))
    group.append(by_id("panel"))
    # Pointers: drawn at half size about the pivot, turned clockwise from the minimum.
    scale = 0.5 * WINDOW_TO_IMAGE
    for name, pivot in (("attack", ATTACK_PIVOT), ("release", RELEASE_PIVOT)):
        degrees = math.degrees(normalised(name) * 4.537856 + 0.017453292)
        group.append(
            image(
                f"knob_line_torvale_{name}.png",
                159,
                159,
                f"translate({pivot[0]} {pivot[1]}) rotate({degrees:.4f}) scale({scale}) translate(-79.5 -79.5)",
            )
        )
    # Threshold bead: half size, centred on the track at x 124, y 294 (-80 dB) .. 169 (-10 dB) of the window.
    centre_y = 294.0 - normalised("threshold") * 125.0
    x, y = math.trunc(124.0 - 87 / 4), math.trunc(centre_y - 79 / 4)
    group.append(
        image(
            "thresh_slider_handle_torvale.png",
            87,
            79,
            f"scale({WINDOW_TO_IMAGE}) translate({x} {y}) scale({math.trunc(87 / 2) / 87} {math.trunc(79 / 2) / 79})",
        )
    )
    return group


def document(width, height, *children):
    root = ET.Element(f"{{{SVG}}}svg", {"width": str(width), "height": str(height), "viewBox": f"0 0 {width} {height}"})
    root.append(copy.deepcopy(source.find(f"{{{SVG}}}defs")))
    for child in children:
        root.append(child)
    return root


def placed(element, transform):
    group = ET.Element(f"{{{SVG}}}g", {"transform": transform})
    group.append(element)
    return group


def fragment(markup):
    return ET.fromstring(f'<g xmlns="{SVG}">{markup}</g>')


def without_filters(element):
    """Drops the engraving and the grain: at a few pixels they only smear the shapes."""
    for parent in list(element.iter()):
        for child in list(parent):
            if child.get("filter") == "url(#grain)":
                parent.remove(child)
    for node in element.iter():
        node.attrib.pop("filter", None)
    return element


def icon(size):
    small = size <= SMALL_ICON
    if small:
        # Edge to edge, no shadow, a bigger flame.
        logo = placed(without_filters(by_id("logo")), "translate(128 131) scale(2.15) translate(-413 -151)")
        panel = without_filters(by_id("panel-base"))
        parts = [placed(panel, f"translate(128 128) scale({255 / 648}) translate(-413 -413)")]
    else:
        logo = placed(by_id("logo"), "translate(128 130) scale(1.55) translate(-413 -151)")
        face = ET.Element(f"{{{SVG}}}g")
        face.append(by_id("panel-shadow"))
        face.append(by_id("panel-base"))
        parts = [placed(face, f"translate(128 126) scale({224 / 648}) translate(-413 -413)")]
    return document(256, 256, *parts, logo)


def wizard():
    backdrop = placed(by_id("backdrop"), f"translate(-75 0) scale({314 / 826})")
    product = placed(device(), "translate(82 104) scale(0.215) translate(-413 -413)")
    words = fragment(
        """
        <g text-anchor="middle">
          <text x="82" y="226" font-family="League Spartan" font-weight="700" font-size="27" letter-spacing="3.5"
                fill="#2a1b0e" fill-opacity="0.45" transform="translate(0.6 1.4)">TORVALE</text>
          <text x="82" y="226" font-family="League Spartan" font-weight="700" font-size="27" letter-spacing="3.5"
                fill="#f6ecdc">TORVALE</text>
          <rect x="52" y="238" width="60" height="1" fill="#f6ecdc" fill-opacity="0.45"/>
          <text x="82" y="254" font-family="Inter" font-weight="600" font-size="8.5" letter-spacing="3"
                fill="#f6ecdc" fill-opacity="0.9">NOISE GATE</text>
          <text x="82" y="298" font-family="Inter" font-weight="600" font-size="7.5" letter-spacing="2.6"
                fill="#3c2a1a" fill-opacity="0.75">OSKELD AUDIO</text>
        </g>"""
    )
    return document(164, 314, backdrop, product, words)


def header():
    # A strip of the panel: its face colour, grain and sheen, the logo and the engraved name.
    panel = placed(by_id("panel-base"), f"scale({150 / 420}) translate(-200 -120)")
    logo = placed(by_id("logo"), "translate(24 28.5) scale(0.43) translate(-413 -151)")
    words = fragment(
        """
        <g filter="url(#engrave)">
          <text x="44" y="32" font-family="League Spartan" font-weight="700" font-size="21" letter-spacing="2.2"
                fill="#4e3a28" fill-opacity="0.92">TORVALE</text>
          <text x="45" y="44" font-family="Inter" font-weight="600" font-size="6.4" letter-spacing="2.1"
                fill="#5e4833" fill-opacity="0.9">OSKELD AUDIO</text>
        </g>"""
    )
    return document(150, 57, panel, logo, words)


def render(svg, png, size=None, zoom=1):
    args = ["rsvg-convert", "-z", str(zoom), "-o", str(png)]
    if size:
        args += ["-w", str(size), "-h", str(size)]
    subprocess.run(args + [str(svg)], check=True)


def write_bmp(svg, out, work, size, zoom=1):
    png = work / (out.stem + ".png")
    render(svg, png, zoom=zoom)
    picture = Image.open(png).convert("RGBA")
    if picture.size != size:
        sys.exit(f"installer.py: {out.name} rendered as {picture.size}, expected {size}")
    Image.alpha_composite(Image.new("RGBA", size, (255, 255, 255, 255)), picture).convert("RGB").save(out, format="BMP")


def main():
    out = Path(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        for name, make, size in (("wizard", wizard, (164, 314)), ("header", header, (150, 57))):
            svg = work / f"{name}.svg"
            ET.ElementTree(make()).write(svg)
            write_bmp(svg, out / f"{name}.bmp", work, size)
        write_bmp(work / "wizard.svg", out / "wizard-2x.bmp", work, (328, 628), zoom=2)

        pngs = []
        for size in ICON_SIZES:
            svg = work / f"icon-{size}.svg"
            ET.ElementTree(icon(size)).write(svg)
            png = work / f"icon-{size}.png"
            render(svg, png, size)
            pngs.append(png)
        # The largest as PNG inside the icon, the others as bitmaps every Windows reads.
        subprocess.run(
            ["icotool", "-c", "-o", str(out / "torvale.ico")] + [str(p) for p in pngs[:-1]] + ["-r", str(pngs[-1])],
            check=True,
        )


if __name__ == "__main__":
    main()
