#!/bin/sh
# Builds the .deb from this build with CPack and installs it with dpkg into a
# throw-away root, as the package tests' fixture (once per test run).
#   install_package_root.sh CPACK BUILD OUT
# Leaves OUT/debs/dravik_*.deb and OUT/root/usr/... The package is unpacked
# only: the root holds no other package to depend on, and it has no
# maintainer scripts to run.
set -eu
cpack=$1
build=$2
out=$3
rm -rf "$out"
mkdir -p "$out/debs" "$out/root/var/lib/dpkg/info" "$out/root/var/lib/dpkg/updates"
: > "$out/root/var/lib/dpkg/status"
run() {
  if ! "$@" > "$out/step.log" 2>&1; then
    cat "$out/step.log" >&2
    exit 1
  fi
}
# dpkg looks for ldconfig and start-stop-daemon on PATH, and a user's PATH
# has no sbin folders.
PATH=$PATH:/usr/sbin:/sbin
run "$cpack" --config "$build/CPackConfig.cmake" -B "$out/debs"
run dpkg --root="$out/root" --log=/dev/null --force-not-root --unpack "$out"/debs/dravik_*.deb
