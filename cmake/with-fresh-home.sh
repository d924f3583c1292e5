#!/bin/sh
# usage: with-fresh-home.sh PROGRAM [ARGS...]
# Runs PROGRAM with $PLATFORM_HOME set to a new empty folder, removed once it has ended, and exits
# with its status. Every test program runs so (orvanta_add_test): whatever it writes outside its
# tests' own homes (a log line written out at exit, a store opened before a test made its home)
# stays in a folder of its own, never in the developer's ~/.local/share/orvanta-platform.
home=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-test-home-XXXXXX") || {
  echo "with-fresh-home.sh: cannot make a temporary folder" >&2
  exit 1
}
trap 'rm -rf "$home"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
PLATFORM_HOME=$home "$@"
