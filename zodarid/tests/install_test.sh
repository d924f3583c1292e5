#!/bin/sh
# Installs the kit from build dir $1 into a temporary prefix, then configures, builds and runs a
# consumer that finds it with find_package(OrvantaZodaRid CONFIG).
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component platform >/dev/null
cmake --install "$build" --prefix "$work/prefix" --component OrvantaZodaRid >/dev/null
generator=""
command -v ninja >/dev/null && generator="-G Ninja"
cmake -S "$source" -B "$work/build" $generator -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
