#!/usr/bin/python3
"""Reference order of the player tracker's historical table, written from the rules in plain Python.

Input (file named by argv[1]), whitespace-separated tokens, texts in hex:
  N now_s now_ns
  then N players, each: key name clan n_former former... n_ts (s ns)... n_div (s ns)...
  then M cases, each: column descending period show_division filter
(an empty text is "-"). Output: one line per case with the listed keys in order.
"""
import sys

HOURS = {0: 1, 1: 6, 2: 24, 3: 168, 4: 720}  # LastHour .. LastMonth; 5 is AllTime


def text(token):
    return b"" if token == "-" else bytes.fromhex(token)


def main():
    tokens = open(sys.argv[1]).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    count = int(take())
    now = (int(take()), int(take()))
    players = []  # in the map's iteration order
    for _ in range(count):
        key = int(take())
        name = text(take())
        clan = text(take())
        former = [text(take()) for _ in range(int(take()))]
        stamps = [(int(take()), int(take())) for _ in range(int(take()))]
        division = [(int(take()), int(take())) for _ in range(int(take()))]
        players.append((key, name, clan, former, stamps, set(division)))

    cases = int(take())
    for _ in range(cases):
        column = int(take())
        descending = take() == "1"
        period = int(take())
        show_division = take() == "1"
        needle = text(take()).lower()  # bytes.lower() folds ASCII letters only
        cutoff = None
        if period in HOURS:
            cutoff = (now[0] - HOURS[period] * 3600, now[1])

        def counted(player, cut):
            return [t for t in player[4]
                    if (show_division or t not in player[5]) and (cut is None or t > cut)]

        listed = []
        for p in players:
            if not counted(p, cutoff):
                continue
            if needle and not any(needle in s.lower() for s in [p[2], p[1]] + p[3]):
                continue
            listed.append(p)

        if column == 0:
            keyf = lambda p: p[1]
        elif column == 1:
            keyf = lambda p: p[2]
        elif column == 2:
            # Without a counted encounter a player sorts before every instant.
            keyf = lambda p: (1, max(counted(p, None))) if counted(p, None) else (0, (0, 0))
        elif column == 3:
            keyf = lambda p: len(counted(p, None))
        else:
            keyf = lambda p: len(counted(p, cutoff))
        # Python's sort is stable also with reverse=True: equal players keep their order.
        listed.sort(key=keyf, reverse=descending)
        print(" ".join(str(p[0]) for p in listed))


main()
