#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (preset "fuzz", build/fuzz) and runs each one for the given
# seconds on its corpus (components/<c>/fuzz/corpus/<target>/) and its seeds from the sample installation
# or the system.
# New coverage collects in build/fuzz/work/<target>/, faults in build/fuzz/findings/<target>/ (emptied at
# the target's next run); a fault that is fixed goes into the target's corpus, where the debug preset's
# tests replay it.
# Usage: scripts/fuzz.sh [seconds] [target ...]   (QH_FUZZ_JOBS targets at once, default 2)
# The table at the end comes from scripts/fuzz-summary.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
jobs=${QH_FUZZ_JOBS:-2}
build=build/fuzz

# The fuzz toolchain (scripts/packages.txt), for a checkout whose packages were installed before it was listed.
missing=()
command -v clang++-19 >/dev/null || missing+=(clang-19)
[ -e /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a ] || missing+=(libclang-rt-19-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
manifest=$build/fuzz-targets.tsv
mapfile -t all < <(cut -f1 "$manifest")
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
cmake --build --preset fuzz -j "${QH_FUZZ_BUILD_JOBS:-4}" --target sample_data "${targets[@]/#/fuzz-}"

run_one() {
  local name=$1 exe corpus seeds
  IFS=$'\t' read -r _ exe corpus seeds < <(awk -F'\t' -v n="$name" '$1 == n' "$manifest")
  local work=$build/work/$name findings=$build/findings/$name seeddir=$build/seeds/$name
  rm -rf "$seeddir" "$findings"
  mkdir -p "$work" "$findings" "$corpus" "$seeddir"
  local glob file
  for glob in $seeds; do
    # An absolute glob names files of the system (fonts, say); the others lie below the sample installation.
    local base=$build/sample-data/
    [[ $glob == /* ]] && base=
    for file in $base$glob; do
      [ -f "$file" ] && cp "$file" "$seeddir/$(echo "${file#"$base"}" | tr / _)"
    done
  done
  # The first folder takes new inputs; the corpus and seeds are only read.
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$corpus" "$seeddir" >"$build/findings/$name.log" 2>&1
}
export -f run_one
export build manifest seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

scripts/fuzz-summary.sh "$build" "${targets[@]}" || status=1
exit $status
