#!/usr/bin/env bash
# The deployment files of qx-web as an administrator installs them:
# the systemd units are checked by systemd-analyze on a tree installed as
# the Debian package installs it (verify: every line known, ExecStart there;
# security: the exposure at most 3.0) and against what qx-web does under
# strace, and the HAProxy configuration by haproxy -c with its addresses
# and a certificate made here.
#
#   deploy_check.sh SOURCE_DIR BUILD_DIR [SANITIZED]   (SANITIZED: ON for a sanitized build)
# Exits 77 (skipped) when systemd-analyze, haproxy or openssl is missing.
set -euo pipefail
source_dir=$1
build_dir=$2
sanitized=${3:-OFF}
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
  # Documentation= names the page of qx-web, installed beside it.
  unit_file=$root/etc/systemd/system/${unit/@8081/@}
  for page in $(sed -n 's/^Documentation=//p' "$unit_file"); do
    [[ $page =~ ^man:([a-zA-Z-]+)\(([0-9])\)$ ]] || { fail "$unit: Documentation=$page is no manual page"; continue; }
    [[ -e $root/usr/share/man/man${BASH_REMATCH[2]}/${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.gz ]] ||
      fail "$unit: Documentation=$page is not installed"
  done
  grep -qx 'Documentation=man:qx-web(1)' "$unit_file" || fail "$unit: Documentation= does not name qx-web(1)"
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

# What qx-web and its QXMAINs do while they serve a few tabs (strace) is
# what the unit lets them: each system call is in its SystemCallFilter=,
# each socket's family in its RestrictAddressFamilies=, and all they write
# in its folders and devices. Not for a sanitized build, whose run-time
# calls more than the service does.
FilterMembers() {  # a group (@name) or a call: the calls it stands for
  if [[ $1 != @* ]]; then
    echo "$1"
    return
  fi
  systemd-analyze syscall-filter "$1" | awk -v group="$1" '$1 == group { on = 1; next }
    on && NF == 0 { exit } on && $1 !~ /^#/ { print $1 }' | while read -r member; do FilterMembers "$member"; done
}
TraceSystemCalls() {
  local unit_file=$source_dir/web/deploy/qx-web.service
  if [[ $sanitized == ON ]]; then
    echo "deploy_check: the system calls are not traced in a sanitized build"
    return
  fi
  if ! command -v strace >/dev/null; then
    echo "deploy_check: strace is not installed (apt-get install strace): the system calls are not traced"
    return
  fi
  # As the unit runs it: not root, so no --user and no change of user.
  local as_user=()
  [[ $(id -u) -eq 0 ]] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if ! "${as_user[@]}" test -x "$build_dir/bin/QXMAIN"; then
    echo "deploy_check: the build cannot be run by nobody here: the system calls are not traced"
    return
  fi

  # The filter's lines in their order, as systemd takes them: the first
  # allows, a later ~ line takes calls out, a later plain line puts calls
  # back in.
  : >"$work/allowed"
  local filter item
  while IFS= read -r filter; do
    : >"$work/line"
    for item in ${filter#\~}; do FilterMembers "$item" >>"$work/line"; done
    sort -u "$work/line" -o "$work/line"
    if [[ $filter == ~* ]]; then
      comm -23 "$work/allowed" "$work/line" >"$work/next"
    else
      sort -u "$work/allowed" "$work/line" >"$work/next"
    fi
    mv "$work/next" "$work/allowed"
  done < <(sed -n 's/^SystemCallFilter=//p' "$unit_file")
  local families
  families=$(sed -n 's/^RestrictAddressFamilies=//p' "$unit_file")

  chmod 0711 "$work"
  # Its two folders, as the unit gives them: the session folders' (TMPDIR
  # in RuntimeDirectory) and the token's (StateDirectory).
  mkdir -m 1777 "$work/tmp" "$work/state"
  TMPDIR=$work/tmp "${as_user[@]}" strace -f -qq -o "$work/tmp/trace" "$build_dir/bin/qx-web" --listen 127.0.0.1:0 \
    --token-file "$work/state/token" >"$work/served" 2>&1 &
  local tracer=$!
  for _ in $(seq 100); do
    grep -q 'token=' "$work/served" && break
    sleep 0.1
  done
  local served address
  served=$(head -n 1 "$work/served")
  address=${served#*http://}
  address=${address%%/*}
  local served_tabs=0
  [[ $served == "QX is served at "* ]] &&
    "$build_dir/bin/web_load" --clients 3 --server "$address" --token "${served##*token=}" >"$work/load" 2>&1 &&
    served_tabs=1
  kill -TERM "$(ps -o pid= --ppid "$tracer")" 2>/dev/null || true
  wait "$tracer" || true
  if ((!served_tabs)); then
    fail "qx-web under strace did not serve three tabs: $served $(cat "$work/load" 2>/dev/null)"
    return
  fi

  # Each line starts with the pid, which strace pads to five columns: one
  # blank or more before the call.
  sed -n 's/^[0-9][0-9]*  *\([a-z_0-9]*\)(.*/\1/p' "$work/tmp/trace" | sort -u >"$work/called"
  echo "deploy_check: qx-web and QXMAIN made $(wc -l <"$work/called") kinds of system call serving 3 tabs"
  local outside family
  outside=$(comm -23 "$work/called" "$work/allowed" | tr '\n' ' ')
  [[ -z $outside ]] || fail "system calls that the unit's SystemCallFilter= lines do not allow: $outside"
  for family in $(grep -o 'socket(AF_[A-Z0-9]*' "$work/tmp/trace" | sed 's/socket(//' | sort -u); do
    [[ " $families " == *" $family "* ]] || fail "a socket of $family, which RestrictAddressFamilies= refuses"
  done

  # ProtectSystem=strict and PrivateDevices=: everything written or made
  # is in the two folders (or, named from where QXMAIN runs, in its
  # session folder), and the only devices opened for writing are the
  # pseudo devices and the pseudo-terminals. bubblewrap makes the mount
  # point of its sandboxes' roots in /tmp (the unit's own, PrivateTmp=),
  # after trying /run/user/UID, which is not there for the unit's user
  # (and read-only); the rest it makes inside those roots, by names
  # relative to its descriptors.
  local written outside_folders
  written=$(awk '
    /^[0-9]+ +open(at)?\(.*(O_WRONLY|O_RDWR|O_CREAT)/ { split($0, q, "\""); print q[2] }
    /^[0-9]+ +(mkdir|mkdirat|unlink|unlinkat|rmdir|fchmodat|chmod|truncate)\(/ { split($0, q, "\""); print q[2] }
    /^[0-9]+ +(symlink|symlinkat|link|linkat|rename|renameat|renameat2)\(/ { split($0, q, "\""); print q[4] }
  ' "$work/tmp/trace" | sort -u)
  outside_folders=$(grep -v -e "^$work/tmp/" -e "^$work/state/" -e '^[^/]' \
    -e '^/tmp/\.bubblewrap-[0-9]*$' -e '^/run/user/[0-9]*/\.bubblewrap$' \
    -e '^/dev/\(null\|zero\|full\|random\|urandom\|tty\|ptmx\|pts/[0-9]*\)$' <<<"$written" | tr '\n' ' ' || true)
  [[ -n $written ]] || fail "the trace shows nothing written: $work/tmp/trace"
  [[ -z $outside_folders ]] || fail "written outside the unit's folders and devices: $outside_folders"
}
TraceSystemCalls

# HAProxy's configuration as shipped, its addresses and certificate from
# the environment.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qx.school.example \
  -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
(umask 077 && cat "$work/certificate.pem" "$work/key.pem" >"$work/qx.pem")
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
