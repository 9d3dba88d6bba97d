#!/usr/bin/env bash
# coverage.sh: which lines of the readers the fuzz corpora reach.
#
#   fuzz/coverage.sh [corpus-root]
#
# Builds the targets with clang's source coverage instead of the sanitizers
# (build-fuzz-cov), runs every input of <corpus-root>/<target>/ once (by
# default the working corpora that fuzz/run.sh grew, else the seeds) and
# prints llvm-cov's report per source file of the library, the engine and
# the format module.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
root=${1:-$src/build-fuzz/fuzz/work}
[ -d "$root" ] || root=$src/fuzz/corpus
root=$(cd "$root" && pwd)
build=$src/build-fuzz-cov
targets=(fuzz_inflate fuzz_zipio fuzz_font fuzz_control fuzz_decode fuzz_utf8 fuzz_format fuzz_options fuzz_bdf fuzz_palette fuzz_otf)

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DTVL_FUZZ=ON -DTVL_FUZZ_COVERAGE=ON \
  -DTVL_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

profiles=$build/fuzz/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for t in "${targets[@]}"; do
  dirs=("$src/fuzz/corpus/$t")
  [ -d "$root/$t" ] && dirs+=("$root/$t")
  # Without AddressSanitizer a request for gigabytes may be granted; an
  # address-space limit keeps the "Out of memory" settings of fuzz_font
  # failing as they do in the sanitizer build.
  (ulimit -v 8000000; cd "$profiles" &&
   LLVM_PROFILE_FILE="$profiles/$t-%p.profraw" "$build/fuzz/$t" -runs=0 "${dirs[@]}" >"$t.log" 2>&1) || {
    echo "$t: replay failed, see $profiles/$t.log" >&2; exit 1; }
  objects+=(-object "$build/fuzz/$t")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "$src"/TVLlib*.cpp "$src"/zipio*.cpp "$src"/inflate*.cpp "$src"/crc.cpp "$src"/utf8.cpp \
  "$src"/format/*.cpp \
  "$src"/tvl/options.cpp "$src"/tvl/format_output.cpp "$src"/host/settings.cpp "$src"/host/input.cpp \
  "$src"/bdf2tvg/*.cpp "$src"/otf2tvg/otf_*.cpp
