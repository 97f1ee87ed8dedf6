#!/usr/bin/env bash
# The two Debian packages as scripts/make_package.sh builds them:
#
# - the same bytes, both packages, from two copies of the source in folders
#   of different names and depths, built one after the other (minutes
#   apart): no folder and no time of a build is in them;
# - lintian finds no error and no warning in them (skipped, with a word,
#   when lintian is not installed);
# - what they hold for a user: the README of the package, compressed, not
#   the developers' README.md; no default setup file of the installation
#   that could be a user's own QXDAT; and the developers' README tells no
#   one to copy a unit the package installs into /etc/systemd/system, where
#   the copy would hide the unit of every upgrade.
#
#   package_check.sh      (the files git knows, as they are in this clone)
#
# Needs dpkg-dev (test.sh runs it where dpkg-dev is installed) and takes
# two whole builds.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "package_check: FAILED: $*"
  failed=1
}

builds=("$work/first/qx" "$work/the/second/build/of/qx")
for copy in "${builds[@]}"; do
  mkdir -p "$copy"
  git -C "$source_dir" ls-files -z --cached | (cd "$source_dir" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -C "$copy" -xf -
  echo "package_check: building the packages in $copy"
  if ! "$copy/scripts/make_package.sh" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "package_check: FAILED: the packages could not be built in $copy"
    exit 1
  fi
done

first=${builds[0]}/build-pkg
second=${builds[1]}/build-pkg
for package in qx qx-web; do
  made=("$first/${package}_"*.deb)
  [[ -f ${made[0]} ]] || { fail "no package $package was made"; continue; }
  name=$(basename "${made[0]}")
  if cmp -s "$first/$name" "$second/$name"; then
    echo "package_check: $name is the same from both builds"
    continue
  fi
  for side in 0 1; do
    dpkg-deb -R "${builds[side]}/build-pkg/$name" "$work/$side-$package"
  done
  files=$(diff -rq "$work/0-$package" "$work/1-$package" | tr '\n' ';' || true)
  fail "$name differs between the two builds: ${files:-the same files, in archives whose times or order differ}"
done

if command -v lintian >/dev/null; then
  if ! said=$(lintian --fail-on error,warning "$first"/qx_*.deb "$first"/qx-web_*.deb 2>&1); then
    fail "lintian: $said"
  else
    echo "package_check: lintian finds no error and no warning${said:+: $said}"
  fi
else
  echo "package_check: lintian is not installed (apt-get install lintian): its check is skipped"
fi

contents=$(dpkg-deb -c "$first"/qx_*.deb | awk '{ print $NF }')
grep -qx './usr/share/doc/qx/README.gz' <<<"$contents" || fail "qx holds no /usr/share/doc/qx/README.gz"
! grep -q 'README\.md' <<<"$contents" || fail "qx holds a README.md: $(grep 'README\.md' <<<"$contents")"
! grep -q '/QXDAT$' <<<"$contents" || fail "qx installs a QXDAT: $(grep '/QXDAT$' <<<"$contents")"
for unit in $(dpkg-deb -c "$first"/qx-web_*.deb | awk '{ print $NF }' | grep '^\./usr/lib/systemd/system/.'); do
  name=$(basename "$unit")
  if grep -nE "cp .*${name//./\\.} /etc/systemd/system" "$source_dir/README.md"; then
    fail "README.md tells to copy $name, which the package installs as ${unit#.}, into /etc/systemd/system"
  fi
done

((failed == 0)) && echo "package_check: passed"
exit "$failed"
