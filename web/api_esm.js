
// tvl.mjs hands the API out as an ES module. Emscripten's loader is built
// for the web only (it installs no process handlers and needs no require),
// so under Node.js the module reads tvl.wasm itself and hands the loader
// its bytes; elsewhere the loader fetches tvl.wasm from beside this file,
// compiling it as it streams in.
const tvl = tvlMakeApi(tvlCreateCore, async () => {
  const wasm = new URL('tvl.wasm', import.meta.url);
  if (typeof process === 'object' && process.versions && process.versions.node) {
    const fs = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:fs/promises');
    return { wasmBinary: await fs.readFile(wasm) };
  }
  return { locateFile: () => wasm.href };
});
export default tvl;
export const { ready, init, render, renderBytes, fonts, addFont, version, TvlError } = tvl;
