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

# push NAME USERINFO SHOWS [OPTIONS...]: runs grid-push-service (--verbose) on one push; prints
# what the case shows, the delivered content, and the extension's own word on the image.
push() {
  local name=$1 userinfo=$2 shows=$3
  shift 3
  printf '{"identifier":"%s","title":"Daily Sudoku","body":"A new puzzle is ready","userInfo":%s}\n' \
    "$name" "$userinfo" > "$OUT/pushes/$name.json"
  local code=0
  "$BIN/grid-push-service" --verbose "$@" "$OUT/pushes/$name.json" \
    > "$OUT/pushes/$name.out.json" 2> "$OUT/pushes/$name.err" || code=$?
  printf '  %s: %s\n    exit %s  %s\n' "$name" "$shows" "$code" "$(cat "$OUT/pushes/$name.out.json")"
  sed 's/^grid-push-service: /    says: /' "$OUT/pushes/$name.err"
}
push style1-text '{"vmr_id":"p1","vmr_style":"1","vmr_image_url":"'"$IMAGES"'/small.png"}' \
  "a text style: delivered as it came, no image although the push names one"
push style2-text '{"vmr_id":"p2","vmr_style":"2"}' "the other text style: delivered as it came"
push style3-image '{"vmr_id":"p3","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/small.png"}' \
  "an image style: small.png attached"
push style4-big-image '{"vmr_id":"p4","vmr_style":"4","vmr_image_url":"'"$IMAGES"'/small.png","vmr_big_image_url":"'"$IMAGES"'/big.png"}' \
  "the big-image style: big.png attached, not the small one"
push style5-image '{"vmr_id":"p5","vmr_style":"5","vmr_image_url":"'"$IMAGES"'/small.png"}' \
  "the third image style: small.png attached"
push query-after-extension '{"vmr_id":"p6","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/small.png?v=2"}' \
  "no attachment, as expected: the file takes the extension of the URL's whole text, \"png?v=2\", which is no image type, so the platform refuses it"
push time-limit '{"vmr_id":"p7","vmr_style":"3","vmr_image_url":"'"$IMAGES"'/slow/big.png"}' \
  "no attachment, as expected: the image comes after 2 s, the time limit is 1 s, and the time-limit call delivers the content as it is" \
  --time-limit 1
echo "  requests, delivered content and what the extension said: $OUT/pushes"
echo "  cached images: $PLATFORM_HOME/Apps/*/Library/Caches"

echo
echo "== home-screen widgets (grid-widgets)"
GROUP=$(sed -n 's/^ORVANTA_APP_GROUP_IDENTIFIER:STRING=//p' "$BUILD/CMakeCache.txt")
DOCS=$PLATFORM_HOME/AppGroups/${GROUP:-group.com.orvanta.sudoku}/Library/Document
WIDGETS=$OUT/widgets
mkdir -p "$WIDGETS"
"$BIN/grid-widget-fixture" --rows 3000 --seed 7 --out "$DOCS"
echo "  game database and record files: $DOCS"
NOW=$(date +%s)
# record FIRST_OPEN_DAYS_AGO: the main app's record file of a player who first opened the app then.
record() {
  printf '{"currentStreakDays":12,"firstOpenTimeString":"%s","previousWinTimeInterval":%s,"dailyStreakCycleStartStreakDay":8,"dailyStreakCycleIsFiveDay":false,"isNewDCTrophyStyle":true}\n' \
    "$(date -d "@$((NOW - $1 * 86400))" '+%Y-%m-%d %H:%M:%S')" "$NOW" > "$DOCS/operationRecord.json"
}
# render KIND NAME: draws the widget's current entry into $WIDGETS/NAME.png.
render() {
  "$BIN/grid-widgets" render "$1" --out "$WIDGETS/$2.png" > /dev/null
  printf '  %-30s %s\n' "$2.png" "$1"
}
for theme in light dark; do
  # The app's theme (settings.json) picks the palette; the phone's appearance follows it here.
  printf '{"newThemeKind":"%s"}\n' "$theme" > "$DOCS/settings.json"
  printf '{"interfaceStyle":"%s"}\n' "$theme" > "$PLATFORM_HOME/Device.json"
  render DCWidget "dc-$theme"
  record 2
  render StreakWidget "streak-new-user-$theme"
  record 120
  render StreakWidget "streak-$theme"
done
printf '{"newThemeKind":"light"}\n' > "$DOCS/settings.json"
printf '{"systemVersion":"16.4"}\n' > "$PLATFORM_HOME/Device.json"
render DCWidget dc-older-system-light
render StreakWidget streak-older-system-light
rm -f "$PLATFORM_HOME/Device.json"
"$BIN/grid-widgets" list > "$WIDGETS/list.json"
"$BIN/grid-widgets" timeline DCWidget > "$WIDGETS/timeline-DCWidget.json"
"$BIN/grid-widgets" timeline StreakWidget > "$WIDGETS/timeline-StreakWidget.json"
echo "  deep link: $("$BIN/grid-widgets" url DCWidget)"
echo "  widget images (364x170 points at scale 3), gallery list and timelines: $WIDGETS"

echo
echo "== push kit in a host app (host-app-push against the loopback push backend)"
# The backend and the host app share the credentials; the secret travels in the environment only.
ORVANTA_PUSH_SECRET=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export ORVANTA_PUSH_SECRET
"$BIN/loopback-push-backend" --production-id demo-production --key-id demo-key \
  > "$OUT/push-backend.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q '^http' "$OUT/push-backend.log" && break; sleep 0.05; done
BACKEND=$(sed -n '1{/^http/p}' "$OUT/push-backend.log")
[ -n "$BACKEND" ] || { echo "demo: loopback-push-backend did not start"; cat "$OUT/push-backend.log"; exit 1; }
"$BIN/host-app-push" --home "$OUT/host-home" --backend "$BACKEND" \
  --production-id demo-production --key-id demo-key | tee "$OUT/host-app-push.log" | sed 's/^/  /'
unset ORVANTA_PUSH_SECRET
echo "  transcript: $OUT/host-app-push.log"
echo "  requests the backend received (signatures checked): $OUT/push-backend.log"

echo
echo "== push kit in an Objective-C host app (host-app-objc against a loopback push backend)"
OBJC=$OUT/objc
mkdir -p "$OBJC"
export ORVANTA_PUSH_SECRET
ORVANTA_PUSH_SECRET=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
"$BIN/loopback-push-backend" --production-id demo-production --key-id demo-key \
  > "$OBJC/backend.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$OBJC/backend.log" ] && break; sleep 0.05; done
OBJC_BACKEND=$(head -1 "$OBJC/backend.log")
"$BIN/host-app-objc" --home "$OBJC/home" --backend "$OBJC_BACKEND" |
  tee "$OBJC/host-app-objc.log" | sed 's/^/  /'
unset ORVANTA_PUSH_SECRET
echo "  transcript: $OBJC/host-app-objc.log; requests the backend received: $OBJC/backend.log"
echo "  an extension whose principal class is Objective-C (DemoPushService overrides handleDataWithData:):"
printf '{"identifier":"objc","title":"Daily Sudoku","body":"A new puzzle is ready","userInfo":{"vmr_id":"p8","vmr_style":"3","vmr_image_url":"%s/small.png"}}\n' \
  "$IMAGES" > "$OBJC/push.json"
PLATFORM_HOME=$OBJC/home "$BIN/objc-push-service" "$OBJC/push.json" 2> "$OBJC/objc-push-service.err" |
  tee "$OBJC/objc-push-service.out.json" | sed 's/^/    /'
sed 's/^/    /' "$OBJC/objc-push-service.err"

echo
echo "== local notifications (host-app-push schedule and pending)"
LOCAL=$OUT/local-notifications
mkdir -p "$LOCAL"
# The host app's bundle holds the image a definition names ("largeIcon": "icon").
"$BIN/make-png" 20000 "$OUT/host-home/Bundles/host-app-push/icon.png"
ms() { echo $(($(date -d "$1" +%s) * 1000)); }
cat > "$LOCAL/one-shot.json" <<JSON
{"id":"welcome-back","alarmTime":$(ms 'tomorrow 18:30'),"disturbType":2,
 "extensionMessage":{"screen":"continue"},
 "contentMap":{"a":{"title":"Your puzzle is waiting","content":"Pick up where you left off","largeIcon":"icon"}}}
JSON
cat > "$LOCAL/daily.json" <<JSON
{"id":"daily-challenge","alarmTime":$(ms 'today 09:00'),"isRepeat":true,"repeatInterval":86400000,
 "contentMap":{"a":{"title":"Daily Challenge","content":"Today's challenge is ready","sound":"chime.caf"},
               "b":{"title":"Daily Challenge","content":"A new day, a new puzzle"}}}
JSON
cat > "$LOCAL/weekly.json" <<JSON
{"id":"weekly-recap","alarmTime":$(ms 'next sunday 10:00'),"isRepeat":true,"repeatInterval":604800000,
 "contentMap":{"a":{"title":"Your week in Sudoku","content":"See how many puzzles you solved"}}}
JSON
cat > "$LOCAL/streak-21-days.json" <<JSON
{"id":"streak","alarmTime":$(ms 'today 20:00'),"isRepeat":true,"repeatInterval":86400000,
 "disturbType":1,"interruptionLevel":2,
 "contentMap":{"a":{"title":"Keep your streak","content":"Play today to keep your streak alive"}}}
JSON
for definition in one-shot daily weekly streak-21-days; do
  "$BIN/host-app-push" --home "$OUT/host-home" schedule "$LOCAL/$definition.json" | sed 's/^/  /'
done
"$BIN/host-app-push" --home "$OUT/host-home" pending > "$LOCAL/pending.json"
sed 's/^/  /' "$LOCAL/pending.json"
echo "  definitions and pending requests: $LOCAL"

echo
echo "== the push kit's debug screen (host-app-push debug-screen)"
"$BIN/host-app-push" --home "$OUT/host-home" debug-screen --out "$LOCAL/debug-screen.png" | sed 's/^/  /'

echo
echo "== base kit in a host app (host-app-base-kit against the loopback image server)"
# The host app's bundle and the phone it runs on, for its facts and its log preferences.
BASEKIT_BUNDLE=$OUT/base-kit-bundle
mkdir -p "$BASEKIT_BUNDLE"
cat > "$BASEKIT_BUNDLE/Info.json" <<'JSON'
{"CFBundleIdentifier":"com.orvanta.sudoku","CFBundleShortVersionString":"3.12.0",
 "UIApplicationSceneManifest":{"UIApplicationSupportsMultipleScenes":false},
 "OSLogPreferences":{"orvanta":{"DEFAULT-OPTIONS":{"Enable-Oversize-Messages":false}}}}
JSON
printf '{"model":"iPhone16,1","physicalMemory":8589934592,"contactsCountryCode":"de","timeZone":"Europe/Berlin","trackingAuthorizationStatus":"authorized"}\n' \
  > "$PLATFORM_HOME/Device.json"
echo "   (then its log lines and facts, a serial task queue, and the network status watched for 2 s)"
PLATFORM_BUNDLE=$BASEKIT_BUNDLE "$BIN/host-app-base-kit" --watch-network 2 "$IMAGES/small.png" |
  sed 's/^/  /'
rm -f "$PLATFORM_HOME/Device.json"
echo "  its lines as they reached the system log (category, then the line; long ones cut here):"
if [ -S /run/systemd/journal/socket ] && command -v journalctl > /dev/null; then
  journalctl --no-pager -o cat SYSLOG_IDENTIFIER=host-app-base-kit SUBSYSTEM=orvanta -n 12 |
    cut -c1-150 | sed 's/^/    /'
else
  grep '"process":"host-app-base-kit"' "$PLATFORM_HOME/Logs/system.log" |
    sed -E 's/.*"category":"([^"]*)","type":"[^"]*","message":"(.*)"\}$/[\1] \2/; s#\\/#/#g; s/\\"/"/g' |
    cut -c1-150 | sed 's/^/    /'
  echo "  all of them: $PLATFORM_HOME/Logs/system.log"
fi

echo
echo "demo done; everything is under $OUT"
