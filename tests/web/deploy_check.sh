#!/usr/bin/env bash
# The deployment files of qx-web as an administrator installs them:
# the systemd units are checked by systemd-analyze on a tree installed as
# the Debian package installs it (verify: every line known, ExecStart there;
# security: the exposure at most 3.0), and the HAProxy configuration by
# haproxy -c with its addresses and a certificate made here.
#
#   deploy_check.sh SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) when systemd-analyze, haproxy or openssl is missing.
set -euo pipefail
source_dir=$1
build_dir=$2
for program in systemd-analyze haproxy openssl; do
  if ! command -v "$program" >/dev/null; then
    echo "deploy_check: $program is not installed (apt-get install systemd haproxy openssl): skipped"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "deploy_check: FAILED: $*"
  failed=1
}

# The units, beside qx-web installed under /usr and the system's own units
# (which the units' After= and WantedBy= name).
root=$work/root
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null
mkdir -p "$root/etc/systemd/system" "$root/usr/lib/systemd"
cp -r /usr/lib/systemd/system "$root/usr/lib/systemd/"
cp "$source_dir/web/deploy/qx-web.service" "$source_dir/web/deploy/qx-web@.service" "$root/etc/systemd/system/"
for unit in qx-web.service qx-web@8081.service; do
  # verify warns of an unknown line and still exits 0: any word from it fails.
  if ! said=$(systemd-analyze verify --root="$root" --man=no "$unit" 2>&1) || [[ -n $said ]]; then
    fail "systemd-analyze verify $unit: $said"
  fi
  # The overall exposure, in tenths for --threshold: 3.0 at most.
  report=$(systemd-analyze security --offline=yes --root="$root" --threshold=30 "$unit" 2>&1) || fail "$unit is exposed more than 3.0"
  exposure=$(grep -o 'Overall exposure level for .*' <<<"$report" || true)
  [[ -n $exposure ]] || fail "systemd-analyze security printed no exposure for $unit: $report"
  echo "deploy_check: $exposure"
done

# HAProxy's configuration as shipped, its addresses and certificate from
# the environment.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qx.school.example \
  -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
cat "$work/certificate.pem" "$work/key.pem" >"$work/qx.pem"
if ! said=$(QX_BIND=127.0.0.1:443 QX_CERTIFICATE=$work/qx.pem QX_WEB_1=127.0.0.1:1 QX_WEB_2=127.0.0.1:2 \
  QX_WEB_3=127.0.0.1:3 haproxy -c -f "$source_dir/web/deploy/haproxy.cfg" 2>&1); then
  fail "haproxy -c: $said"
elif grep -q WARNING <<<"$said"; then
  fail "haproxy -c warns: $said"
else
  echo "deploy_check: haproxy -c: $said"
fi
# Without its environment the file is refused, not taken with empty addresses.
if env -u QX_BIND haproxy -c -f "$source_dir/web/deploy/haproxy.cfg" >/dev/null 2>&1; then
  fail "haproxy -c takes the configuration without QX_BIND and QX_CERTIFICATE"
fi

if ((failed)); then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
