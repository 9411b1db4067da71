#!/usr/bin/env bash
# Fuzzes the SNMP datagram decoder for a bounded time, starting from the saved
# corpus (fuzz/corpus/, left unchanged). Builds with clang into build-fuzz/.
#
#   fuzz/run-fuzz.sh [SECONDS]     default 30
#
# Exits non-zero on a finding; the input that triggered it is kept in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOLTSENSOR_FUZZ=ON -DOLTSENSOR_TESTS=OFF >/dev/null
cmake --build "$build" --target snmp_decode_fuzzer -j "$(tools/build-jobs)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
mkdir -p "$build/findings"

"$build/fuzz/snmp_decode_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/" "$work"
echo "fuzz: no finding in ${seconds} s"
