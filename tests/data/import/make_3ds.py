#!/usr/bin/env python3
"""Writes parts.3ds: two named objects, each with a material of its own.

Body is a tetrahedron of four triangles in Steel (blue-grey, shiny, a
quarter transparent); Fin is a quad of two triangles standing up along z in
Paint (orange, with a texture map). A keyframer section names the nodes
after the objects, Fin below Body. 3DS is z-up. Run once; the result is
kept with the tests.
"""
import struct


def chunk(cid, body):
    return struct.pack("<HI", cid, 6 + len(body)) + body


def name(text):
    return text.encode() + b"\0"


def rgb24(r, g, b):
    return chunk(0x0011, bytes([r, g, b]))


def percent(p):
    return chunk(0x0030, struct.pack("<H", p))


def material(mat_name, ambient, diffuse, specular, shininess, transparency, texture=None):
    body = chunk(0xA000, name(mat_name))
    body += chunk(0xA010, rgb24(*ambient)) + chunk(0xA020, rgb24(*diffuse))
    body += chunk(0xA030, rgb24(*specular))
    body += chunk(0xA040, percent(shininess)) + chunk(0xA050, percent(transparency))
    body += chunk(0xA100, struct.pack("<H", 3))  # Phong shading
    if texture:
        body += chunk(0xA200, percent(100) + chunk(0xA300, name(texture)))
    return chunk(0xAFFF, body)


def mesh_object(obj_name, points, faces, mat_name):
    verts = struct.pack("<H", len(points)) + b"".join(struct.pack("<3f", *p) for p in points)
    identity = struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
    face_material = chunk(0x4130, name(mat_name) + struct.pack("<H", len(faces)) +
                          b"".join(struct.pack("<H", i) for i in range(len(faces))))
    face_list = chunk(0x4120, struct.pack("<H", len(faces)) +
                      b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in faces) +
                      face_material)
    trimesh = chunk(0x4100, chunk(0x4110, verts) + chunk(0x4160, identity) + face_list)
    return chunk(0x4000, name(obj_name) + trimesh)


editor = chunk(0x3D3E, struct.pack("<I", 3))
editor += material("Steel", (10, 10, 20), (51, 102, 204), (230, 230, 230), 40, 25)
editor += material("Paint", (20, 10, 0), (255, 153, 0), (0, 0, 0), 0, 0, "fin.png")
editor += mesh_object("Body", [(0, 0, 0), (2, 0, 0), (0, 2, 0), (0, 0, 2)],
                      [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)], "Steel")
editor += mesh_object("Fin", [(3, 0, 0), (4, 0, 0), (4, 0, 1), (3, 0, 1)],
                      [(0, 1, 2), (0, 2, 3)], "Paint")


def track(cid, key):
    # Flags, two unused words, one key at frame 0 with no spline data.
    return chunk(cid, struct.pack("<H2II", 0, 0, 0, 1) + struct.pack("<IH", 0, 0) + key)


def object_node(node_id, node_name, parent):
    body = chunk(0xB030, struct.pack("<H", node_id))
    body += chunk(0xB010, name(node_name) + struct.pack("<HHH", 0, 0, parent))
    body += chunk(0xB013, struct.pack("<3f", 0, 0, 0))
    body += track(0xB020, struct.pack("<3f", 0, 0, 0))
    body += track(0xB021, struct.pack("<4f", 0, 0, 0, 1))
    body += track(0xB022, struct.pack("<3f", 1, 1, 1))
    return chunk(0xB002, body)


# The keyframer names the nodes after the objects and puts Fin below Body.
keyframer = chunk(0xB00A, struct.pack("<H", 5) + name("MAXSCENE") + struct.pack("<I", 100))
keyframer += chunk(0xB008, struct.pack("<II", 0, 100))
keyframer += object_node(0, "Body", 0xFFFF) + object_node(1, "Fin", 0)
data = chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + chunk(0x3D3D, editor) +
             chunk(0xB000, keyframer))
with open("parts.3ds", "wb") as f:
    f.write(data)
