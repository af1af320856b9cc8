#!/usr/bin/env python3
"""Writes a small game installation and replays for Quillhaven's tests and first run.

Uses only Python's standard library, so the C++ readers are checked against files that our own
writers did not make. The output depends only on the seed.

    generate.py [--out DIR] [--seed N] [--build N] [--large-game-params FILE]

--large-game-params writes a GameParams.data of about 2,000 ships to FILE (benchmarks load it).
--distinct-replays DIR writes --count recordings of as many different battles of the sample build to DIR.
"""

import argparse
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from qh_sample import gameparams, install  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, help="folder to write (created)")
    parser.add_argument("--seed", type=int, default=7, help="random seed (default 7)")
    parser.add_argument("--build", type=int, default=install.DEFAULT_BUILD,
                        help=f"game build number (default {install.DEFAULT_BUILD})")
    ships = gameparams.LARGE_SHIPS_PER_SPECIES * len(gameparams.NATIONS) * len(gameparams.SHIP_SPECIES)
    parser.add_argument("--large-game-params", type=pathlib.Path,
                        help=f"write a GameParams.data of {ships} ships here")
    parser.add_argument("--distinct-replays", type=pathlib.Path, help="write recordings of distinct battles here")
    parser.add_argument("--count", type=int, default=2000, help="how many distinct battles (default 2000)")
    args = parser.parse_args(argv)
    if not args.out and not args.large_game_params and not args.distinct_replays:
        parser.error("give --out, --large-game-params, --distinct-replays or several")

    if args.out:
        ctx = install.Context(root=args.out, rng=random.Random(args.seed), build=args.build)
        install.write_installation(ctx)
    if args.large_game_params:
        gameparams.write_large(args.large_game_params, args.seed)
    if args.distinct_replays:
        from qh_sample import replays

        ctx = install.Context(root=args.distinct_replays, rng=random.Random(args.seed), build=args.build)
        replays.write_distinct(ctx, args.distinct_replays, args.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
