#!/usr/bin/env bash
# make install and make uninstall into scratch roots (DESTDIR, so nothing of
# the machine is touched): the files land under the prefix, the unit starts
# the binary where it was put, systemd finds nothing wrong with the unit, and
# uninstall takes away exactly the installed files, leaving what was there.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 source=$2
. "$(dirname "$0")/scratch_install.sh"
# Every file and link under a root with its mode, as "MODE PATH".
files_under() { (cd "$1" && find . \( -type f -o -type l \) -printf '%m %p\n' | sort); }

for prefix in /usr/local /opt/grimbo; do
  destdir=$scratch/root$(tr / _ <<<"$prefix")
  # A file of somebody else's where grimbo installs: it must survive uninstall.
  mkdir -p "$destdir$prefix/bin"
  echo other >"$destdir$prefix/bin/other"
  before=$(files_under "$destdir")
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; exit 1; }
  p=.$prefix
  check "files installed with PREFIX=$prefix" "$(sort <<EOT
644 ./etc/logrotate.d/grimbo
755 $p/bin/grimbo
644 $p/bin/other
644 $p/lib/systemd/system/grimbo.service
644 $p/share/doc/grimbo/README.md
644 $p/share/doc/grimbo/changelog.gz
644 $p/share/doc/grimbo/low-ports.conf
644 $p/share/man/man1/grimbo.1.gz
EOT
)" "$(files_under "$destdir")"
  check "the manifest of PREFIX=$prefix" \
    "$(comm -13 <(echo "$before") <(files_under "$destdir") | sed 's/^[0-9]* \.//' | sort)" \
    "$(sort "$build/install_manifest.txt")"
  unit=$destdir$prefix/lib/systemd/system/grimbo.service
  check "the unit's ExecStart" "ExecStart=$prefix/bin/grimbo --sysdir /var/lib/grimbo serve" \
    "$(grep '^ExecStart=' "$unit")"
  check "the installed man page" "$(cat "$build/doc/grimbo.1")" \
    "$(gzip -dc "$destdir$prefix/share/man/man1/grimbo.1.gz")"

  # Verified as systemd would load it: the binary and the man page it names
  # are looked for where this install put them.
  # The drop-in for low ports is checked with the unit it extends.
  if command -v systemd-analyze >/dev/null; then
    for dropin in "" "$destdir$prefix/share/doc/grimbo/low-ports.conf"; do
      rm -rf "$scratch/verify" && mkdir -p "$scratch/verify"
      sed "s|^ExecStart=$prefix/|ExecStart=$destdir$prefix/|" "$unit" $dropin \
        >"$scratch/verify/grimbo.service"
      if ! out=$(MANPATH=$destdir$prefix/share/man systemd-analyze verify \
                   "$scratch/verify/grimbo.service" 2>&1) || [ -n "$out" ]; then
        printf 'FAIL: systemd-analyze verify grimbo.service %s:\n%s\n' "$dropin" "$out" >&2
        fail=1
      fi
    done
  fi

  DESTDIR=$destdir cmake -DMANIFEST="$build/install_manifest.txt" \
    -P "$source/packaging/uninstall.cmake" >"$scratch/uninstall.log"
  check "files left after uninstall of PREFIX=$prefix" "$before" "$(files_under "$destdir")"
  [ ! -e "$destdir$prefix/share/doc/grimbo" ] ||
    { echo "FAIL: share/doc/grimbo is left after uninstall of PREFIX=$prefix" >&2; fail=1; }
done
command -v systemd-analyze >/dev/null || echo "no systemd-analyze here: the unit was not verified"
[ "$fail" -eq 0 ] && echo "install and uninstall: every file in place and taken away again"
exit "$fail"
