#!/usr/bin/python3
"""Writes camera_table.inc: rays under pointers and screen points of world points for a few orbit
cameras, computed with numpy's own inverse in double precision, as an independent check of the
viewport's camera code."""
import numpy as np

CAMERAS = [
    # target, distance, yaw, pitch, fov_y, near, far
    ((0.0, 0.0, 0.0), 5.0, 0.7853982, 0.3, 0.7853982, 0.1, 10000.0),
    ((12.5, -3.0, 40.0), 120.0, -2.1, -0.9, 1.1, 1.2, 12000.0),
    ((-7.0, 2.0, 1.0), 0.75, 3.0, 1.4, 0.5, 0.0075, 75.0),
]
RECTS = [((10.0, 20.0), (650.0, 500.0)), ((0.0, 0.0), (300.0, 900.0))]
POINTERS = [(0.5, 0.5), (0.1, 0.9), (0.95, 0.05)]
POINTS = [(0.0, 0.0, 0.0), (3.0, 1.0, -2.0), (-40.0, 8.0, 55.0)]


def view(target, distance, yaw, pitch):
    t = np.array(target)
    eye = t + distance * np.array([np.cos(pitch) * np.sin(yaw), np.sin(pitch), np.cos(pitch) * np.cos(yaw)])
    f = (t - eye) / np.linalg.norm(t - eye)
    s = np.cross(f, [0.0, 1.0, 0.0])
    s /= np.linalg.norm(s)
    u = np.cross(s, f)
    m = np.identity(4)
    m[0, :3], m[1, :3], m[2, :3] = s, u, -f
    m[0, 3], m[1, 3], m[2, 3] = -s @ eye, -u @ eye, f @ eye
    return m


def projection(fov_y, aspect, near, far):
    focal = 1.0 / np.tan(fov_y / 2)
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1] = focal / aspect, focal
    m[2, 2], m[2, 3], m[3, 2] = far / (near - far), near * far / (near - far), -1.0
    return m


def f(x):
    text = "%.9g" % x
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "F"


rows_ray, rows_point = [], []
for ci, (target, distance, yaw, pitch, fov, near, far) in enumerate(CAMERAS):
    for ri, ((x0, y0), (x1, y1)) in enumerate(RECTS):
        w, h = x1 - x0, y1 - y0
        pv = projection(fov, w / max(h, 1.0), near, far) @ view(target, distance, yaw, pitch)
        inverse = np.linalg.inv(pv)
        for (u, v) in POINTERS:
            px, py = x0 + u * w, y0 + v * h
            ndc = np.array([2 * u - 1, 1 - 2 * v])
            n = inverse @ np.array([ndc[0], ndc[1], 0.0, 1.0])
            fr = inverse @ np.array([ndc[0], ndc[1], 1.0, 1.0])
            n, fr = n[:3] / n[3], fr[:3] / fr[3]
            d = (fr - n) / np.linalg.norm(fr - n)
            rows_ray.append("    {%d, %d, {%s, %s}, {%s}, {%s}}," % (
                ci, ri, f(px), f(py), ", ".join(map(f, n)), ", ".join(map(f, d))))
        for p in POINTS:
            clip = pv @ np.array([p[0], p[1], p[2], 1.0])
            if clip[3] <= 0:
                rows_point.append("    {%d, %d, {%s}, false, {}}," % (ci, ri, ", ".join(map(f, p))))
                continue
            sx = x0 + w * (clip[0] / clip[3] + 1) * 0.5
            sy = y0 + h * (1 - clip[1] / clip[3]) * 0.5
            rows_point.append("    {%d, %d, {%s}, true, {%s, %s}}," % (ci, ri, ", ".join(map(f, p)), f(sx), f(sy)))

print("// Written by camera_table.py; do not edit.")
print("inline constexpr CameraCase kCameras[] = {")
for (target, distance, yaw, pitch, fov, near, far) in CAMERAS:
    print("    {{%s}, %s, %s, %s, %s, %s, %s}," % (", ".join(map(f, target)), f(distance), f(yaw), f(pitch), f(fov), f(near), f(far)))
print("};")
print("inline constexpr RectCase kRects[] = {")
for ((x0, y0), (x1, y1)) in RECTS:
    print("    {{%s, %s}, {%s, %s}}," % (f(x0), f(y0), f(x1), f(y1)))
print("};")
print("inline constexpr RayCase kRays[] = {")
print("\n".join(rows_ray))
print("};")
print("inline constexpr PointCase kPoints[] = {")
print("\n".join(rows_point))
print("};")
