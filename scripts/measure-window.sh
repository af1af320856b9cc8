#!/usr/bin/env bash
# Measures the window of the release program under Xvfb, where OpenGL is Mesa's software renderer: the
# sample's clan battle rendered in a 1600x1000 window, playing at 1x, paused mid-battle, paused at its end,
# the same with the realtime armor window open and after closing it, and an open tactics board. Each case is
# four seconds of the input script's `measure` step: the frames drawn and the process's processor time
# (the renderer's threads included), in percent of one core.
#
#     scripts/measure-window.sh [-r ROUNDS] [-c CPUS] [-b BUILD] [-k] [PROGRAM...]
#
# PROGRAM defaults to build/release's; several are measured in turns, round by round, and each case's median
# printed. CPUS (default 6,7) pins the program and its X server; BUILD (default build/release) holds the
# sample installation and the settings seeder; -k keeps each run's folder (scripts, screenshots, logs) and
# prints where.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=1
cpus=6,7
keep=0
release=$root/build/release
while getopts "r:c:b:k" option; do
  case $option in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    b) release=$(cd "$OPTARG" && pwd) ;;
    k) keep=1 ;;
    *) sed -n 2,13p "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$release/components/quillhaven/quillhaven")
for needed in "$release/sample-data/.stamp" "$release/tools/sample-data/qh-seed-settings" "${programs[@]}"; do
  [ -e "$needed" ] || { echo "missing $needed (ninja -C build/release quillhaven qh-seed-settings sample_data)" >&2; exit 1; }
done

# The clan battle's row in the listing; the renderer's title; its toolbar's select tool.
row="Gale - Archipelago"
title="Replay Renderer - "
select_tool=$'\uE1DC'
park="move 1560 980"
steps() {
  cat <<EOF
size 1600 1000
wait "Don't Send Anything" 60
click "Don't Send Anything"
wait-gone "Don't Send Anything"
click "Replay Inspector"
wait "$row" 60
right-click "$row"
click "Render Replay"
wait-window "$title" 60
wait "$select_tool" 60
frames 30
click "$title"
move 600 400
frames 2
move 640 440
frames 5
key down
frames 3
key down
frames 3
key down
frames 3
key space
$park
idle 4000
measure 4000 "playing"
shot "playing.png"
key space
frames 5
$park
idle 3000
measure 4000 "paused"
shot "paused.png"
move 600 400
frames 2
move 640 440
frames 5
click 568 850
frames 30
$park
idle 6000
measure 4000 "end"
shot "end.png"
move 600 400
frames 2
move 640 440
frames 5
click 358 850
frames 30
size 1280 1200
frames 5
right-click 633 512
frames 5
click "Show Realtime Armor"
wait-window "Armor Viewer" 60
wait "Roll" 120
frames 30
move 1200 780
idle 6000
measure 4000 "armor"
shot "armor.png"
click "Tactics Board"
wait-window "Tactics Board" 30
frames 10
click "Select map"
wait "Narrow Strait" 10
frames 3
click "Narrow Strait"
wait "Tactics Board — Narrow Strait" 10
frames 10
move 1200 1150
idle 3000
measure 4000 "board"
shot "board.png"
close
EOF
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq "$rounds"); do
  for index in "${!programs[@]}"; do
    program=${programs[$index]}
    run=$(mktemp -d /tmp/measure-window.XXXXXX)
    mkdir -p "$run/appdata/Quillhaven/data" "$run/home/.config"
    cp -r "$release/sample-data" "$run/game"
    "$release/tools/sample-data/qh-seed-settings" --offline "$run/appdata/Quillhaven/data/quillhaven.db" "$run/game"
    steps >"$run/steps.txt"
    (
      cd "$run"
      Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
      server=$!
      trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
      taskset -cp "$cpus" $server >/dev/null
      for _ in $(seq 200); do [ -s "$run/display" ] && break; sleep 0.05; done
      env -i APPDATA="$run/appdata" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" PATH=/usr/bin:/bin \
        DISPLAY=":$(head -n1 "$run/display")" ASAN_OPTIONS=detect_leaks=0 QUILLHAVEN_INPUT_SCRIPT="$run/steps.txt" \
        timeout 300 taskset -c "$cpus" "$program" >"$run/out.log" 2>"$run/err.log" || true
    )
    if ! grep -q "input script: finished" "$run/err.log"; then
      echo "round $round, $program: the script did not finish; see $run/err.log" >&2
      keep=1
    fi
    for figures in "$run"/*.txt; do
      case=$(basename "$figures" .txt)
      [ "$case" = steps ] && continue
      awk -v p="$index" -v c="$case" -v r="$round" \
        '{v[$1]=$2} END {printf "%s %s %s %d %d %.1f %.1f\n", p, c, r, v["frames"], v["milliseconds"],
          v["frames"]*1000/v["milliseconds"], v["processor_seconds"]*100000/v["milliseconds"]}' "$figures" >>"$results"
    done
    if [ "$keep" = 1 ]; then echo "round $round, $program: $run" >&2; else rm -rf "$run"; fi
  done
done

echo "load: $(uptime)"
echo "program case round frames ms frames/s core%"
sort -k1,1n -k2,2 -k3,3n "$results" | while read -r p case round frames ms fps core; do
  echo "${programs[$p]} $case $round $frames $ms $fps $core"
done
echo "medians (program case frames/s core%):"
python3 - "$results" "${programs[@]}" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
programs = sys.argv[2:]
cases = []
for row in rows:
    if row[1] not in cases: cases.append(row[1])
for case in cases:
    for p, program in enumerate(programs):
        mine = [r for r in rows if r[0] == str(p) and r[1] == case]
        if mine:
            print(f"{program} {case} {statistics.median(float(r[5]) for r in mine):.1f} "
                  f"{statistics.median(float(r[6]) for r in mine):.1f} ({len(mine)} runs)")
EOF
