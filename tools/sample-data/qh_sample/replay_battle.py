"""The packets of one short battle as one player recorded it."""

import struct

from . import replay_format as rf


def stream(battle, recorder, cut_last=False):
    out = bytearray()
    clock = 0.0
    for step in range(40):
        clock = step * 0.5
        payload = struct.pack("<I", 100 + step % 4) + rf.vec3((step, 0.0, -step)) + rf.vec3((0.1 * step, 0, 0))
        out += rf.packet(rf.POSITION, clock, payload)
    results = ('{"arenaUniqueID": %d, "recorder": "%s"}' % (battle["arena_id"], recorder["name"])).encode()
    out += rf.packet(rf.BATTLE_RESULTS, clock, struct.pack("<I", len(results)) + results)
    if cut_last:
        last = rf.packet(rf.POSITION, clock + 0.5, struct.pack("<I", 100) + rf.vec3((1, 2, 3)) + rf.vec3((0, 0, 0)))
        out += last[: len(last) - 7]
    return bytes(out)
