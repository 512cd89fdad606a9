# Sourced by the tests that install from the build tree ($build): a scratch
# folder ($scratch) removed on exit, and the tree's install_manifest.txt, which
# each install rewrites, put back as it was, so that make uninstall still
# removes what the sysop's own last install put in place. check() compares
# one expected value and sets fail, so a test reports every mismatch it finds.
scratch=$(mktemp -d)
if [ -e "$build/install_manifest.txt" ]; then cp -p "$build/install_manifest.txt" "$scratch/manifest.kept"; fi
restore_install_manifest() {
  if [ -e "$scratch/manifest.kept" ]; then
    cp -p "$scratch/manifest.kept" "$build/install_manifest.txt"
  else
    rm -f "$build/install_manifest.txt"
  fi
  rm -rf "$scratch"
}
trap restore_install_manifest EXIT

fail=0
check() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3" >&2
    fail=1
  fi
}
