#!/usr/bin/env bash
# The Debian package on a real machine: install, the board made once, the
# service started and answering on telnet, an upgrade keeping the board, a
# purge keeping it, and a purge asked for with .purge-data deleting it.
# It installs and removes packages and users: run it only on a throwaway
# machine or container, as root:
#   scripts/deb-roundtrip.sh --throwaway [build/deb/grimbo_VERSION_ARCH.deb]
set -eu
[ "${1:-}" = --throwaway ] || { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
shift
deb=${1:-$(ls build/deb/grimbo_*.deb 2>/dev/null | tail -1)}
[ -f "$deb" ] || { echo "deb-roundtrip: no package; run make deb or name one" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "deb-roundtrip: run as root" >&2; exit 2; }
deb=$(readlink -f "$deb")
board=/var/lib/grimbo
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
bad() { echo "FAILED: $*" >&2; failed=$((failed + 1)); }
# expect WHAT TEST [WHAT_TO_SHOW_WHEN_IT_FAILS]
expect() { if eval "$2"; then ok "$1"; else bad "$1"; eval "${3:-:}" >&2 || true; fi; }
as_grimbo() { runuser -u grimbo -- /usr/bin/grimbo --sysdir "$board" "$@"; }
systemd_up() { [ -d /run/systemd/system ]; }

# Waits (10 s at most) for the logon prompt on the board's telnet port.
answers() {
  local i
  for i in $(seq 10); do
    timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/2323 && cat <&3' 2>/dev/null |
      grep -aq 'Name:' && return 0
    sleep 0.5
  done
  return 1
}

# The server, by systemd where it runs, else by hand as the unit would start it.
serve_check() {
  if systemd_up; then
    expect "the service is enabled" "systemctl is-enabled --quiet grimbo"
    expect "the service answers on telnet" answers "journalctl -u grimbo -n 20"
    expect "systemctl stop ends it within 15 s" "timeout 20 systemctl stop grimbo"
    expect "the service stopped cleanly" "! systemctl is-failed --quiet grimbo"
  else
    # As the unit would run it: its command and user, no new privileges, the
    # file system read-only but for the board, a /tmp of its own.
    unshare --mount --propagation private sh -c '
      mount --bind "$1" "$1" && mount -o remount,bind,ro / && mount -t tmpfs tmpfs /tmp &&
      exec setpriv --reuid grimbo --regid grimbo --init-groups --no-new-privs \
        env HOME="$1" /usr/bin/grimbo --sysdir "$1" serve' sh "$board" 2>/tmp/grimbo-serve.log &
    local pid=$!
    expect "grimbo serve answers on telnet" answers "cat /tmp/grimbo-serve.log"
    kill -TERM "$pid"
    expect "SIGTERM ends grimbo serve within 10 s" "timeout 12 tail --pid=$pid -f /dev/null"
    wait "$pid" 2>/dev/null || true
  fi
}

echo "== install $deb"
apt-get install -y --no-install-recommends "$deb" >/tmp/grimbo-apt.log 2>&1 || { cat /tmp/grimbo-apt.log >&2; exit 1; }
expect "grimbo --version" "/usr/bin/grimbo --version | grep -q '^grimbo '"
expect "the grimbo user is a system user" "[ \"\$(id -u grimbo)\" -lt 1000 ]"
expect "$board is grimbo's, 0750" "[ \"\$(stat -c '%U %G %a' $board)\" = 'grimbo grimbo 750' ]"
expect "the package made a board" "[ -f $board/USERS.DB ] && [ -f $board/GRIMBO.INI ]"
expect "the man page is there" "[ -f /usr/share/man/man1/grimbo.1.gz ]"
as_grimbo user add "Roundtrip Marker" >/dev/null
serve_check

echo "== upgrade (the same package again)"
dpkg -i "$deb" >/dev/null
expect "an upgrade keeps the board's users" "as_grimbo user show 'Roundtrip Marker' >/dev/null"

echo "== purge"
systemd_up && systemctl stop grimbo
dpkg --purge grimbo >/dev/null
expect "the binary is gone" "[ ! -e /usr/bin/grimbo ]"
expect "a purge keeps the board" "[ -f $board/USERS.DB ]"
expect "a purge keeps the grimbo user" "id grimbo >/dev/null"
expect "the logrotate rule is gone" "[ ! -e /etc/logrotate.d/grimbo ]"

echo "== install on the kept board, then purge with .purge-data"
apt-get install -y --no-install-recommends "$deb" >/tmp/grimbo-apt.log 2>&1 || { cat /tmp/grimbo-apt.log >&2; exit 1; }
expect "a new install keeps the kept board" "as_grimbo user show 'Roundtrip Marker' >/dev/null"
systemd_up && systemctl stop grimbo
touch "$board/.purge-data"
dpkg --purge grimbo >/dev/null
expect "a purge asked for deletes the board" "[ ! -e $board ]"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
