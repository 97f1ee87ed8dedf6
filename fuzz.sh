#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer included) and runs each of them, side by side,
# for the given number of seconds (default 60). The seeds in
# fuzz/corpus/<target>/ are read, never written: what a run learns goes to
# build-fuzz/corpus/<target>/, and an input that breaks a target is kept as
# build-fuzz/crashes/<target>-crash-... . Exits non-zero when any target
# failed; its log is printed.
#
# Replay one input: build-fuzz/bin/fuzz_<target> FILE
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}

source scripts/ensure_packages.sh
# Debian 12's newest clang, and its runtime libraries (libFuzzer and the
# sanitizers); libsixel, with which the sixel target checks the encoder.
EnsurePackages "${QX_BUILD_PACKAGES[@]}" "${QX_TEST_BUILD_PACKAGES[@]}" clang-19 libclang-rt-19-dev

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQX_FUZZ=ON -DQX_TESTS=OFF >/dev/null
# Every target of fuzz/; the classroom server's (web_*) where the server is
# built.
built=$(cmake --build build-fuzz --target help)
targets=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  if [[ $name == web_* ]] && ! grep -q "^fuzz_$name:" <<<"$built"; then
    continue
  fi
  targets+=("$name")
done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Absolute paths: a target may work in a folder of its own.
out=$PWD/build-fuzz
mkdir -p "$out/crashes" "$out/logs"
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$out/corpus/$name"
  seeds=$PWD/fuzz/corpus/$name
  if [[ ! -d $seeds ]]; then
    seeds=$out/seeds/$name
    mkdir -p "$seeds"
  fi
  "$out/bin/fuzz_$name" "$out/corpus/$name" "$seeds" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/crashes/$name-" \
    >"build-fuzz/logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$name: clean, $runs runs in ${seconds} s"
  else
    echo "fuzz_$name: FAILED (log: build-fuzz/logs/$name.log)"
    tail -n 40 "build-fuzz/logs/$name.log"
    failed=1
  fi
done
exit "$failed"
