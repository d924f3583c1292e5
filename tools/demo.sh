#!/usr/bin/env bash
# The demo: runs the components on the embedded defaults against loopback servers.
# usage: tools/demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: tools/demo.sh BUILD_DIR OUT_DIR}" && pwd)
OUT=${2:?usage: tools/demo.sh BUILD_DIR OUT_DIR}
BIN=$BUILD/bin
rm -rf "$OUT"
mkdir -p "$OUT/www" "$OUT/home" "$OUT/pushes"
OUT=$(cd "$OUT" && pwd)
export PLATFORM_HOME=$OUT/home
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# start_server NAME COMMAND...: runs a loopback server that prints "listening on URL"; sets URL.
start_server() {
  local name=$1
  shift
  "$@" > "$OUT/$name.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q '^listening on ' "$OUT/$name.log" && break; sleep 0.05; done
  URL=$(sed -n 's/^listening on //p' "$OUT/$name.log")
  [ -n "$URL" ] || { echo "demo: $name did not start"; cat "$OUT/$name.log"; exit 1; }
}

echo "== notification service extension (grid-push-service)"
"$BIN/make-png" 200000 "$OUT/www/small.png"
"$BIN/make-png" 800000 "$OUT/www/big.png"
start_server image-server "$BIN/loopback-file-server" --root "$OUT/www"
IMAGES=$URL
echo "image server: $IMAGES"

push() {
  local name=$1 userinfo=$2
  shift 2
  printf '{"identifier":"%s","title":"Daily Sudoku","body":"A new puzzle is ready","userInfo":%s}\n' \
    "$name" "$userinfo" > "$OUT/pushes/$name.json"
  local code=0
  "$BIN/grid-push-service" "$@" "$OUT/pushes/$name.json" > "$OUT/pushes/$name.out.json" || code=$?
  printf '  %-22s exit %s  %s\n' "$name" "$code" "$(cat "$OUT/pushes/$name.out.json")"
}
push style1-text '{"vmr_id":"p1","vmr_style":"1","vmr_image_url":"'"$IMAGES"'/small.png"}'
push style2-text '{"vmr_id":"p2","vmr_style":"2"}'
push style3-image '{"vmr_id":"p3","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/small.png"}'
push style4-big-image '{"vmr_id":"p4","vmr_style":"4","vmr_image_url":"'"$IMAGES"'/small.png","vmr_big_image_url":"'"$IMAGES"'/big.png"}'
push style5-image '{"vmr_id":"p5","vmr_style":"5","vmr_image_url":"'"$IMAGES"'/small.png"}'
push query-after-extension '{"vmr_id":"p6","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/small.png?v=2"}'
push time-limit '{"vmr_id":"p7","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/slow/big.png"}' --time-limit 1
echo "  requests and delivered content: $OUT/pushes"
echo "  cached images: $PLATFORM_HOME/Apps/*/Library/Caches"

echo
echo "== push kit in a host app (host-app-push against a loopback push backend)"
"$BIN/host-app-push" --home "$OUT/host-home" | tee "$OUT/host-app-push.log" | sed 's/^/  /'
echo "  transcript: $OUT/host-app-push.log"

echo
echo "demo done; everything is under $OUT"
