#!/usr/bin/env bash
# EnsurePackages for a user who cannot install packages: every missing
# package, optional ones too, is named on one apt-get line and the script
# stops; with only optional ones missing it goes on and says what is
# skipped. dpkg and id are stand-ins on PATH here: this machine's dpkg
# knows no package whose name starts with "missing-", and the user is not
# root.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
case $2 in missing-*) exit 1 ;; *) exit 0 ;; esac
STUB
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
chmod +x "$stubs/dpkg" "$stubs/id"

failed=0
Check() {  # Check WHAT EXPECTED ACTUAL
  if [[ $2 != "$3" ]]; then
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failed=1
  fi
}

said=$(PATH="$stubs:$PATH" bash -c "source '$source_dir/scripts/ensure_packages.sh'
  EnsurePackages here missing-a here-too missing-b --optional missing-c here-also; echo went-on" 2>&1)
Check "status and the one line" \
  "QX: please install these packages first (as root): apt-get install missing-a missing-b missing-c" "$said"

said=$(PATH="$stubs:$PATH" bash -c "source '$source_dir/scripts/ensure_packages.sh'
  EnsurePackages here --optional missing-c; echo went-on" 2>&1)
Check "only an optional package missing" \
  "QX: missing-c is not installed, so what needs it is skipped (as root: apt-get install missing-c)
went-on" "$said"

said=$(PATH="$stubs:$PATH" bash -c "source '$source_dir/scripts/ensure_packages.sh'
  EnsurePackages here here-too --optional here-also; echo went-on" 2>&1)
Check "nothing missing" "went-on" "$said"
exit $failed
