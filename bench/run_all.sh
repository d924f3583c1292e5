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

# A fixed clock and zone so every run measures the same month of the same data.
export PLATFORM_NOW=2026-03-15T12:00:00Z TZ=Europe/Berlin

# widgets: the daily-challenge month query vs. the sqlite3 shell on the same 1,000,000 rows.
month_query() {
  echo "== month query: generating a 1,000,000-row game database"
  "$BIN/grid-widget-fixture" --rows 1000000 --seed 1 --out "$WORK/month-query"
  "$BIN/month_query_bench" --database "$WORK/month-query/Sudoku.db" --runs 31 \
    --results "$RESULTS"
}

month_query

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
