#!/bin/sh
# package_test.sh: the npm package as a user gets it. npm pack makes the
# tarball of the built package; a scratch project installs it from the
# file alone (--offline: nothing is fetched), imports it by name, by
# default and named exports, and renders what the native tvl prints. The
# tarball holds the package's files and nothing else, the shipped size of
# the wasm, the module and the fonts inside stays within its budget, and,
# where the tests' TypeScript is installed, a TypeScript user of the
# package type-checks against tvl.d.ts.
#
# usage: package_test.sh PACKAGE_DIR TVL_PROGRAM [TESTS_DIR]
#   PACKAGE_DIR  build-web/package; TESTS_DIR  web/tests, with node_modules
# Exits 77 (skipped) when node, npm or the package is missing.
set -eu

package=$1
program=$2
tests=${3:-}
[ -z "$tests" ] || tests=$(cd "$tests" && pwd)
budget=819200  # bytes of tvl.wasm (fonts inside) and tvl.mjs: 800 KB

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "skipped: node or npm is not installed"
  exit 77
fi
if [ ! -f "$package/tvl.mjs" ] || [ ! -f "$package/package.json" ]; then
  echo "skipped: no WebAssembly build in $package"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export npm_config_cache="$work/npm-cache" npm_config_update_notifier=false

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# ---- The tarball ----
tarball=$(cd "$package" && npm pack --silent --pack-destination "$work")
tarball="$work/$(echo "$tarball" | tail -n 1)"
[ -f "$tarball" ] || fail "npm pack made no tarball"
tar -tzf "$tarball" | LC_ALL=C sort > "$work/contents"
# The licence of every converted font goes with the fonts inside.
licenses=$(cd "$(dirname "$0")/../../fonts/licenses" && pwd)
{
  printf 'package/%s\n' LICENSE README.md package.json tvl.d.ts tvl.mjs tvl.wasm
  for f in "$licenses"/*; do echo "package/licenses/${f##*/}"; done
} | LC_ALL=C sort > "$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the tarball holds other files than the package's"

shipped=$(($(wc -c < "$package/tvl.wasm") + $(wc -c < "$package/tvl.mjs")))
echo "tvl.wasm + tvl.mjs: $shipped bytes (budget $budget); tarball $(wc -c < "$tarball") bytes"
[ "$shipped" -le "$budget" ] || fail "tvl.wasm and tvl.mjs together are $shipped bytes, over $budget"

# ---- Installed into a scratch project, from the file alone ----
project="$work/project"
mkdir "$project"
printf '{ "name": "scratch", "private": true, "type": "module" }\n' > "$project/package.json"
(cd "$project" && npm install --offline --no-audit --no-fund --silent "$tarball") ||
  fail "npm install of the tarball"

cat > "$project/use.mjs" <<'EOF'
import tvl from 'tvl';
import { ready, render, fonts, TvlError } from 'tvl';
await tvl.ready;
await ready;
if (render !== tvl.render) throw new Error('the named render is not the default export\'s');
if (!fonts().some((f) => f.name === 'small')) throw new Error('no font small');
try {
  render('x', { font: 'nosuch' });
  throw new Error('no error for a missing font');
} catch (e) {
  if (!(e instanceof TvlError) || e.code !== 'font-not-found') throw e;
}
process.stdout.write(tvl.render('Packed 1', { font: 'small', width: 40 }));
EOF
(cd "$project" && node use.mjs > "$work/got") || fail "the installed package does not run"
printf 'Packed 1' | LANG=C.UTF-8 LC_ALL=C.UTF-8 "$program" -f small -w 40 > "$work/want"
cmp "$work/want" "$work/got" || fail "the installed package renders otherwise than tvl"

# ---- Types ----
tsc="$tests/node_modules/typescript/bin/tsc"
if [ -n "$tests" ] && [ -f "$tsc" ]; then
  cat > "$project/use.ts" <<'EOF'
import tvl, { render, type RenderOptions, type FontInfo, TvlError } from 'tvl';
await tvl.ready;
const options: RenderOptions = { font: 'small', width: 40, justify: 'center', layout: 64, trim: true };
const banner: string = render('Typed', options);
const bytes: Uint8Array = tvl.renderBytes(new Uint8Array([72, 105]), { utf8: false });
const list: FontInfo[] = tvl.fonts();
const heights: number[] = list.map((f) => f.height);
try {
  tvl.addFont('mine', new ArrayBuffer(0));
} catch (e) {
  if (e instanceof TvlError) console.log(e.code, banner.length, bytes.length, heights.length);
}
// @ts-expect-error: a justification tvl does not have
render('x', { justify: 'middle' });
EOF
  (cd "$project" && node "$tsc" --noEmit --strict --target es2022 --module nodenext \
    --moduleResolution nodenext use.ts) || fail "a TypeScript user does not type-check against tvl.d.ts"
  echo "tvl.d.ts: the TypeScript user type-checks"
else
  echo "tvl.d.ts: not type-checked (no TypeScript in ${tests:-the tests})"
fi

echo "package test passed"
