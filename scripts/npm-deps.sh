#!/usr/bin/env bash
# Installs the browser code of web/client (xterm.js for the pages, puppeteer-core
# for the browser tests) exactly as its package-lock.json pins it. Runs npm ci
# only when node_modules does not match the lock file, so a build with its
# packages in place needs no network; one build at a time does the install.
set -eu
client=$(cd "$(dirname "$0")/../web/client" && pwd)
stamp="$client/node_modules/.grimbo-lock"
exec 9>"$client/.npm-install.lock"
flock 9
if [ -f "$stamp" ] && cmp -s "$stamp" "$client/package-lock.json"; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "grimbo: npm is missing; install Node.js and npm (Debian: apt-get install nodejs npm)" >&2
  exit 1
fi
(cd "$client" && npm ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error)
cp "$client/package-lock.json" "$stamp"
