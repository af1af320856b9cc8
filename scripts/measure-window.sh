#!/usr/bin/env bash
# Measures the window of the release program under Xvfb, where OpenGL is Mesa's software renderer: the
# sample's clan battle rendered in a 1600x1000 window, playing at 1x, paused mid-battle, paused at its end,
# the same with the realtime armor window open and after closing it, and an open tactics board. Then two
# programs hold a session over the loopback address, each in an X server of its own: the host plays the
# battle at 1x in its renderer ("sharing") while the joiner's Collab Viewer shows it ("viewer"), both
# measured over the same four seconds. Each case is four seconds of the input script's `measure` step: the
# frames drawn and the process's processor time (the renderer's threads included), in percent of one core.
#
#     scripts/measure-window.sh [-r ROUNDS] [-c CPUS] [-C HOST_CPUS] [-b BUILD] [-s] [-k] [PROGRAM...]
#
# PROGRAM defaults to build/release's; several are measured in turns, round by round, and each case's median
# printed. CPUS (default 6,7) pins the program and its X server, and the joiner; HOST_CPUS (default each of
# CPUS plus 2) pins the sharing host; BUILD (default build/release) holds the sample installation and the
# settings seeder; -s leaves out the session; -k keeps each run's folder (scripts, screenshots, logs) and
# prints where.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=1
cpus=6,7
host_cpus=
session=1
keep=0
release=$root/build/release
while getopts "r:c:C:b:sk" option; do
  case $option in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    C) host_cpus=$OPTARG ;;
    s) session=0 ;;
    b) release=$(cd "$OPTARG" && pwd) ;;
    k) keep=1 ;;
    *) sed -n 2,16p "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$release/components/quillhaven/quillhaven")
for needed in "$release/sample-data/.stamp" "$release/tools/sample-data/qh-seed-settings" "${programs[@]}"; do
  [ -e "$needed" ] || { echo "missing $needed (ninja -C build/release quillhaven qh-seed-settings sample_data)" >&2; exit 1; }
done

# The clan battle's row in the listing; the renderer's title; its toolbar's select tool. At 1280 points the
# replay toolbar takes two lines, and the armor window, which opens over its second, is dragged down by its
# title (still open) before the Tactics Board button there is clicked.
row="Gale - Archipelago"
title="Replay Renderer - "
select_tool=$'\uE1DC'
park="move 1560 980"
# The first start's question answered, then the replay listing with the clan battle's row.
listing() {
  cat <<EOF
wait "Don't Send Anything" 60
click "Don't Send Anything"
wait-gone "Don't Send Anything"
click "Replay Inspector"
wait "$row" 60
EOF
}
# The clan battle's renderer, opened from its row's menu and ready.
open_renderer() {
  cat <<EOF
right-click "$row"
click "Render Replay"
wait-window "$title" 60
wait "$select_tool" 60
frames 30
EOF
}
# The renderer focused, slowed to 1x (three steps down from the default speed), started, the pointer parked.
play_at_1x() {
  cat <<EOF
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
EOF
}
steps() {
  cat <<EOF
size 1600 1000
$(listing)
$(open_renderer)
$(play_at_1x)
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
move 600 400
frames 2
drag "Armor Viewer —" to 640 900
frames 10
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

# The session's two sides, each a folder of its own under the run's: the host shares the battle and plays it
# at 1x once the joiner is in; the joiner waits for its viewer to show the host's frames. Each tells the other
# through a screenshot: the joiner when its viewer is ready, the host as its measuring starts; the joiner's
# last one lets the host go. Two shots a second apart show the clock moving on either side.
host_steps() {
  local joiner=$1
  cat <<EOF
size 1600 1000
wait "Network Warning" 60
click "Continue"
wait "Session started" 30
$(listing)
$(open_renderer)
shot "sharing-ready.png"
wait "$joiner_name joined" 120
wait-gone "$joiner_name joined" 30
$(play_at_1x)
wait-file "$joiner/viewer-ready.png" 120
idle 3000
shot "sharing-start.png"
measure 4000 "sharing"
shot "sharing.png"
idle 1000
shot "sharing-later.png"
wait-file "$joiner/viewer-later.png" 60
close
EOF
}
joiner_steps() {
  local host=$1
  cat <<EOF
size 1600 1000
$(listing)
shot "joiner-ready.png"
wait "Connected to session" 60
wait-window "$viewer_title" 120
wait-gone "Loading replay data..." 60
frames 30
$park
frames 5
shot "viewer-ready.png"
wait-file "$host/sharing-start.png" 120
measure 4000 "viewer"
shot "viewer.png"
idle 1000
shot "viewer-later.png"
close
EOF
}
viewer_title="Collab Viewer - "
joiner_name=Tern

# Each of CPUS plus 2, ranges included: the host's cores beside the joiner's.
if [ -z "$host_cpus" ]; then
  host_cpus=$(echo "$cpus" | awk -F, '{for (i = 1; i <= NF; ++i) {n = split($i, e, "-"); s = e[1] + 2;
    if (n > 1) s = s "-" e[2] + 2; printf "%s%s", (i > 1 ? "," : ""), s}}')
fi

# A data folder, home and copy of the sample installation in DIR, the settings pointing at it; further
# arguments are settings to store as well (key, JSON value).
prepare() {
  local dir=$1
  shift
  mkdir -p "$dir/appdata/Quillhaven/data" "$dir/home/.config"
  cp -r "$release/sample-data" "$dir/game"
  local database=$dir/appdata/Quillhaven/data/quillhaven.db
  "$release/tools/sample-data/qh-seed-settings" --offline "$database" "$dir/game"
  while [ $# -ge 2 ]; do
    sqlite3 "$database" "INSERT OR REPLACE INTO settings (key, value) VALUES ('$1', '$2');"
    shift 2
  done
}

# Runs PROGRAM on DIR's folders with DIR/steps.txt as its input, in an X server of its own, both pinned to
# CPUS; further arguments are variables (NAME=VALUE) for the program.
run_program() {
  local dir=$1 pins=$2 program=$3
  shift 3
  (
    cd "$dir"
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    server=$!
    trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
    taskset -cp "$pins" $server >/dev/null
    for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
    env -i APPDATA="$dir/appdata" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" PATH=/usr/bin:/bin \
      DISPLAY=":$(head -n1 "$dir/display")" ASAN_OPTIONS=detect_leaks=0 QUILLHAVEN_INPUT_SCRIPT="$dir/steps.txt" \
      "$@" timeout 300 taskset -c "$pins" "$program" >"$dir/out.log" 2>"$dir/err.log" || true
  )
}

# Whether DIR's program ran its whole script; its figures go to the results (program index, round).
collect() {
  local dir=$1 index=$2 round=$3 what=$4
  local finished=0
  if ! grep -q "input script: finished" "$dir/err.log"; then
    echo "round $round, $what: the script did not finish; see $dir/err.log" >&2
    finished=1
  fi
  for figures in "$dir"/*.txt; do
    case=$(basename "$figures" .txt)
    [ "$case" = steps ] && continue
    awk -v p="$index" -v c="$case" -v r="$round" \
      '{v[$1]=$2} END {printf "%s %s %s %d %d %.1f %.1f\n", p, c, r, v["frames"], v["milliseconds"],
        v["frames"]*1000/v["milliseconds"], v["processor_seconds"]*100000/v["milliseconds"]}' "$figures" >>"$results"
  done
  return $finished
}

# The host and the joiner at once; the joiner is given the host's token (in one step, as a person would paste
# it) once the host shares its renderer and the joiner's listing shows.
run_session() {
  local run=$1 program=$2
  prepare "$run/host" collab_display_name '"Harbour"' suppress_p2p_ip_warning false
  prepare "$run/joiner" collab_display_name "\"$joiner_name\"" suppress_p2p_ip_warning true
  host_steps "$run/joiner" >"$run/host/steps.txt"
  joiner_steps "$run/host" >"$run/joiner/steps.txt"
  run_program "$run/host" "$host_cpus" "$program" QUILLHAVEN_SESSION_HOST_TOKEN_FILE="$run/host-token" \
    QUILLHAVEN_SESSION_LOOPBACK_ONLY=1 &
  local host=$!
  run_program "$run/joiner" "$cpus" "$program" QUILLHAVEN_SESSION_JOIN_TOKEN_FILE="$run/join-token" &
  local joiner=$!
  for _ in $(seq 2400); do
    if [ -e "$run/host/sharing-ready.png" ] && [ -e "$run/joiner/joiner-ready.png" ]; then
      if [ -s "$run/host-token" ]; then
        cp "$run/host-token" "$run/join-token.part"
        mv "$run/join-token.part" "$run/join-token"
      fi
      break
    fi
    kill -0 $host 2>/dev/null && kill -0 $joiner 2>/dev/null || break
    sleep 0.1
  done
  wait $host || true
  wait $joiner || true
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq "$rounds"); do
  for index in "${!programs[@]}"; do
    program=${programs[$index]}
    run=$(mktemp -d /tmp/measure-window.XXXXXX)
    prepare "$run"
    steps >"$run/steps.txt"
    run_program "$run" "$cpus" "$program"
    collect "$run" "$index" "$round" "$program" || keep=1
    if [ "$keep" = 1 ]; then echo "round $round, $program: $run" >&2; else rm -rf "$run"; fi
    [ "$session" = 1 ] || continue
    run=$(mktemp -d /tmp/measure-window.XXXXXX)
    run_session "$run" "$program"
    failed=0
    collect "$run/joiner" "$index" "$round" "$program (joiner)" || failed=1
    collect "$run/host" "$index" "$round" "$program (host)" || failed=1
    [ "$failed" = 0 ] || keep=1
    if [ "$keep" = 1 ]; then echo "round $round, $program session: $run" >&2; else rm -rf "$run"; fi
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
