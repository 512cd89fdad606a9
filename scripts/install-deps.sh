#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing.
set -eu
packages=(cmake g++ make pkg-config libsqlite3-dev libinih-dev libcli11-dev libvterm-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
          libsodium-dev libtelnet-dev libssh-dev libwslay-dev libboost-dev nlohmann-json3-dev
          telnet openssh-client sshpass chromium fakeroot file fonts-dejavu-core
          dpkg-dev groff-base gzip logrotate git "$@")
# npm for the browser code (web/client); these machines may have Node.js with
# its own npm already, which Debian's npm package would conflict with.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$cmd"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo sh -c "$cmd"
else
  echo "grimbo: missing Debian packages: ${missing[*]}; install them as root with: $cmd" >&2
  exit 1
fi
