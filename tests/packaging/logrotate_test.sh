#!/usr/bin/env bash
# The package's logrotate rule on a scratch board: SYSTEM.LOG is renamed
# away (not copied and truncated), the next line of grimbo starts a new file,
# the old ones are compressed from the second on. The rule is run as written
# but for the folder and the user, which are the scratch board's.
# Usage: logrotate_test.sh GRIMBO SOURCE_DIR
set -eu
grimbo=$1 source=$2
command -v logrotate >/dev/null || { echo "SKIP: no logrotate here"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
board=$scratch/board
fail=0
expect() { # what, test...
  local what=$1
  shift
  "$@" || { echo "FAIL: $what" >&2; ls -l "$board" >&2; fail=1; }
}
"$grimbo" --sysdir "$board" init --demo >/dev/null
sed -e "s|/var/lib/grimbo|$board|" -e "s|su grimbo grimbo|su $(id -un) $(id -gn)|" \
  "$source/packaging/grimbo.logrotate" >"$scratch/rule"
grep -q "^$board/SYSTEM.LOG {" "$scratch/rule" || { echo "FAIL: the rule names no SYSTEM.LOG" >&2; exit 1; }
rotate() { logrotate --force --state "$scratch/state" "$scratch/rule" 2>&1 || echo "logrotate failed"; }
# A line of grimbo's own: a module whose caller hangs up at once is logged.
log_a_line() { "$grimbo" --sysdir "$board" run ENTER --user Sysop </dev/null >/dev/null 2>&1 || true; }

log_a_line
[ -s "$board/SYSTEM.LOG" ] || { echo "FAIL: grimbo run wrote no SYSTEM.LOG line" >&2; exit 1; }
first=$(cat "$board/SYSTEM.LOG")
out=$(rotate)
expect "logrotate is quiet on the first rotation: $out" [ -z "$out" ]
expect "the log is renamed to SYSTEM.LOG.1" [ "$(cat "$board/SYSTEM.LOG.1" 2>/dev/null)" = "$first" ]
expect "no empty SYSTEM.LOG is made (nocreate)" [ ! -e "$board/SYSTEM.LOG" ]
log_a_line
expect "the next line starts a new SYSTEM.LOG" [ -s "$board/SYSTEM.LOG" ]
second=$(cat "$board/SYSTEM.LOG")
out=$(rotate)
expect "logrotate is quiet on the second rotation: $out" [ -z "$out" ]
expect "the newest old log stays plain" [ "$(cat "$board/SYSTEM.LOG.1" 2>/dev/null)" = "$second" ]
expect "the one before is compressed" [ "$(gzip -dc "$board/SYSTEM.LOG.2.gz" 2>/dev/null)" = "$first" ]
[ "$fail" -eq 0 ] && echo "SYSTEM.LOG rotated by renaming, no line lost"
exit "$fail"
