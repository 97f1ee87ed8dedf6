#!/usr/bin/env bash
# Key echo and memory of qx-web beside terminado serving the same QXMAIN,
# in one run on this machine (loopback only): 40 and 120 tabs on one
# instance of each, 240 tabs over three instances of each. Every tab plays
# the load run's key script to its plot and on to the end of its QXMAIN
# (build/bin/web_load); a run in which a tab is lost says so. Last, 240
# tabs over TLS through HAProxy (web/deploy/haproxy.cfg) to three qx-web,
# as a school would run them.
#
#   bench/web_echo.sh [BUILD_DIR]     (default: build)
#
# It needs a build with the tests (web_load) and Debian's python3-terminado;
# the last row, haproxy and openssl.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
load=$build/bin/web_load
[[ -x $load ]] || { echo "web_echo: $load is not built (cmake --build $build)"; exit 1; }
/usr/bin/python3 -c 'import terminado' 2>/dev/null || { echo "web_echo: apt-get install python3-terminado"; exit 1; }

work=$(mktemp -d)
# The servers started here (terminado, or qx-web and HAProxy).
servers=()
stop_servers() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  servers=()
}
trap 'stop_servers; rm -rf "$work"' EXIT

# The first line a server printed to FILE, waited for up to 5 s.
FirstLine() {
  local line=""
  for _ in $(seq 100); do
    line=$(head -n 1 "$1")
    [[ -n $line ]] && break
    sleep 0.05
  done
  printf '%s\n' "$line"
}

# COUNT terminado servers; their addresses as web_load's --server and
# --pid arguments in TERMINADO_ARGS.
start_terminados() {
  TERMINADO_ARGS=()
  for ((n = 0; n < $1; ++n)); do
    /usr/bin/python3 bench/terminado_qx.py "$build/bin" >"$work/terminado-$n.out" 2>"$work/terminado-$n.err" &
    servers+=($!)
    local line
    line=$(FirstLine "$work/terminado-$n.out")
    local port=${line##*127.0.0.1:}
    port=${port%%/*}
    TERMINADO_ARGS+=(--server "127.0.0.1:$port" --pid "${servers[-1]}")
  done
}

# COUNT qx-web instances sharing one token file, with HAProxy in front of
# them (web/deploy/haproxy.cfg, a certificate made here): web_load's
# arguments in PROXY_ARGS.
start_behind_haproxy() {
  PROXY_ARGS=()
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout "$work/key.pem" \
    -out "$work/certificate.pem" 2>/dev/null
  (umask 077 && cat "$work/certificate.pem" "$work/key.pem" >"$work/qx.pem")
  local as_user=() haproxy_env=() token=""
  # As root, qx-web serves as nobody, who must reach its folders.
  [[ $(id -u) -eq 0 ]] && as_user=(--user nobody) && chmod 0711 "$work"
  for ((n = 1; n <= $1; ++n)); do
    mkdir -m 1777 "$work/qx-web-$n"
    TMPDIR=$work/qx-web-$n "$build/bin/qx-web" --listen 127.0.0.1:0 --max-sessions 120 "${as_user[@]}" \
      --token-file "$work/token" >"$work/qx-web-$n.out" 2>&1 &
    servers+=($!)
    local line
    line=$(FirstLine "$work/qx-web-$n.out")
    local address=${line#*http://}
    haproxy_env+=("QX_WEB_$n=${address%%/*}")
    token=${line##*token=}
    PROXY_ARGS+=(--pid "${servers[-1]}")
  done
  local port
  port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  env "${haproxy_env[@]}" QX_BIND=127.0.0.1:$port QX_CERTIFICATE=$work/qx.pem \
    haproxy -db -f web/deploy/haproxy.cfg >"$work/haproxy.log" 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "web_echo: HAProxy did not start:"; cat "$work/haproxy.log"; } >&2
  PROXY_ARGS+=(--server "127.0.0.1:$port" --tls --token "$token")
}

# One row: the figures line of web_load, or its failures.
row() {
  local server=$1 tabs=$2 instances=$3
  shift 3
  local out=$work/run.out
  local status=0
  "$load" --clients "$tabs" "$@" >"$out" 2>&1 || status=$?
  local figures
  figures=$(grep '^web_load: figures' "$out" | sed 's/^web_load: figures //')
  eval "local $figures"
  printf '%-10s %5d %9d %9s %9.2f %9.2f %9.2f %14.2f %12.1f%s\n' "$server" "$tabs" "$instances" \
    "$finished" "$p50_ms" "$p99_ms" "$max_ms" "$session_pss_mb" "$server_pss_mb" \
    "$( ((status == 0)) || echo "   LOST: $(grep -c '^web_load: client' "$out") tabs ($(grep -m 1 '^web_load: client' "$out" | cut -d: -f3 | cut -c1-40))")"
  # The first lost tab in full: what its screen showed.
  ((status == 0)) || grep -m 1 -A 26 '^web_load: client' "$out" | sed 's/^/    | /' >&2
}

printf '%-10s %5s %9s %9s %9s %9s %9s %14s %12s\n' server tabs instances finished "p50 ms" "p99 ms" "max ms" \
  "MB a session" "server MB"
for tabs in 40 120; do
  row qx-web "$tabs" 1
  start_terminados 1
  row terminado "$tabs" 1 --terminado "${TERMINADO_ARGS[@]}"
  stop_servers
done
row qx-web 240 3 --instances 3
start_terminados 3
row terminado 240 3 --terminado "${TERMINADO_ARGS[@]}"
stop_servers
# As a school runs it: through HAProxy, over TLS.
if command -v haproxy >/dev/null && command -v openssl >/dev/null; then
  start_behind_haproxy 3
  row "qx-web+TLS" 240 3 "${PROXY_ARGS[@]}"
  stop_servers
fi
echo "(MB a session: proportional set size, the server's growth shared out plus the QXMAIN's own; server MB: the servers' PSS with every tab at its plot)"
