#!/usr/bin/env bash
# run.sh: builds the fuzz targets and runs each of them for a while.
#
#   fuzz/run.sh [seconds] [processes-per-target] [target...]
#
# Defaults: 60 seconds, one process per target, every target; the targets
# run side by side. Each target grows a working corpus in
# build-fuzz/fuzz/work/<target> (seeded from fuzz/corpus/<target>, which
# stays as it is) and writes any crashing input to
# build-fuzz/fuzz/findings/<target>/. Logs go to build-fuzz/fuzz/logs/<target>/.
# At the end one line per target gives its executions and coverage. The
# exit status is 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

seconds=${1:-60}
procs=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_inflate fuzz_zipio fuzz_font fuzz_control fuzz_decode fuzz_utf8 fuzz_format fuzz_options fuzz_bdf fuzz_palette fuzz_otf)

build=$src/build-fuzz
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DTVL_FUZZ=ON -DTVL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

# The longest input worth trying: a zip member's later chunks and a plain
# file's second page need more than libFuzzer's default of 4096 bytes.
max_len() {
  case $1 in
    fuzz_zipio) echo 40000 ;;
    fuzz_inflate|fuzz_font) echo 16384 ;;
    fuzz_otf) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

out=$build/fuzz
pids=()
for t in "${targets[@]}"; do
  logs=$out/logs/$t
  rm -rf "$logs"
  mkdir -p "$logs" "$out/work/$t" "$out/findings/$t"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")"
        -print_final_stats=1 -artifact_prefix="$out/findings/$t/")
  [ -f "$src/fuzz/dict/$t.dict" ] && args+=(-dict="$src/fuzz/dict/$t.dict")
  # Several processes share the working corpus; libFuzzer then writes one
  # log per process (fuzz-<n>.log) in its working directory.
  [ "$procs" -gt 1 ] && args+=(-jobs="$procs" -workers="$procs")
  (cd "$logs" && exec "$out/$t" "${args[@]}" "$out/work/$t" "$src/fuzz/corpus/$t" >run.log 2>&1) &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${targets[$i]}: FINDING, see $out/logs/${targets[$i]}/ and $out/findings/${targets[$i]}/" >&2
    status=1
  fi
done

# With several processes the parent's log repeats theirs; only theirs count.
for t in "${targets[@]}"; do
  logs=("$out/logs/$t"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$out/logs/$t/run.log")
  awk -v t="$t" '
    /^stat::number_of_executed_units:/ { runs += $2 }
    / cov: [0-9]+ ft: [0-9]+/ {
      for (i = 1; i < NF; i++) {
        if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1)
        if ($i == "ft:" && $(i + 1) > ft) ft = $(i + 1)
      }
    }
    END { printf "%-13s executions %12d   cov %6d   ft %7d\n", t, runs, cov, ft }
  ' "${logs[@]}"
done
exit $status
