#!/usr/bin/env python3
"""Writes a small game installation and replays for Quillhaven's tests and first run.

Uses only Python's standard library, so the C++ readers are checked against files that our own
writers did not make. The output depends only on the seed.

    generate.py --out DIR [--seed N] [--build N]
"""

import argparse
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from qh_sample import install  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=pathlib.Path, help="folder to write (created)")
    parser.add_argument("--seed", type=int, default=7, help="random seed (default 7)")
    parser.add_argument("--build", type=int, default=install.DEFAULT_BUILD,
                        help=f"game build number (default {install.DEFAULT_BUILD})")
    args = parser.parse_args(argv)

    ctx = install.Context(root=args.out, rng=random.Random(args.seed), build=args.build)
    install.write_installation(ctx)
    return 0


if __name__ == "__main__":
    sys.exit(main())
