#!/usr/bin/env python3
"""Independent reference for the shell flight and penetration model; prints the golden values
that ballistics_test.cpp compares against. 32-bit steps are rounded with struct."""
import math
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


DEG = f32(0.017453292)
HALF_PI = f32(1.5707964)


def air_density(h):
    t = 288.15 - 0.0065 * h
    if t <= 0:
        return 0.0
    p = 101325 * (t / 288.15) ** 5.25221728828453
    return p * 0.0289644 / (8.31447 * t)


def accel(k, h, vx, vy):
    s = math.sqrt(vx * vx + vy * vy)
    rho = air_density(h)
    return -k * rho * vx * s, -9.8 - k * rho * vy * s


def step(k, y, vx, vy):
    a1 = accel(k, y, vx, vy)
    w2 = (vx + 0.01 * a1[0], vy + 0.01 * a1[1])
    a2 = accel(k, y + 0.01 * vy, *w2)
    w3 = (vx + 0.01 * a2[0], vy + 0.01 * a2[1])
    a3 = accel(k, y + 0.01 * w2[1], *w3)
    w4 = (vx + 0.02 * a3[0], vy + 0.02 * a3[1])
    a4 = accel(k, y + 0.02 * w3[1], *w4)
    dx = (vx + 2 * w2[0] + 2 * w3[0] + w4[0]) / 6 * 0.02
    dy = (vy + 2 * w2[1] + 2 * w3[1] + w4[1]) / 6 * 0.02
    dvx = (a1[0] + 2 * a2[0] + 2 * a3[0] + a4[0]) / 6 * 0.02
    dvy = (a1[1] + 2 * a2[1] + 2 * a3[1] + a4[1]) / 6 * 0.02
    return dx, dy, dvx, dvy


class Shell:
    def __init__(self, caliber, mass, speed, krupp, drag, norm_deg, threshold, detonator=0.033, capped=True,
                 always_ricochet=60.0):
        self.caliber, self.mass, self.speed = f32(caliber), f32(mass), f32(speed)
        d = f32(self.caliber / f32(1000.0))
        r = d / 2
        self.k = f32(drag) * 0.5 * 3.141592653589793 * r * r / self.mass
        self.pf = f32(krupp) * 1e-7 * self.mass ** 0.69 * d ** -1.07
        self.norm = f32(f32(norm_deg) * DEG)
        self.always = f32(f32(always_ricochet) * DEG)
        self.threshold, self.detonator, self.capped = f32(threshold), f32(detonator), capped


def fly(sh, angle):
    x, y, t = 0.0, 0.0, 0.0
    vx, vy = sh.speed * math.cos(angle), sh.speed * math.sin(angle)
    while t < 200:
        dx, dy, dvx, dvy = step(sh.k, y, vx, vy)
        yn = y + dy
        if t > 0.02 and yn < 0:
            f = y / (y - yn)
            return x + dx * f, vx + dvx * f, vy + dvy * f, t + f * 0.02
        x, y, vx, vy, t = x + dx, yn, vx + dvx, vy + dvy, t + 0.02
    return None


def impact(sh, d):
    d = f32(d)
    best = 0.0
    for deg in range(5, 61):
        r = fly(sh, f32(f32(deg) * DEG))
        if r:
            best = max(best, r[0])
    if best <= 0 or d > f32(best):
        return None
    lo, hi, ans = f32(1.7453292e-5), f32(0.7853982), None
    for _ in range(60):
        a = f32(f32(lo + hi) * 0.5)
        r = fly(sh, a)
        if r is None:
            hi = a
            continue
        ans = (r, a)
        if abs(r[0] - d) < 1:
            break
        if r[0] > d:
            hi = a
        else:
            lo = a
    (x, vx, vy, t), a = ans
    theta = f32(abs(math.atan(vy / vx)))
    speed = f32(math.sqrt(vx * vx + vy * vy))
    pen = f32(sh.pf * speed ** 1.38)
    return dict(distance=f32(x), speed=speed, theta=theta, time=f32(t / 2.75), pen=pen, launch=a,
                vertical=f32(pen * f32(math.cos(theta))))


def penetrate(sh, speed, plates):
    speed, n = f32(speed), (sh.norm if sh.capped else 0.0)
    armed, fuse, travelled, last, arm_speed, arm_plate = False, 0.0, 0.0, 0.0, 0.0, None
    rows, stopped = [], None
    for i, (th, ang, pos) in enumerate(plates):
        th, pos = f32(th), f32(pos)
        if armed:
            gap, rem = f32(pos - last), f32(fuse - travelled)
            if rem > 0 and gap >= rem:
                return rows, None, (arm_plate, f32(last + rem), f32(sh.detonator * arm_speed)), i - 1
            travelled = f32(travelled + gap)
        p = f32(sh.pf * speed ** 1.38)
        over = sh.caliber > f32(th * f32(14.3))
        eff = th
        if not over:
            a = f32(f32(ang) * DEG)
            if a >= sh.always:
                rows.append(('stopped', 2, f32(th / max(f32(math.cos(a)), f32(0.001)))))
                stopped = i
                break
            eff = f32(th / max(f32(math.cos(max(f32(abs(a) - n), 0.0))), f32(0.001)))
            if eff > p:
                rows.append(('stopped', 3, eff))
                stopped = i
                break
        ns = f32(speed * f32(1 - f32(math.exp(f32(1 - f32(p / max(eff, f32(0.001))))))))
        here = False
        if not armed and eff >= sh.threshold:
            armed = here = True
            fuse, travelled, arm_plate, arm_speed = f32(f32(sh.detonator * ns) / 15), 0.0, i, ns
        rows.append(('penetrated', 0 if over else 1, eff, ns, here))
        last = pos
        if ns < 1:
            stopped = i
            break
        speed = ns
    det = None
    if armed:
        det = (arm_plate, f32(last + max(f32(fuse - travelled), 0.0)), f32(sh.detonator * arm_speed))
    return rows, stopped, det, (stopped if armed else None)


if __name__ == '__main__':
    print('air_density', [repr(air_density(h)) for h in (0, 1000, 10000, 44330.0)])
    sh = Shell(203, 118, 853, 2400, 0.321, 6, 34)
    print('k', repr(sh.k), 'pf', repr(sh.pf))
    print('step', [repr(v) for v in step(sh.k, 100.0, 600.0, 300.0)])
    for d in (5000, 10000, 15000):
        print('impact', d, {k: repr(v) for k, v in impact(sh, d).items()})
    imp = impact(sh, 10000)
    print('penetrate', penetrate(sh, imp['speed'], [(25, 20, 0.0), (40, 30, 2.0), (30, 10, 60.0)]))
