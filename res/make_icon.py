#!/usr/bin/env python3
"""Generate the application icon (app.ico) and its desktop icons.

Draws a plotter pen whose tip is laying down a blue curve on a slightly tilted
sheet of paper with a folded corner, at 16, 32 and 48 px, as RGBA PNGs, then
packs them into an .ico with icotool. With --hicolor DIR it also writes the
same drawing at the sizes of the desktop's icon theme, as
DIR/NxN/apps/plotter-setup.png (the menu entry's icon, installed under
/usr/share/icons/hicolor).

Usage: python3 res/make_icon.py res/app.ico [png_dir] [--hicolor DIR]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SIZES = (16, 32, 48)
HICOLOR_SIZES = (16, 32, 48, 64, 128, 256)
SS = 4  # supersampling: SS x SS samples per pixel

INK = (0x1E, 0x6F, 0xD9)
OUTLINE = (0x1C, 0x25, 0x3A)


def rot(points, deg, cx, cy):
    """Rotate points (in a frame centred on 0,0) by deg and move to cx,cy."""
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in points]


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1e-12)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def poly_sdf(poly):
    """Signed distance to a polygon: negative inside."""
    edges = list(zip(poly, poly[1:] + poly[:1]))

    def sdf(x, y):
        d = min(seg_dist(x, y, *a, *b) for a, b in edges)
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -d if inside else d
    return sdf


def stroke_sdf(pts, half_width):
    """Distance field of a polyline (or a capsule, with two points)."""
    segs = list(zip(pts, pts[1:]))
    return lambda x, y: min(seg_dist(x, y, *a, *b) for a, b in segs) - half_width


def scene(size):
    """Shapes back to front: (sdf, fill, outline colour or None).

    Coordinates are in units of the icon (0..1, y down).  At 16 px the sheet is
    upright and pixel-aligned, the pen is thicker and fine detail (fold, grid
    lines, pen cap band and highlight) is dropped so the silhouette stays crisp.
    """
    small = size <= 16
    px = 1.0 / size
    shapes = []

    # Sheet of paper, tilted a little, top-right corner folded over.
    if small:
        tilt, cx, cy, w, h, f = 0, 7 / 16, 8.5 / 16, 5 / 16, 6.5 / 16, 0.0
    else:
        tilt, cx, cy, w, h, f = -8, 0.39, 0.54, 0.30, 0.40, 0.13

    def on_sheet(pts):
        return rot(pts, tilt, cx, cy)

    sheet = [(-w, -h), (w - f, -h), (w, -h + f), (w, h), (-w, h)]
    shapes.append((poly_sdf(on_sheet(sheet)), (0xFF, 0xFF, 0xFF), (0x6B, 0x76, 0x8A)))
    if f:
        fold = [(w - f, -h), (w - f, -h + f), (w, -h + f)]
        shapes.append((poly_sdf(on_sheet(fold)), (0xD5, 0xDB, 0xE6), (0x6B, 0x76, 0x8A)))
        # Faint grid lines, as on plotter paper.
        for gy in (-0.22, -0.08, 0.06, 0.20, 0.30):
            line = on_sheet([(-w + 0.07, gy), (w - 0.07, gy)])
            shapes.append((stroke_sdf(line, 0.35 * px), (0xC8, 0xD3, 0xE6), None))

    # The plotted curve: one wave across the sheet, ending at the pen tip.
    tip = (0.50, 0.63)
    if small:  # a pixel-centred zigzag stays crisp where a sine would blur
        curve = [(x / 16, y / 16) for x, y in ((3.5, 11.5), (5.5, 8.5), (7.5, 11.5), (8, 10))]
    else:
        start = on_sheet([(-w + 0.08, 0.14)])[0]
        curve = []
        for i in range(41):
            t = i / 40
            x = start[0] + (tip[0] - start[0]) * t
            y = start[1] + (tip[1] - start[1]) * t - 0.13 * math.sin(t * 2 * math.pi) * (1 - 0.3 * t)
            curve.append((x, y))
    shapes.append((stroke_sdf(curve, max(0.035, (0.85 if small else 0.7) * px)), INK, None))

    # The pen, leaning up and to the right from its tip.
    ang = math.radians(-58)
    ux, uy = math.cos(ang), math.sin(ang)  # along the pen, away from the tip
    nx, ny = -uy, ux                        # across the pen

    def at(a, b):  # point a along the axis and b across it, from the tip
        return (tip[0] + ux * a + nx * b, tip[1] + uy * a + ny * b)

    # At 16 px: a shorter, fatter pen with a longer cone and no metal collar.
    r, cone, top = (0.11, 0.24, 0.50) if small else (0.085, 0.18, 0.60)
    shapes.append((stroke_sdf([at(cone, 0), at(top, 0)], r), INK, OUTLINE))      # body
    if not small:
        shapes.append((poly_sdf([at(0.50, -r), at(0.60, -r), at(0.60, r), at(0.50, r)]),
                       (0x15, 0x4C, 0x9C), None))                                   # cap band
        shapes.append((stroke_sdf([at(0.33, -0.035), at(0.47, -0.035)], 0.016),
                       (0x8F, 0xBC, 0xF5), None))                                   # highlight
        shapes.append((poly_sdf([at(0.18, -r), at(0.30, -r), at(0.30, r), at(0.18, r)]),
                       (0xB8, 0xC0, 0xCC), OUTLINE))                                # collar
    cw = 0.10 if small else 0.06
    shapes.append((poly_sdf([at(0.0, 0), at(cone, -cw), at(cone, cw)]),
                   (0xE9, 0xEC, 0xF1), OUTLINE))                                    # cone
    nib = 0.09 if small else 0.07
    shapes.append((poly_sdf([at(0.0, 0), at(nib, -0.03), at(nib, 0.03)]),
                   INK, None))                                                      # nib
    return shapes


def render(size):
    """Rasterise the scene; each sample takes the topmost shape covering it."""
    shapes = scene(size)
    ow = (1.25 if size >= 48 else 1.0) / size  # outline width, about one pixel
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x, y = (px + (sx + 0.5) / SS) / size, (py + (sy + 0.5) / SS) / size
                    col = None
                    for sdf, fill, line in shapes:
                        d = sdf(x, y)
                        if d < 0 and (line is None or d < -ow):
                            col = fill
                        elif line is not None and d < 0:
                            col = line
                    if col:
                        acc = [acc[0] + col[0], acc[1] + col[1], acc[2] + col[2], acc[3] + 1]
            n = acc[3]
            row += bytes((acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // SS ** 2) if n else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    size = len(rows)
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as fh:
        fh.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                 + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    hicolor = None
    if "--hicolor" in args:
        at = args.index("--hicolor")
        hicolor = args[at + 1]
        del args[at:at + 2]
    out = args[0] if args else "app.ico"
    png_dir = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="icon")
    os.makedirs(png_dir, exist_ok=True)
    sizes = set(SIZES) | set(HICOLOR_SIZES if hicolor else ())
    rendered = {size: render(size) for size in sorted(sizes)}
    pngs = []
    for size in SIZES:
        pngs.append(os.path.join(png_dir, "icon%d.png" % size))
        write_png(pngs[-1], rendered[size])
    subprocess.run(["icotool", "-c", "-o", out] + pngs, check=True)
    for size in HICOLOR_SIZES if hicolor else ():
        folder = os.path.join(hicolor, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "plotter-setup.png"), rendered[size])


if __name__ == "__main__":
    main()
