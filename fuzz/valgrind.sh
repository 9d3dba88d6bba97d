#!/usr/bin/env bash
# valgrind.sh: the programs and the tests under valgrind's memcheck. Any
# invalid read or write, use of uninitialised memory, bad free or
# overlapping copy fails the run. Leaks are not counted: the engine keeps
# its glyphs and command list for the life of the process by design (the
# sanitizer build checks the library's own leaks).
#
#   fuzz/valgrind.sh [--engine]
#
# Builds build-valgrind (no sanitizers), then runs TVLlib, tvl over a set of
# invocations (plain and zipped fonts and control files, every
# justification and direction, standard input, information queries) and
# every library test. --engine also runs the engine's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$src/build-valgrind

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

vg=(valgrind -q --error-exitcode=99 --leak-check=no --track-origins=yes --num-callers=30)
failures=0
input=/dev/null  # standard input of the runs
run() {
  local what=$1
  shift
  local status=0
  "${vg[@]}" "$@" <"$input" >/dev/null 2>"$log" || status=$?
  # 99 is valgrind's own verdict; any other status is the program's.
  if [ "$status" -eq 99 ]; then
    echo "FAIL  $what" >&2
    cat "$log" >&2
    failures=$((failures + 1))
  else
    echo "ok    $what (exit $status)"
  fi
  last=$status
}
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$log" "$work"' EXIT

# A zipped font and control file, as a host may install them.
python3 - "$src/fonts" "$work" <<'EOF'
import sys, zipfile
fonts, work = sys.argv[1], sys.argv[2]
for name in ("small.tvg", "standard.tvg", "upper.tvc"):
    with zipfile.ZipFile(f"{work}/{name}", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(f"{fonts}/{name}", name)
EOF

# The demo finds fonts/ from the repository root.
run "TVLlib" "$build/TVLlib"

tvl=$build/tvl
fonts=$src/fonts
message="Hello, World! The quick brown fox jumps over the lazy dog."
run "tvl default font" "$tvl" -d "$fonts" "$message"
run "tvl small, centred" "$tvl" -d "$fonts" -f small -c "$message"
run "tvl right-justified, right to left" "$tvl" -d "$fonts" -r -R "$message"
run "tvl narrow, kerning" "$tvl" -d "$fonts" -w 20 -k "$message"
run "tvl wide, full width" "$tvl" -d "$fonts" -w 300 -W "$message"
run "tvl width 1" "$tvl" -d "$fonts" -w 1 "$message"
run "tvl every smush rule" "$tvl" -d "$fonts" -m 63 "$message"
run "tvl smushing, left" "$tvl" -d "$fonts" -s -l -X "$message"
run "tvl control file" "$tvl" -d "$fonts" -C upper "$message"
run "tvl zipped font and control file" "$tvl" -d "$work" -f small -C upper "$message"
run "tvl zipped standard" "$tvl" -d "$work" "$message"
run "tvl UTF-8 input" "$tvl" -d "$fonts" -C utf8 "$(printf 'caf\303\251 \342\202\254 \360\237\230\200')"
run "tvl missing font" "$tvl" -d "$fonts" -f nosuchfont x
for info in 0 1 2 3 4 5; do
  run "tvl -I $info" "$tvl" -d "$fonts" -I "$info"
done
printf 'line one\nline two is longer than the output width of forty\n\n' >"$work/input.txt"
input=$work/input.txt
run "tvl standard input" "$tvl" -d "$fonts" -w 40
run "tvl standard input, paragraphs" "$tvl" -d "$fonts" -p -x -L
input=/dev/null
run "tvl usage" "$tvl" -h

tests=(zipio_test crc_test utf8_test huft_test inflate_test)
if [ "${1:-}" = --engine ]; then
  tests+=(control_test input_test font_test smush_test line_test golden_test usage_test glyphindex_test)
fi
# Under valgrind the processor reports what valgrind emulates: no
# VPCLMULQDQ, although the kernel's flag list names it; the one test that
# compares the two cannot hold there.
filter=--gtest_filter=-CrcVariants.DetectionAgreesWithTheKernelsFlagList
for t in "${tests[@]}"; do
  [ -x "$build/tests/$t" ] || continue
  cd "$build/tests"
  run "$t" "$build/tests/$t" --gtest_brief=1 "$filter"
  cd "$src"
  if [ "$last" -ne 0 ]; then
    echo "FAIL  $t: tests failed under valgrind" >&2
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures run(s) with memcheck errors" >&2
  exit 1
fi
echo "valgrind: no memcheck errors"
