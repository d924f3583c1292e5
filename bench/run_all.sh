#!/usr/bin/env bash
# Runs every benchmark of a Release build side by side with its anchor and prints one table of
# ratios (ours / anchor; lower is better), and writes the same rows to BUILD_DIR/results.tsv.
#   usage: bench/run_all.sh BUILD_DIR
# Each benchmark step appends tab-separated rows to "$RESULTS":
#   name  ours  anchor  unit  target-ratio  anchor-description  [ours-spread  anchor-spread]
# where a timing is the median of several runs and its spread the interquartile range, and the
# target ratio is "-" for a row kept as a reference without a target.
# To add a benchmark, write a step function below and call it in the list at the end.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bench/run_all.sh BUILD_DIR" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
BIN=$BUILD/bin
WORK=$(mktemp -d)
SERVER_PID=
trap 'rm -rf "$WORK"; [ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null || true' EXIT
RESULTS=$WORK/results.tsv
: >"$RESULTS"

# need PROGRAM PACKAGE...: stops the run, naming the packages, when PROGRAM was not built (its
# anchor's library was missing when the build was configured: bench/CMakeLists.txt).
need() {
  local program=$1
  shift
  [ -x "$BIN/$program" ] && return 0
  echo "$program was not built: install $* and configure the build again (./run bench does both)" >&2
  exit 1
}

# A fixed clock and zone so every run measures the same month of the same data.
export PLATFORM_NOW=2026-03-15T12:00:00Z TZ=Europe/Berlin

# widgets: the daily-challenge month query vs. the same statement through the SQLite C API on the
# same 1,000,000 rows.
month_query() {
  echo "== month query: generating a 1,000,000-row game database"
  "$BIN/grid-widget-fixture" --rows 1000000 --seed 1 --out "$WORK/month-query"
  "$BIN/month_query_bench" --database "$WORK/month-query/Sudoku.db" --runs 31 \
    --results "$RESULTS"
}

# push: the service-extension road for a 5 MB PNG vs. a bare libcurl download of it to disk.
push_road() {
  echo "== push road: 5 MB PNG on loopback, road vs. bare libcurl"
  "$BIN/make-png" 5000000 "$WORK/image5.png"
  local road bare
  read -r _ road bare < <("$BIN/push_road_bench" "$WORK/image5.png")
  printf 'push road, 5 MB image (median of 30)\t%s\t%s\tms\t1.10\tbare libcurl download to a file\n' \
    "$road" "$bare" >>"$RESULTS"
}

# push: peak RSS of grid-push-service delivering a 10 MB image (the phone stops it near 24 MB).
push_rss() {
  echo "== push service peak RSS: 10 MB image"
  mkdir -p "$WORK/www"
  "$BIN/make-png" 10000000 "$WORK/www/image10.png"
  "$BIN/loopback-file-server" --root "$WORK/www" >"$WORK/server.out" &
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q '^listening on ' "$WORK/server.out" && break; sleep 0.05; done
  local url
  url=$(sed -n 's/^listening on //p' "$WORK/server.out")
  printf '{"identifier":"bench","title":"t","body":"b","userInfo":{"vmr_style":"3","vmr_image_url":"%s/image10.png"}}' \
    "$url" >"$WORK/push.json"
  PLATFORM_HOME="$WORK/push-home" "$BIN/peak-rss" "$BIN/grid-push-service" "$WORK/push.json" \
    >"$WORK/push.out" 2>"$WORK/push.err"
  grep -q '"identifier":"attachment"' "$WORK/push.out" ||
    { echo "grid-push-service delivered no image" >&2; cat "$WORK/push.err" >&2; exit 1; }
  kill "$SERVER_PID"
  SERVER_PID=
  awk '/^peak-rss-kib/ { printf "grid-push-service peak RSS, 10 MB image\t%.1f\t16\tMB\t1.00\tthe 16 MB target (phone limit 24 MB)\n", $2 / 1024 }
       /^peak-footprint-kib/ { printf "grid-push-service peak footprint, 10 MB image\t%.1f\t24\tMB\t1.00\tthe phone'"'"'s 24 MB limit (counts the footprint)\n", $2 / 1024 }' \
    "$WORK/push.err" >>"$RESULTS"
}

# push: peak RSS of grid-push-service against hostile image servers: a lying Content-Length, an
# endless chunked body, a 2 GB body and a server that never answers (time limit 3 s).
push_hostile_rss() {
  echo "== push service peak RSS: hostile image servers"
  "$BIN/hostile-http-server" >"$WORK/hostile.out" &
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q '^listening on ' "$WORK/hostile.out" && break; sleep 0.05; done
  local url case label
  url=$(sed -n 's/^listening on //p' "$WORK/hostile.out")
  for case in huge-length endless long/2147483648 hang; do
    case $case in
      huge-length) label="100 GB announced, 10 B sent" ;;
      endless) label="endless chunked body" ;;
      long/*) label="2 GB body" ;;
      hang) label="server never answers" ;;
    esac
    printf '{"identifier":"bench","title":"t","body":"b","userInfo":{"vmr_style":"3","vmr_image_url":"%s/%s/a.png"}}' \
      "$url" "$case" >"$WORK/hostile.json"
    PLATFORM_HOME="$WORK/push-home" "$BIN/peak-rss" "$BIN/grid-push-service" --time-limit 3 \
      "$WORK/hostile.json" >"$WORK/hostile-push.out" 2>"$WORK/hostile-push.err" ||
      { echo "grid-push-service failed against /$case" >&2; cat "$WORK/hostile-push.err" >&2; exit 1; }
    awk -v name="$label" '/^peak-rss-kib/ { printf "grid-push-service peak RSS, %s\t%.1f\t16\tMB\t1.00\tthe 16 MB target (phone limit 24 MB)\n", name, $2 / 1024 }
       /^peak-footprint-kib/ { printf "grid-push-service peak footprint, %s\t%.1f\t24\tMB\t1.00\tthe phone'"'"'s 24 MB limit (counts the footprint)\n", name, $2 / 1024 }' \
      "$WORK/hostile-push.err" >>"$RESULTS"
  done
  kill "$SERVER_PID"
  SERVER_PID=
}

# base kit: requests through the HTTP session vs. raw libcurl multi on loopback keep-alive, and
# building a request through the adapter chain vs. by hand.
zodarid_session() {
  echo "== base kit session: loopback keep-alive vs. raw libcurl; adapter chain vs. hand-built"
  "$BIN/zodarid_session_bench" --requests 4000 --results "$RESULTS" >/dev/null
}

# base kit: the serial task queue vs. a bare mutex+deque hand-off (completions on another thread),
# and a network path update to its published change event vs. two bare main-queue hops.
zodarid_queue() {
  echo "== base kit serial task queue and network status events"
  "$BIN/zodarid_queue_bench" --tasks 200000 --results "$RESULTS" >/dev/null
}

# base kit: dropped log calls vs. spdlog's and an empty loop; 100,000 enabled 200-byte lines to the
# system log vs. spdlog writing them to the same place; chunk splitting of a 100 kB message.
zodarid_logging() {
  echo "== base kit logging: dropped calls, 100,000 lines to the system log, chunk splitting"
  need zodarid_log_bench libspdlog-dev
  # The system clock, as in an app: a fixed PLATFORM_NOW would be parsed for every label.
  env -u PLATFORM_NOW "$BIN/zodarid_log_bench" --lines 100000 --results "$RESULTS" >/dev/null
}

# elapsed_us COMMAND...: runs COMMAND (output dropped) and prints its wall time in microseconds.
elapsed_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  echo $((${EPOCHREALTIME/./} - start))
}

# spread_ms FILE: the median of the microsecond timings in FILE (one a line) in milliseconds and,
# after a tab, their interquartile range.
spread_ms() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    printf "%.2f\t%.2f\n", t[int((NR + 1) / 2)] / 1000, (t[int(NR * 3 / 4) + 1] - t[int(NR / 4) + 1]) / 1000 }'
}

# memory_rows WHAT NOTE FILE: the peak RSS and peak footprint rows of a widget run measured by
# peak-rss into FILE.
memory_rows() {
  awk -v what="$1" -v note="${2:+ $2}" '
    /^peak-rss-kib/ { printf "%s peak RSS%s\t%.1f\t30\tMB\t1.00\tthe phone'"'"'s 30 MB widget limit\n", what, note, $2 / 1024 }
    /^peak-footprint-kib/ { printf "%s peak footprint%s\t%.1f\t15\tMB\t1.00\tthe 15 MB footprint target\n", what, note, $2 / 1024 }' \
    "$3" >>"$RESULTS"
}

# widgets: grid-widgets render of each widget at scale 3 (364x170 points): wall time vs. a program
# on cairo and pango alone drawing the same texts, shapes and images into the same PNG (its list
# made beforehand by widget-draw-list; the row loses its target when the two PNG files differ).
# The target leaves the platform layer what the anchor does not do: loading the platform's
# libraries, reading the database, records and strings, building and laying out the view tree.
# The same program printing the entry's timeline without drawing it stays beside it (less work:
# a reference without a target); the three run in turn, 15 times. Peak RSS vs. the phone's 30 MB
# limit for widget extensions, and peak footprint (private dirty + swap, what the phone's limit
# counts) vs. a 15 MB target.
widget_render() {
  echo "== widget render: grid-widgets render at scale 3 vs. cairo and pango drawing the same"
  local group docs
  group=$(sed -n 's/^ORVANTA_APP_GROUP_IDENTIFIER:STRING=//p' "$BUILD/CMakeCache.txt")
  export PLATFORM_HOME=$WORK/widget-home
  docs=$PLATFORM_HOME/AppGroups/${group:-group.com.orvanta.sudoku}/Library/Document
  "$BIN/grid-widget-fixture" --rows 10000 --seed 1 --out "$docs"
  # What the program's libraries take before it draws anything.
  "$BIN/peak-rss" "$BIN/grid-widgets" --help >/dev/null 2>"$WORK/widgets-help.rss"
  memory_rows "grid-widgets --help" "(libraries only)" "$WORK/widgets-help.rss"
  for kind in DCWidget StreakWidget; do
    local render timeline anchor render_spread timeline_spread anchor_spread target note
    PLATFORM_BUNDLE=$BUILD/share/grid-widgets "$BIN/widget-draw-list" "$kind" --scale 3 \
      --out "$WORK/$kind.list"
    : >"$WORK/$kind.render"
    : >"$WORK/$kind.anchor"
    : >"$WORK/$kind.timeline"
    for _ in $(seq 15); do
      elapsed_us "$BIN/grid-widgets" render "$kind" --out "$WORK/$kind.png" >>"$WORK/$kind.render"
      elapsed_us "$BIN/widget-draw-anchor" "$WORK/$kind.list" --scale 3 \
        --out "$WORK/$kind-anchor.png" >>"$WORK/$kind.anchor"
      elapsed_us "$BIN/grid-widgets" timeline "$kind" >>"$WORK/$kind.timeline"
    done
    IFS=$'\t' read -r render render_spread < <(spread_ms "$WORK/$kind.render")
    IFS=$'\t' read -r anchor anchor_spread < <(spread_ms "$WORK/$kind.anchor")
    IFS=$'\t' read -r timeline timeline_spread < <(spread_ms "$WORK/$kind.timeline")
    target=2.00 note="cairo and pango drawing the same into the same PNG"
    if ! cmp -s "$WORK/$kind.png" "$WORK/$kind-anchor.png"; then
      echo "widget-draw-anchor drew $kind otherwise than grid-widgets: its row has no target" >&2
      target=- note="cairo and pango, drawing otherwise than grid-widgets (no target)"
    fi
    printf 'grid-widgets render %s (median of 15) vs cairo+pango\t%s\t%s\tms\t%s\t%s\t%s\t%s\n' \
      "$kind" "$render" "$anchor" "$target" "$note" "$render_spread" "$anchor_spread" >>"$RESULTS"
    printf 'grid-widgets render %s vs timeline, not drawn\t%s\t%s\tms\t-\tgrid-widgets timeline %s (less work: no target)\t%s\t%s\n' \
      "$kind" "$render" "$timeline" "$kind" "$render_spread" "$timeline_spread" >>"$RESULTS"
    "$BIN/peak-rss" "$BIN/grid-widgets" render "$kind" --out "$WORK/$kind.png" \
      >/dev/null 2>"$WORK/$kind.rss"
    memory_rows "grid-widgets render $kind" "" "$WORK/$kind.rss"
  done
  unset PLATFORM_HOME
}

# platform: JSON text into values (a 2 kB payload, a 1 MB document) vs. Boost.JSON's parse into
# its own values, with nlohmann::json and simdjson's DOM beside it; the writer vs. simdjson's
# minifier of its DOM of the same document.
json_values() {
  echo "== JSON: parsing vs. Boost.JSON, nlohmann::json and simdjson; writing vs. simdjson"
  need json_bench libboost-json1.81-dev nlohmann-json3-dev
  "$BIN/json_bench" --results "$RESULTS" >/dev/null
}

# push: local notifications: the 21-request form added and 1,000 pending requests pruned vs. the
# same rows written straight with sqlite3, one transaction each.
local_push() {
  echo "== local notifications: 21-request form and pruning 1,000 pending vs. raw sqlite3"
  "$BIN/local_push_bench" --runs 31 --results "$RESULTS"
}

# push: selector calls from Objective-C into the facade vs. the same C++ calls, and bridging a
# 20-key user-info dictionary to NSDictionary and back vs. copying it twice.
objc_bridge() {
  echo "== object runtime: Objective-C selector calls and dictionary bridging"
  "$BIN/objc_bridge_bench" --calls 200000 --runs 15 --results "$RESULTS"
}

push_road
push_rss
push_hostile_rss
local_push
objc_bridge
month_query
zodarid_session
zodarid_queue
zodarid_logging
json_values
widget_render

echo
echo "ratio = ours / anchor: lower is better (every row here; a row where higher were better would"
echo "say so in its name). Timings are medians of several runs; \"± x\" is the interquartile range"
echo "(the middle half of the runs). Anchors are timed by the benchmark itself in the same run;"
echo "memory rows compare with a limit or target instead. Rows over their target are marked; a"
echo "row with no target (\"-\") is a reference: its anchor does less work or is the limit."
echo
# The rows with their ratios and verdicts, for scripts: BUILD_DIR/results.tsv, one header line.
awk -F'\t' -v OFS='\t' '
  BEGIN {
    print "benchmark", "ours", "anchor", "unit", "ratio", "target", "anchor is", "ours spread",
      "anchor spread", "within target"
  }
  {
    ratio = $3 > 0 ? $2 / $3 : 0
    within = $5 == "-" ? "-" : ratio <= $5 ? "yes" : "no"
    print $1, $2, $3, $4, sprintf("%.3f", ratio), $5, $6, $7, $8, within
  }' "$RESULTS" >"$BUILD/results.tsv"
awk -F'\t' '
  function timing(value, unit, spread) {
    return spread == "" ? sprintf("%9.2f %-2s        ", value, unit) \
                        : sprintf("%9.2f %-2s ±%6.2f", value, unit, spread)
  }
  NR == FNR {
    if (length($1) > width) width = length($1)
    next
  }
  FNR == 1 {
    printf "%-*s %20s %20s %7s %7s  %s\n", width, "benchmark", "ours", "anchor", "ratio", "target",
      "anchor is"
  }
  {
    ratio = $3 > 0 ? $2 / $3 : 0
    verdict = $5 == "-" ? "  (reference, no target)" : ratio <= $5 ? "" : "  (over target)"
    target = $5 == "-" ? "      -" : sprintf("%7.2f", $5)
    printf "%-*s %s %s %7.3f %s  %s%s\n", width, $1, timing($2, $4, $7), timing($3, $4, $8), ratio,
      target, $6, verdict
  }' "$RESULTS" "$RESULTS"
echo
echo "The rows as tab-separated text: $BUILD/results.tsv"
