#!/usr/bin/env python3
"""Compiles every source of the fuzz targets with clang 19 in syntax-only mode (preset "fuzz", build/fuzz).

A change that clang refuses but g++ takes (the test build's compiler) breaks the fuzz build; this finds it
in a fraction of a fuzz build's time, since nothing is instrumented, optimised or linked. The sources are
those ninja would compile for the fuzz targets, with their own flags; generated sources are made first.
Usage: scripts/fuzz-syntax.py [jobs]   (default: one per core, at most one per 1.5 GiB of memory)
"""

import concurrent.futures
import os
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "fuzz")
COMPILERS = ("clang++-19", "clang-19")


def ninja(*args):
    return subprocess.run(["ninja", "-C", BUILD, *args], check=True, capture_output=True, text=True).stdout


def syntax_only(command):
    """The compile command without its launcher, output and dependency files, as a syntax-only check."""
    words = shlex.split(command)
    start = next(i for i, w in enumerate(words) if os.path.basename(w) in COMPILERS)
    out, skip = [], False
    for word in words[start:]:
        if skip:
            skip = False
        elif word in ("-o", "-MT", "-MF"):
            skip = True
        elif word not in ("-c", "-MD"):
            out.append(word)
    return out + ["-fsyntax-only"], words[-1]


def main():
    memory_gib = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    jobs = int(sys.argv[1]) if len(sys.argv) > 1 else max(1, min(os.cpu_count(), int(memory_gib / 1.5)))
    subprocess.run(["cmake", "--preset", "fuzz"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(BUILD, "fuzz-targets.tsv"), encoding="utf-8") as manifest:
        targets = ["fuzz-" + line.split("\t")[0] for line in manifest if line.strip()]
    checks = {}
    for line in ninja("-t", "commands", *targets).splitlines():
        if " -c " in line and any(c in line for c in COMPILERS):
            args, source = syntax_only(line)
            checks[tuple(args)] = source
    # Sources that the build writes (embedded files) are made by their own last command alone; those that
    # the configuration wrote are there already.
    for source in sorted(set(checks.values())):
        path = os.path.normpath(os.path.join(BUILD, source))
        if path.startswith(BUILD + os.sep) and not os.path.exists(path):
            for command in ninja("-t", "commands", "-s", os.path.relpath(path, BUILD)).splitlines():
                subprocess.run(command, shell=True, cwd=BUILD, check=True)

    started = time.monotonic()

    def check(args):
        done = subprocess.run(list(args), cwd=BUILD, capture_output=True, text=True)
        return done.returncode, done.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for (code, errors), source in zip(pool.map(check, checks), checks.values()):
            if code != 0:
                failed += 1
                print(f"clang 19 refuses {source}:\n{errors}", file=sys.stderr)
    seconds = time.monotonic() - started
    print(f"fuzz-syntax: {len(checks) - failed} sources clean, {failed} refused by clang 19 "
          f"({len(targets)} fuzz targets, {seconds:.0f} s on {jobs} jobs)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
