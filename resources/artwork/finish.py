"""Turns the raw rsvg renders into the committed PNGs.

Every picture is written as 8-bit RGBA (colour type 6), not interlaced and
without ancillary chunks, so the files depend only on their pixels. The
release pointer is a byte copy of the attack pointer.
"""

import shutil
import sys

from PIL import Image


def load(path, size):
    image = Image.open(path).convert("RGBA")
    if image.size != size:
        sys.exit(f"finish.py: {path} is {image.size}, expected {size}")
    return image


def save(image, path):
    image.save(path, format="PNG", optimize=False, compress_level=9)


def opaque(image):
    image.putalpha(255)
    return image


def grey_silhouette(image):
    """Grey picture of the panel; the glow overlay reads only its alpha."""
    alpha = image.getchannel("A")
    # Corners must be exactly transparent: drop the faint fringe that
    # resampling the rounded edge can leave far outside the silhouette.
    alpha = alpha.point(lambda a: 0 if a < 2 else a)
    grey = image.convert("L")
    result = Image.merge("RGBA", (grey, grey, grey, alpha))
    return result


def main():
    raw, out = sys.argv[1], sys.argv[2]

    save(opaque(load(f"{raw}/bg3.png", (826, 826))), f"{out}/TORVALE BG_3.png")
    save(opaque(load(f"{raw}/bg4.png", (826, 826))), f"{out}/TORVALE BG_4.png")
    save(grey_silhouette(load(f"{raw}/mask.png", (326, 326))), f"{out}/TORVALE_glow_mask.png")

    attack = f"{out}/knob_line_torvale_attack.png"
    save(load(f"{raw}/pointer.png", (159, 159)), attack)
    shutil.copyfile(attack, f"{out}/knob_line_torvale_release.png")

    save(load(f"{raw}/handle.png", (87, 79)), f"{out}/thresh_slider_handle_torvale.png")


if __name__ == "__main__":
    main()
