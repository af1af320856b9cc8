#!/usr/bin/env bash
# Prints the table of a fuzz run from its logs and findings (<build>/findings/<target>.log and
# <build>/findings/<target>/); fails when a target found a fault or did not finish.
# Usage: scripts/fuzz-summary.sh <build> <target> ...
set -euo pipefail
build=$1
shift
status=0
printf '%-20s %8s %8s %12s %10s  %s\n' target edges features execs exec/s result
for name in "$@"; do
  log=$build/findings/$name.log
  # -a: a log that quotes an input holds NUL bytes, and grep would stop short of its last lines there.
  last=$(grep -aE '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  edges=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  features=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  execs=$(sed -nE 's/^stat::number_of_executed_units: +([0-9]+)/\1/p' "$log")
  rate=$(sed -nE 's/^stat::average_exec_per_sec: +([0-9]+)/\1/p' "$log")
  result=ok
  if ls "$build/findings/$name"/* >/dev/null 2>&1; then
    result="FINDING: $(ls -t "$build/findings/$name" | head -1) (see $log)"
    status=1
  elif ! grep -aq '^Done ' "$log"; then
    result="FAILED (see $log)"
    status=1
  fi
  printf '%-20s %8s %8s %12s %10s  %s\n' "$name" "${edges:-?}" "${features:-?}" "${execs:-?}" "${rate:-?}" "$result"
done
exit $status
