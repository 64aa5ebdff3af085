#!/usr/bin/env python3
"""Writes the six files the demo reads from data/: three meshes and three textures.

    python3 data/generate.py      (from anywhere; the files land next to this script)

The outputs are committed, so the program runs from a fresh clone; run this again only after
changing it. Standard library only. Every run writes the same bytes.

Scene facts the sizes below are chosen for (the program fixes them):
  light at (0, 25, 0); camera at (0, 1, 50) looking at the origin, 55 degrees vertical field;
  cubes orbit at radius 13, height 8; pyramids at radius 5, height 18; both bob by 1.
Shadows are the casters pushed away from the light onto the floor plane, so a point at height h
lands (25 - floorY) / (25 - h) times as far from the axis as it is: about 2x for the cubes, 5x to
8x for the pyramids, which pass close under the light. shadow_reach() bounds how far from the axis
any corner can land, whatever the tumbling; with the sizes below that is under 48 units for the
pyramids and 40 for the cubes, so the 100 x 100 floor catches every shadow.

Conventions the program relies on (checked here before anything is written):
  every caster is closed and its triangles run counter-clockwise seen from outside;
  the floor's first face runs counter-clockwise seen from above, so its plane normal points up;
  textures are uncompressed 24-bit TGA (image type 2), 256 x 256, pixels stored blue, green, red,
  bottom row first.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CUBE_HALF_EDGE = 2.0       # edge 4: about 45 pixels wide at the orbit's distance from the camera
PYRAMID_HALF_BASE = 1.2    # base 2.4 wide ...
PYRAMID_BASE_Y = -0.75     # ... with the model origin near its centre, so it tumbles in place
PYRAMID_APEX_Y = 1.7
FLOOR_Y = -10.0            # below the lowest cube corner (about 3.5) and far enough under the camera
FLOOR_HALF_SIZE = 50.0
FLOOR_CELLS = 40           # 2.5-unit cells: fine enough for the per-corner light pool and highlight
FLOOR_TEXTURE_REPEATS = 5  # the 4 x 4 tiles of ceiling.tga repeat every 20 units: 5-unit tiles
TEXTURE_SIZE = 256


# --- vectors -------------------------------------------------------------------------------------

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalized(v):
    n = math.sqrt(dot(v, v))
    return (v[0] / n, v[1] / n, v[2] / n)


def face_normal(p0, p1, p2):
    """Unit normal on the side from which p0, p1, p2 run counter-clockwise."""
    return normalized(cross(sub(p1, p0), sub(p2, p0)))


# --- meshes --------------------------------------------------------------------------------------

class Mesh:
    """Positions, normals, texture coordinates and triangles as 0-based (v, t, n) corner triples."""

    def __init__(self, comment):
        self.comment = comment
        self.positions, self.normals, self.texcoords, self.faces = [], [], [], []

    def add_flat_face(self, corners, uvs):
        """A triangle lit flat: the normal of its winding, shared with faces in the same plane."""
        normal = face_normal(*(self.positions[i] for i in corners))
        if normal not in self.normals:
            self.normals.append(normal)
        n = self.normals.index(normal)
        self.faces.append([(corners[j], uvs[j], n) for j in range(3)])

    def write(self, name):
        def num(x):
            text = "%.6f" % x
            text = text.rstrip("0").rstrip(".")
            return "0" if text in ("-0", "") else text

        lines = ["# %s" % line for line in self.comment]
        lines += ["v %s %s %s" % tuple(num(c) for c in p) for p in self.positions]
        lines += ["vn %s %s %s" % tuple(num(c) for c in n) for n in self.normals]
        lines += ["vt %s %s" % tuple(num(c) for c in t) for t in self.texcoords]
        for face in self.faces:
            lines.append("f " + " ".join("%d/%d/%d" % (v + 1, t + 1, n + 1) for v, t, n in face))
        with open(os.path.join(HERE, name), "w", newline="\n") as out:
            out.write("\n".join(lines) + "\n")


def check_closed_and_outward(mesh, name):
    """Every directed edge once, its reverse once; every normal away from the centre."""
    edges = {}
    for face in mesh.faces:
        v = [c[0] for c in face]
        for a, b in ((v[0], v[1]), (v[1], v[2]), (v[2], v[0])):
            edges[(a, b)] = edges.get((a, b), 0) + 1
    for (a, b), count in edges.items():
        assert count == 1 and edges.get((b, a)) == 1, "%s: edge %d-%d is not shared once each way" % (name, a, b)
    centre = tuple(sum(p[k] for p in mesh.positions) / len(mesh.positions) for k in range(3))
    for face in mesh.faces:
        p = [mesh.positions[c[0]] for c in face]
        n = face_normal(*p)
        assert dot(n, sub(p[0], centre)) > 0, "%s: a face is wound inward" % name
        assert dot(n, mesh.normals[face[0][2]]) > 0.999, "%s: a normal disagrees with its face" % name


def make_cube():
    h = CUBE_HALF_EDGE
    cube = Mesh(["Cube of edge %g centred on its origin: 8 corners, one normal per side." % (2 * h),
                 "Triangles run counter-clockwise seen from outside."])
    cube.positions = [(x, y, z) for x in (-h, h) for y in (-h, h) for z in (-h, h)]
    cube.texcoords = [(0, 0), (1, 0), (1, 1), (0, 1)]

    def corner(x, y, z):
        return cube.positions.index((x * h, y * h, z * h))

    # Each side as its four corners counter-clockwise seen from outside, starting bottom left of
    # the texture.
    sides = [
        [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)],      # +z
        [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)],  # -z
        [(1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)],      # +x
        [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)],  # -x
        [(-1, 1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1)],      # +y
        [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)],  # -y
    ]
    for side in sides:
        quad = [corner(*c) for c in side]
        cube.normals.append(face_normal(*(cube.positions[i] for i in quad[:3])))
        n = len(cube.normals) - 1
        for tri in ((0, 1, 2), (0, 2, 3)):
            cube.faces.append([(quad[j], j, n) for j in tri])
    check_closed_and_outward(cube, "cube")
    assert (len(cube.positions), len(cube.normals), len(cube.texcoords), len(cube.faces)) == (8, 6, 4, 12)
    return cube


def make_pyramid():
    b, yb, ya = PYRAMID_HALF_BASE, PYRAMID_BASE_Y, PYRAMID_APEX_Y
    pyramid = Mesh(["Square pyramid: base %g wide at y = %g, apex at y = %g." % (2 * b, yb, ya),
                    "Triangles run counter-clockwise seen from outside; one normal per face."])
    # Base corners counter-clockwise seen from above: front left, front right, back right, back left.
    pyramid.positions = [(-b, yb, b), (b, yb, b), (b, yb, -b), (-b, yb, -b), (0.0, ya, 0.0)]
    pyramid.texcoords = [(0, 0), (1, 0), (0.5, 1), (1, 1), (0, 1)]
    apex = 4
    for i in range(4):
        pyramid.add_flat_face([i, (i + 1) % 4, apex], [0, 1, 2])
    # The base is seen from below: its corners run the other way round.
    pyramid.add_flat_face([0, 3, 2], [0, 4, 3])
    pyramid.add_flat_face([0, 2, 1], [0, 3, 1])
    check_closed_and_outward(pyramid, "pyramid")
    return pyramid


def make_floor():
    n, s, y = FLOOR_CELLS, FLOOR_HALF_SIZE, FLOOR_Y
    floor = Mesh(["Floor: a flat %d x %d grid, %g units square, at height %g." % (n, n, 2 * s, y),
                  "Triangles run counter-clockwise seen from above; the first one fixes the floor's plane."])
    step = 2 * s / n
    for row in range(n + 1):      # row 0 at the front (+z), towards the camera
        for col in range(n + 1):  # col 0 on the left (-x)
            x, z = -s + col * step, s - row * step
            floor.positions.append((x, y, z))
            floor.texcoords.append(((x + s) / (2 * s) * FLOOR_TEXTURE_REPEATS,
                                    (s - z) / (2 * s) * FLOOR_TEXTURE_REPEATS))
    floor.normals = [(0.0, 1.0, 0.0)]
    for row in range(n):
        for col in range(n):
            a = row * (n + 1) + col  # front left of the cell
            b, c, d = a + 1, a + n + 2, a + n + 1  # front right, back right, back left
            for tri in ((a, b, c), (a, c, d)):
                floor.faces.append([(v, v, 0) for v in tri])
    for face in floor.faces:
        normal = face_normal(*(floor.positions[c[0]] for c in face))
        assert normal[1] > 0.999, "floor: a face is not counter-clockwise seen from above"
    return floor


def shadow_reach(mesh, orbit_radius, orbit_height):
    """Farthest from the axis that a corner of `mesh` can land on the floor.

    A corner lies within R (its farthest distance from the model origin) of the object's centre,
    which orbits at `orbit_radius` and bobs up to `orbit_height` + 1. In the plane through the axis
    and the corner, the worst place is some angle phi around the centre.
    """
    light_y = 25.0
    r = max(math.sqrt(dot(p, p)) for p in mesh.positions)
    top = orbit_height + 1.0
    assert top + r < light_y, "a corner can rise to the light"
    return max((orbit_radius + r * math.cos(phi)) * (light_y - FLOOR_Y) / (light_y - top - r * math.sin(phi))
               for phi in (i * 2 * math.pi / 3600 for i in range(3600)))


# --- textures ------------------------------------------------------------------------------------

def hash01(*values):
    """A repeatable pseudo-random number in [0, 1) from integers: the same bytes on every run."""
    h = 2166136261
    for v in values:
        for byte in struct.pack("<i", v):
            h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 2246822519) & 0xFFFFFFFF
    h ^= h >> 13
    return h / 4294967296.0


def smooth_noise(x, y, period, key):
    """Value noise, bilinear between lattice points `period` pixels apart, tiling over the image."""
    cells = TEXTURE_SIZE // period
    gx, gy = x / period, y / period
    x0, y0 = int(gx), int(gy)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def at(i, j):
        return hash01(key, i % cells, j % cells)

    top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx
    bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def clamp_byte(v):
    return max(0, min(255, int(round(v))))


def floor_tiles(x, y):
    """Four by four glazed tiles, cream and terracotta in a checker, with grout between them."""
    tile = TEXTURE_SIZE // 4
    tx, ty = x // tile, y // tile
    lx, ly = x % tile, y % tile
    edge = min(lx, ly, tile - 1 - lx, tile - 1 - ly)
    if edge < 2:
        g = 150 + 20 * smooth_noise(x, y, 8, 1)
        return (g, g * 0.97, g * 0.9)
    if (tx + ty) % 2 == 0:
        base = (245, 232, 205)
    else:
        base = (222, 150, 105)
    shade = 0.9 + 0.1 * hash01(2, tx, ty) + 0.08 * (smooth_noise(x, y, 16, 3) - 0.5)
    bevel = 0.93 if edge < 4 else 1.0
    return tuple(c * shade * bevel for c in base)


def crate(x, y):
    """Planks inside a frame, with a diagonal brace and nail heads at the corners."""
    size = TEXTURE_SIZE
    frame = 22
    wood = (205, 150, 85)
    grain = 0.82 + 0.18 * smooth_noise(x, y * 8 % size, 32, 4) + 0.06 * math.sin(y * 0.9 + 3 * smooth_noise(x, y, 16, 5))
    inner = frame <= x < size - frame and frame <= y < size - frame
    if inner:
        brace = abs(x - y) < 14 or abs(x + y - (size - 1)) < 14
        if brace:
            colour = tuple(c * 0.95 * grain for c in wood)
            if abs(x - y) in (13, 12) or abs(x + y - (size - 1)) in (13, 12):
                colour = tuple(c * 0.6 for c in colour)
        else:
            plank = (y - frame) // 35
            gap = (y - frame) % 35 < 2
            shade = 0.72 + 0.12 * hash01(6, plank)
            colour = tuple(c * (0.45 if gap else shade * grain) for c in wood)
    else:
        colour = tuple(c * 1.05 * grain for c in wood)
        if min(x, y, size - 1 - x, size - 1 - y) < 2 or \
           min(abs(x - frame), abs(y - frame), abs(size - 1 - frame - x), abs(size - 1 - frame - y)) < 2:
            colour = tuple(c * 0.55 for c in colour)
    for nx in (11, size - 12):
        for ny in (11, size - 12):
            if (x - nx) ** 2 + (y - ny) ** 2 <= 16:
                colour = (95, 90, 85)
    return colour


def sky(x, y):
    """A soft evening gradient; loaded by the program but never drawn."""
    t = y / (TEXTURE_SIZE - 1)
    low, high = (250, 190, 140), (70, 110, 190)
    cloud = max(0.0, smooth_noise(x, y, 32, 7) - 0.55) * 1.6
    return tuple(low[k] * (1 - t) + high[k] * t + 255 * cloud * 0.5 for k in range(3))


def write_tga(name, shader):
    """Uncompressed true-colour TGA: 18-byte header, then rows bottom first, blue-green-red."""
    size = TEXTURE_SIZE
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0)
    assert len(header) == 18
    pixels = bytearray()
    for row in range(size):
        y = size - 1 - row  # shaders draw with y down from the top; the file starts at the bottom
        for x in range(size):
            r, g, b = shader(x, y)
            pixels += bytes((clamp_byte(b), clamp_byte(g), clamp_byte(r)))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(header + pixels)


def main():
    cube, pyramid = make_cube(), make_pyramid()
    for mesh, radius, height in ((cube, 13.0, 8.0), (pyramid, 5.0, 18.0)):
        assert shadow_reach(mesh, radius, height) < FLOOR_HALF_SIZE, "a shadow can fall off the floor"
        assert height - 1.0 - math.sqrt(max(dot(p, p) for p in mesh.positions)) > FLOOR_Y, "a caster can reach the floor"
    cube.write("scene_cube.obj")
    pyramid.write("scene_pyramid.obj")
    make_floor().write("scene_floor.obj")
    write_tga("ceiling.tga", floor_tiles)
    write_tga("cube.tga", crate)
    write_tga("scene_env.tga", sky)


if __name__ == "__main__":
    main()
