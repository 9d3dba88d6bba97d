#!/usr/bin/env bash
# format_memory.sh: peak memory and time of tvl's output formats on large
# texts. For each size, a text of lorem-like words (twelve words a line, the
# same text every run) goes through tvl on its standard input, in the
# default font and width, once plain and once for each format and colour
# case below; /usr/bin/time -v gives the peak resident set and the elapsed
# time. The same text goes through tvl_render too, by bench/libtvl_render
# when the build tree has it, which must give the same bytes. The output is
# not kept: its size and checksum are printed, so that two builds can be
# compared for identical output.
#
#   bench/format_memory.sh [tvl program] [megabytes...]
#
# Defaults: build-bench/tvl (else build/tvl), 1 and 10 megabytes. Each run
# may take at most FORMAT_MEMORY_LIMIT_MB of address space (default 8192);
# one that needs more is reported as failed.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

tvl=${1:-}
if [ -z "$tvl" ]; then
  tvl=$src/build-bench/tvl
  [ -x "$tvl" ] || tvl=$src/build/tvl
fi
shift $(( $# > 0 ? 1 : 0 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10)
[ -x "$tvl" ] || { echo "format_memory.sh: no tvl program at $tvl" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "format_memory.sh: needs /usr/bin/time (Debian: time)" >&2; exit 1; }

limit_mb=${FORMAT_MEMORY_LIMIT_MB:-8192}
# The library's figures come from libtvl_render of the same build tree,
# where there is one (a -DTVL_BENCH=ON build makes it).
render=${LIBTVL_RENDER:-$(dirname "$tvl")/bench/libtvl_render}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Words drawn by a fixed linear congruential generator, so every machine
# and every run makes the same text.
maketext() {
  python3 - "$1" <<'EOF'
import sys
words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
         "tempor incididunt ut labore et dolore magna aliqua enim ad minim veniam "
         "quis nostrud exercitation ullamco laboris nisi aliquip ex ea commodo "
         "consequat duis aute irure in reprehenderit voluptate velit esse cillum "
         "fugiat nulla pariatur excepteur sint occaecat cupidatat non proident "
         "sunt culpa qui officia deserunt mollit anim id est laborum").split()
size, seed, out = int(sys.argv[1]) << 20, 12345, []
total = 0
while total < size:
    line = []
    for _ in range(12):
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        line.append(words[(seed >> 16) % len(words)])
    text = " ".join(line) + "\n"
    out.append(text)
    total += len(text)
sys.stdout.write("".join(out)[:size])
EOF
}

# name | tvl's options | libtvl_render's FORMAT and COLOURS
cases=("text||text"
       "text, rainbow|--color=always --colors=rainbow|text rainbow"
       "html|--html|html"
       "html, rainbow|--html --colors=rainbow|html rainbow"
       "svg, rainbow|--svg --colors=rainbow|svg rainbow")

# Output size and checksum of standard input, read as it streams.
measure='import hashlib, sys
h, n = hashlib.md5(), 0
for b in iter(lambda: sys.stdin.buffer.read(1 << 20), b""):
    h.update(b); n += len(b)
print(n, h.hexdigest()[:12])'

# run NAME SIZE TEXT PROGRAM ARGS...: one line of the table.
run() {
  local name=$1 mb=$2 text=$3
  shift 3
  # The rows of a coloured terminal banner carry 256-colour codes unless
  # COLORTERM says otherwise; it is left out so that every run is alike.
  # The address space is capped, so that a build that needs far more
  # memory fails here instead of taking the machine's.
  set +e
  (ulimit -v $((limit_mb << 10))
   exec env -u COLORTERM -u NO_COLOR /usr/bin/time -v -o "$scratch/time" "$@" <"$text") |
    python3 -c "$measure" >"$scratch/sum"
  local status=${PIPESTATUS[0]}
  set -e
  local rss elapsed seconds bytes sum
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time")
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$scratch/time")
  seconds=$(awk -v t="$elapsed" 'BEGIN { n = split(t, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }')
  read -r bytes sum <"$scratch/sum"
  [ "$status" -eq 0 ] || sum="FAILED (status $status; limit $limit_mb MB)"
  printf '%-6s %-13s %-15s %12.1f %10s %14d  %s\n' "${mb}MB" "$(basename "$1")" "$name" \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$seconds" "$bytes" "$sum"
}

printf '%-6s %-13s %-15s %12s %10s %14s  %s\n' "input" "program" "output" "peak RSS MB" "seconds" \
  "output bytes" "md5"
for mb in "${sizes[@]}"; do
  text=$scratch/text-$mb
  maketext "$mb" >"$text"
  for c in "${cases[@]}"; do
    IFS='|' read -r name tvlargs libargs <<<"$c"
    read -r -a args <<<"$tvlargs"
    run "$name" "$mb" "$text" "$tvl" -d "$src/fonts" "${args[@]}"
    if [ -x "$render" ]; then
      read -r -a args <<<"$libargs"
      run "$name" "$mb" "$text" "$render" "$src/fonts" "${args[@]}"
    fi
  done
done
