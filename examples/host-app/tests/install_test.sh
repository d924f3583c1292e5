#!/bin/sh
# Installs the build tree $1 into a fresh prefix, as a user would (cmake --install), and checks
# what a consumer gets: every installed shared library has a versioned soname; the package
# configs name no path of this machine's build or source tree; the host app in $2 configures
# against the prefix alone (its build names no file of the tree outside its folder) and builds
# without a C++ standard of its own; its programs and the installed ones run; and every
# installed header compiles alone (project $3), so no public header needs one that was not
# installed.
set -eu
build=$1
hostapp=$2
headercheck=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
generator=""
command -v ninja >/dev/null && generator="-G Ninja"
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

for lib in "$prefix"/lib/lib*.so; do
  name=$(basename "$lib")
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$name.1" ] || fail "$name: soname '$soname', expected $name.1"
  [ -e "$prefix/lib/$soname" ] || fail "$name: $soname is not installed"
done

source_root=$(cd "$hostapp/../.." && pwd)
build_root=$(cd "$build" && pwd)
if grep -rlF -e "$source_root" -e "$build_root" "$prefix/lib/cmake" >"$work/paths.log"; then
  fail "package files name the build machine's trees: $(cat "$work/paths.log")"
fi

# configure_and_build NAME SOURCE [cmake args...]
configure_and_build() {
  name=$1
  source=$2
  shift 2
  if ! cmake -S "$source" -B "$work/$name" $generator -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$name.log" 2>&1 ||
    ! cmake --build "$work/$name" -j 4 >>"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    fail "$name: configure or build against the installed prefix failed"
  fi
}
configure_and_build host-app "$hostapp"
# Built from the prefix alone: its build names no file of the source tree but its own folder's
# (no include folder, source or copied header of the tree).
grep -rhoI "$source_root/[^ \"';)]*" "$work/host-app" | sed 's|/*$||' |
  grep -v "^$source_root/examples/host-app\(/\|\$\)" | sort -u >"$work/tree.log" || true
if [ -s "$work/tree.log" ]; then
  fail "the host app's build reaches into the source tree: $(head -5 "$work/tree.log" | tr '\n' ' ')"
fi
configure_and_build header-check "$headercheck" -DORVANTA_PREFIX="$prefix"

export PLATFORM_HOME="$work/home"
mkdir -p "$PLATFORM_HOME"
export PLATFORM_NOW=2026-03-27T10:00:00Z
export TZ=UTC
# run PROGRAM ARGS...: the program must succeed.
run() {
  "$@" >"$work/run.log" 2>&1 || {
    cat "$work/run.log" >&2
    fail "$* failed"
  }
}
run "$work/host-app/host-app-push" --help
run "$work/host-app/host-app-push" pending
run "$work/host-app/host-app-base-kit" --help
run "$prefix/bin/grid-push-service" --help
run "$prefix/bin/grid-widgets" list
grep -q DCWidget "$work/run.log" || fail "installed grid-widgets does not list DCWidget"
echo '{"identifier":"install-test","title":"Hello","body":"World","userInfo":{}}' \
  >"$work/request.json"
run "$prefix/bin/grid-push-service" "$work/request.json"
grep -q '"Hello"' "$work/run.log" || fail "installed grid-push-service did not deliver the request"

# Objective-C and C callers (the kit's Objective-C libraries, examples/host-app-objc): built
# from the prefix alone with clang for Objective-C, linked with --as-needed and under
# AddressSanitizer, run with the LeakSanitizer suppressions the prefix ships; the consumer
# project also compiles every installed Objective-C header alone.
objc_consumer=$(cd "$hostapp/../host-app-objc/tests/install_consumer" && pwd)
configure_and_build objc-consumer "$objc_consumer" -DCMAKE_OBJC_COMPILER="$(command -v clang)" \
  -DCONSUMER_SANITIZE=ON
sanitized="ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
suppressions="LSAN_OPTIONS=suppressions=$prefix/share/OrvantaPlatform/objc-lsan-suppressions.txt"
run env "$sanitized" "$suppressions" PLATFORM_BUNDLE="$work/objc-consumer/bundle" \
  "$work/objc-consumer/objc-consumer" "$objc_consumer/request.json"
grep -q '"handled by ConsumerService"' "$work/run.log" ||
  fail "the Objective-C consumer's service subclass did not handle the request"
run env "$sanitized" "$suppressions" "$work/objc-consumer/c-consumer"

echo "installed to $prefix: host apps (C++, Objective-C, C) and every public header built against it"
