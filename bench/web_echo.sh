#!/usr/bin/env bash
# Key echo and memory of qx-web beside terminado serving the same QXMAIN,
# in one run on this machine (loopback only): 40 and 120 tabs on one
# instance of each, 240 tabs over three instances of each. Every tab plays
# the load run's key script to its plot and on to the end of its QXMAIN
# (build/bin/web_load); a run in which a tab is lost says so.
#
#   bench/web_echo.sh [BUILD_DIR]     (default: build)
#
# It needs a build with the tests (web_load) and Debian's python3-terminado.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
load=$build/bin/web_load
[[ -x $load ]] || { echo "web_echo: $load is not built (cmake --build $build)"; exit 1; }
/usr/bin/python3 -c 'import terminado' 2>/dev/null || { echo "web_echo: apt-get install python3-terminado"; exit 1; }

work=$(mktemp -d)
terminados=()
stop_terminados() {
  for pid in "${terminados[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${terminados[@]}"; do wait "$pid" 2>/dev/null || true; done
  terminados=()
}
trap 'stop_terminados; rm -rf "$work"' EXIT

# COUNT terminado servers; their addresses as web_load's --server and
# --pid arguments in TERMINADO_ARGS.
start_terminados() {
  TERMINADO_ARGS=()
  for ((n = 0; n < $1; ++n)); do
    /usr/bin/python3 bench/terminado_qx.py "$build/bin" >"$work/terminado-$n.out" 2>"$work/terminado-$n.err" &
    terminados+=($!)
    local line=""
    for _ in $(seq 100); do
      line=$(head -n 1 "$work/terminado-$n.out")
      [[ -n $line ]] && break
      sleep 0.05
    done
    local port=${line##*127.0.0.1:}
    port=${port%%/*}
    TERMINADO_ARGS+=(--server "127.0.0.1:$port" --pid "${terminados[-1]}")
  done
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
  stop_terminados
done
row qx-web 240 3 --instances 3
start_terminados 3
row terminado 240 3 --terminado "${TERMINADO_ARGS[@]}"
stop_terminados
echo "(MB a session: proportional set size, the server's growth shared out plus the QXMAIN's own; server MB: the servers' PSS with every tab at its plot)"
