#!/usr/bin/env bash
# Runs every benchmark of a Release build side by side with its anchor and prints one table of
# ratios (ours / anchor; lower is better).
#   usage: bench/run_all.sh BUILD_DIR
# Each benchmark step appends tab-separated rows to "$RESULTS":
#   name  ours  anchor  unit  target-ratio  anchor-description
# To add a benchmark, write a step function below and call it in the list at the end.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bench/run_all.sh BUILD_DIR" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
BIN=$BUILD/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RESULTS=$WORK/results.tsv
: >"$RESULTS"

# base kit: requests through the HTTP session vs. raw libcurl multi on loopback keep-alive, and
# building a request through the adapter chain vs. by hand.
zodarid_session() {
  echo "== base kit session: loopback keep-alive vs. raw libcurl; adapter chain vs. hand-built"
  "$BIN/zodarid_session_bench" --requests 4000 --results "$RESULTS" >/dev/null
}

zodarid_session

echo
awk -F'\t' '
  BEGIN {
    printf "%-52s %12s %12s %7s %7s  %s\n", "benchmark", "ours", "anchor", "ratio", "target", "anchor is"
  }
  {
    ratio = $3 > 0 ? $2 / $3 : 0
    verdict = ratio <= $5 ? "" : "  (over target)"
    printf "%-52s %9.2f %-2s %9.2f %-2s %7.3f %7.2f  %s%s\n", $1, $2, $4, $3, $4, ratio, $5, $6, verdict
  }' "$RESULTS"
