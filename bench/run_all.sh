#!/usr/bin/env bash
# Runs every benchmark next to its anchor and prints one table of ratios.
# usage: bench/run_all.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: bench/run_all.sh BUILD_DIR}
BIN=$BUILD/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"; [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null || true' EXIT

ROWS=()
# row NAME MEASURED ANCHOR UNIT TARGET: one line of the table; ratio = measured / anchor.
row() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
  ROWS+=("$(printf '%-44s %12s %12s %6s %8s  %s' "$1" "$2" "$3" "$4" "$ratio" "$5")")
}

echo "== push: service-extension road vs bare libcurl (5 MB PNG, loopback)"
"$BIN/make-png" 5000000 "$WORK/image5.png"
read -r _ road bare < <("$BIN/push_road_bench" "$WORK/image5.png")
row "push road 5 MB (ms, median)" "$road" "$bare" ms "ratio <= 1.10"

echo "== push: peak RSS of grid-push-service with a 10 MB image"
"$BIN/make-png" 10000000 "$WORK/image10.png"
"$BIN/loopback-file-server" --root "$WORK" > "$WORK/server.out" &
SERVER_PID=$!
for _ in $(seq 50); do grep -q listening "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
URL=$(sed -n 's/^listening on //p' "$WORK/server.out")
printf '{"identifier":"bench","title":"t","body":"b","userInfo":{"vmr_style":"3","vmr_image_url":"%s/image10.png"}}' "$URL" > "$WORK/push.json"
PLATFORM_HOME="$WORK/home" "$BIN/peak-rss" "$BIN/grid-push-service" "$WORK/push.json" > "$WORK/push.out" 2> "$WORK/push.err"
grep -q '"identifier":"attachment"' "$WORK/push.out" || { echo "grid-push-service delivered no image"; cat "$WORK/push.err"; exit 1; }
rss=$(awk '/peak-rss-kib/ { printf "%.1f", $2 / 1024 }' "$WORK/push.err")
row "grid-push-service peak RSS, 10 MB image (MB)" "$rss" 24 MB "under 24 MB"
kill "$SERVER_PID"; SERVER_PID=

echo
printf '%-44s %12s %12s %6s %8s  %s\n' benchmark measured anchor unit ratio target
for r in "${ROWS[@]}"; do echo "$r"; done
