#!/usr/bin/env bash
# ci.sh: the fuzzing part of CI. Installs clang and its runtime when they
# are missing, builds the fuzz targets, replays every seed corpus through
# every target (a font or a zip archive is fair input to each reader), then
# runs each target for 60 seconds, side by side. Any crash, sanitizer
# report, leak, timeout or failed check fails the run.
#
#   fuzz/ci.sh [seconds]        (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
seconds=${1:-60}

packages=(clang libclang-rt-14-dev cmake make zlib1g-dev libxml2-dev python3 libfreetype-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

targets=(fuzz_inflate fuzz_zipio fuzz_font fuzz_control fuzz_decode fuzz_utf8 fuzz_format fuzz_options fuzz_bdf fuzz_palette fuzz_otf)
build=$src/build-fuzz
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DTVL_FUZZ=ON -DTVL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

# The checked-in seeds should be what make_corpus.py makes. Another zlib
# may compress the same texts differently, so a difference is only noted.
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
python3 "$src/fuzz/make_corpus.py" "$fresh"
if ! diff -r "$fresh" "$src/fuzz/corpus" >/dev/null; then
  echo "note: fuzz/corpus differs from what fuzz/make_corpus.py makes here" >&2
fi

# Every seed through every target: libFuzzer runs each file given by name
# once and stops at the first failure. fuzz/regressions holds inputs that
# once found a fault, kept apart from the seeds make_corpus.py makes.
seeds=("$src"/fuzz/corpus/*/* "$src"/fuzz/regressions/*/*)
for t in "${targets[@]}"; do
  log=$build/fuzz/replay-$t.log
  if ! (cd "$fresh" && "$build/fuzz/$t" -timeout=10 "${seeds[@]}" >"$log" 2>&1); then
    tail -n 40 "$log" >&2
    echo "$t: a seed fails, see $log" >&2
    exit 1
  fi
done
echo "replayed ${#seeds[@]} seeds through ${#targets[@]} targets"

if ! "$src/fuzz/run.sh" "$seconds" 1; then
  for t in "${targets[@]}"; do
    tail -n 40 "$build/fuzz/logs/$t/run.log" >&2 || true
  done
  exit 1
fi
