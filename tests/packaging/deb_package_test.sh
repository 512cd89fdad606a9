#!/usr/bin/env bash
# The Debian package as cpack makes it from this build tree: its name, its
# control fields (dependencies from what the binary links), its files and
# modes, its maintainer scripts; the packaged grimbo runs from a scratch
# unpacking; and the scripts, run on a scratch root with every command that
# would touch the machine replaced, make the board once and keep it on purge
# unless the sysop asked otherwise. Nothing is installed on this machine.
# Usage: deb_package_test.sh BUILD_DIR VERSION
set -eu
build=$1 version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-query readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool here"; exit 77; }
done
. "$(dirname "$0")/scratch_install.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/grimbo_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $deb; cpack made: $(ls "$scratch/out")" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
check "Package" grimbo "$(field Package)"
check "Version" "$version" "$(field Version)"
check "Architecture" "$arch" "$(field Architecture)"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort -u)

# Files (not folders) with mode and owner; nothing else is in the package.
check "the package's files" "-rw-r--r-- root/root ./etc/logrotate.d/grimbo
-rwxr-xr-x root/root ./usr/bin/grimbo
-rw-r--r-- root/root ./usr/lib/systemd/system/grimbo.service
-rw-r--r-- root/root ./usr/share/doc/grimbo/README.md
-rw-r--r-- root/root ./usr/share/doc/grimbo/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/grimbo/low-ports.conf
-rw-r--r-- root/root ./usr/share/man/man1/grimbo.1.gz" \
  "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3)"
check "owners of the package's folders" "" \
  "$(dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')"

dpkg-deb -e "$deb" "$scratch/control"
check "maintainer scripts and their modes" "644 conffiles
644 control
644 md5sums
755 postinst
755 postrm
755 prerm" "$(cd "$scratch/control" && stat -c '%a %n' * | sort -k2)"
check "conffiles" "/etc/logrotate.d/grimbo" "$(cat "$scratch/control/conffiles")"
for script in postinst prerm postrm; do
  sh -n "$scratch/control/$script" || { echo "FAIL: $script is not a valid sh script" >&2; fail=1; }
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
unit=$root/usr/lib/systemd/system/grimbo.service
check "the unit's command" "ExecStart=/usr/bin/grimbo --sysdir /var/lib/grimbo serve" \
  "$(grep '^ExecStart=' "$unit")"
check "the unit's user" "User=grimbo" "$(grep '^User=' "$unit")"

# Every library the packaged binary links is a dependency, found by dpkg-shlibdeps.
ldd_out=$(ldd "$root/usr/bin/grimbo")
for soname in $(readelf -d "$root/usr/bin/grimbo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }' <<<"$ldd_out")
  owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "${path#/usr}" 2>/dev/null ||
          dpkg-query -S "$(readlink -f "$path")" 2>/dev/null || true)
  package=${owner%%:*}
  if [ -z "$package" ]; then
    echo "FAIL: no Debian package holds $soname ($path), which grimbo links" >&2; fail=1
  elif ! grep -qx "$package" <<<"$depends"; then
    echo "FAIL: grimbo links $soname of $package, not in Depends: $(field Depends)" >&2; fail=1
  fi
done
grep -qx adduser <<<"$depends" || { echo "FAIL: Depends lacks adduser" >&2; fail=1; }
# libssh is loaded when a process first speaks SSH: never at start, and
# its package a dependency all the same.
readelf -d "$root/usr/bin/grimbo" | grep -q '(NEEDED).*libssh' &&
  { echo "FAIL: grimbo links libssh, so every process loads it" >&2; fail=1; }
ssh_so=$(grep -ao 'libssh\.so\.[0-9][0-9]*' "$root/usr/bin/grimbo" | head -1)
ssh_package=$(dpkg-query -S "*/${ssh_so}" 2>/dev/null | sed -n '1s/:.*//p')
if [ -z "$ssh_so" ] || [ -z "$ssh_package" ]; then
  echo "FAIL: grimbo names no libssh that a Debian package holds (${ssh_so:-none})" >&2; fail=1
elif ! grep -qx "$ssh_package" <<<"$depends"; then
  echo "FAIL: grimbo loads $ssh_so of $ssh_package, not in Depends: $(field Depends)" >&2; fail=1
fi

# Debian's hardening: bound at start (BIND_NOW); the changelog names the
# version and the maintainer of the control file.
readelf -d "$root/usr/bin/grimbo" | grep -Eq '\(FLAGS(_1)?\).*\bNOW\b|BIND_NOW' ||
  { echo "FAIL: grimbo is not linked with -z now" >&2; fail=1; }
changelog=$(gzip -dc "$root/usr/share/doc/grimbo/changelog.gz")
check "the changelog's first line" "grimbo ($version) unstable; urgency=medium" \
  "$(head -1 <<<"$changelog")"
check "the changelog's maintainer" " -- $(field Maintainer)" \
  "$(sed -n 's/^\( -- .*>\)  .*/\1/p' <<<"$changelog")"

# The packaged binary, from where it was unpacked.
check "packaged grimbo --version" "grimbo $version" "$("$root/usr/bin/grimbo" --version)"
check "packaged grimbo version" "grimbo $version" "$("$root/usr/bin/grimbo" version)"
"$root/usr/bin/grimbo" --sysdir "$scratch/board" init >"$scratch/init.log" ||
  { echo "FAIL: packaged grimbo init" >&2; cat "$scratch/init.log" >&2; fail=1; }
check "packaged grimbo who" "node 1: free" \
  "$("$root/usr/bin/grimbo" --sysdir "$scratch/board" who | head -1)"

# The maintainer scripts on the unpacked root ($DPKG_ROOT). Each command that
# would change this machine is a stub that logs its arguments; runuser runs
# its command as the caller of the test instead of as grimbo.
stubs=$scratch/stubs calls=$scratch/calls
mkdir -p "$stubs"
for command in adduser chown getent systemctl deb-systemd-helper deb-systemd-invoke runuser; do
  cat >"$stubs/$command" <<EOT
#!/bin/sh
echo "$command \$*" >>"$calls"
case "$command" in
  getent) exit 2 ;;
  runuser) while [ "\$1" != "--" ]; do shift; done; shift; exec "\$@" ;;
esac
EOT
  chmod +x "$stubs/$command"
done
run_script() { # script, arguments...
  local script=$1
  shift
  : >"$calls"
  DPKG_ROOT=$root PATH=$stubs:$PATH sh "$scratch/control/$script" "$@" >"$scratch/script.log" 2>&1 ||
    { echo "FAIL: $script $* failed:" >&2; cat "$scratch/script.log" >&2; fail=1; }
}
board=$root/var/lib/grimbo

run_script postinst configure
check "postinst on a new install: what it ran" "getent passwd grimbo
adduser --system --group --home /var/lib/grimbo --no-create-home --gecos Grimbo board --quiet grimbo
chown grimbo:grimbo $board
runuser -u grimbo -- $root/usr/bin/grimbo --sysdir $board init" "$(cat "$calls")"
check "the board's folder" 750 "$(stat -c %a "$board")"
[ -f "$board/USERS.DB" ] && [ -f "$board/GRIMBO.INI" ] ||
  { echo "FAIL: postinst made no board in /var/lib/grimbo" >&2; fail=1; }
echo "Zed Tyler" >"$board/GRIMBO.WHT"
run_script postinst configure "$version"
check "postinst on an upgrade runs no init" "" "$(grep runuser "$calls" || true)"
check "an upgrade keeps the sysop's files" "Zed Tyler" "$(cat "$board/GRIMBO.WHT")"

# The board survives remove and purge; a purge asked for beforehand deletes it.
for step in "prerm remove|kept" "postrm remove|kept" "postrm purge|kept" \
            "touch .purge-data|" "postrm remove|kept" "postrm purge|gone"; do
  IFS='|' read -r command expected <<<"$step"
  if [ "$command" = "touch .purge-data" ]; then touch "$board/.purge-data"; continue; fi
  # shellcheck disable=SC2086
  run_script $command
  if [ -e "$board/USERS.DB" ]; then got=kept; else got=gone; fi
  check "the board after $command" "$expected" "$got"
  check "$command touches no service on a scratch root" "" \
    "$(grep -E '^(systemctl|deb-systemd)' "$calls" || true)"
done

[ "$fail" -eq 0 ] && echo "grimbo_${version}_${arch}.deb: fields, files, scripts and the packaged grimbo all as they should be"
exit "$fail"
