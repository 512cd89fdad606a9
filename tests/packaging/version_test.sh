#!/usr/bin/env bash
# The version a build takes from git: a tag vX.Y.Z on the commit is X.Y.Z,
# commits after it X.Y.Z+N.gHASH, no tag the project version with the commit
# count, no git checkout the project version alone, -DGRIMBO_VERSION wins;
# and a new commit reconfigures the build so the version follows it.
# Each case is a scratch project that includes cmake/version.cmake.
# Usage: version_test.sh SOURCE_DIR
set -eu
source=$1
command -v git >/dev/null || { echo "SKIP: no git here"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
project=$scratch/project
mkdir -p "$project/cmake"
cp "$source/cmake/version.cmake" "$project/cmake/"
cat >"$project/CMakeLists.txt" <<'EOT'
cmake_minimum_required(VERSION 3.25)
project(probe VERSION 1.4.0 LANGUAGES NONE)
include(cmake/version.cmake)
file(WRITE ${PROJECT_BINARY_DIR}/version.txt ${GRIMBO_VERSION})
EOT
git() { command git -C "$project" -c user.name=t -c user.email=t@localhost -c init.defaultBranch=main "$@"; }
configure() { cmake -S "$project" -B "$scratch/build" "$@" >"$scratch/cmake.log" 2>&1 ||
                { cat "$scratch/cmake.log" >&2; exit 1; }; cat "$scratch/build/version.txt"; }
expect() { # what, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1: expected '$2', got '$3'" >&2; fail=1; fi
}

expect "outside a git checkout" 1.4.0 "$(configure)"
rm -rf "$scratch/build"
git init -q
git add -A && git commit -qm one
expect "no tag" "1.4.0+git1.g$(git rev-parse --short=7 HEAD)" "$(configure)"
git commit -q --allow-empty -m two
# The build notices the commit by itself: make reconfigures.
cmake --build "$scratch/build" >/dev/null
expect "a new commit reconfigures" "1.4.0+git2.g$(git rev-parse --short=7 HEAD)" \
  "$(cat "$scratch/build/version.txt")"
git tag v2.3.4
expect "a tag on the commit" 2.3.4 "$(configure)"
git tag other-tag
expect "a tag not of the form vX.Y.Z is no version" 2.3.4 "$(configure)"
git commit -q --allow-empty -m three
git commit -q --allow-empty -m four
expect "commits after a tag" "2.3.4+2.g$(git rev-parse --short=7 HEAD)" "$(configure)"
expect "the version given to cmake" 9.9.9 "$(configure -DGRIMBO_VERSION=9.9.9)"
# Debian's version order follows the commits.
if command -v dpkg >/dev/null; then
  dpkg --compare-versions 2.3.4+2.gffffff0 gt 2.3.4 &&
    dpkg --compare-versions 1.4.0+git10.g0000000 gt 1.4.0+git9.gfffffff ||
    { echo "FAIL: dpkg does not order the versions as the commits" >&2; fail=1; }
fi
[ "$fail" -eq 0 ] && echo "versions from tags and commits as they should be"
exit "$fail"
