// render_bench.mjs: the time of one rendering in the browser and in Node.js
// against libtvl's, for a table of cases, and the time from opening the
// playground from a file to its first banner. libtvl is timed by a small C
// program (libtvl_calls.c, compiled here against the built library), the
// module by the same loop in Node.js and in headless Chromium; every side
// reads the same zipped fonts, warmed up first. Medians over batches;
// nothing is asserted.
//
// usage: node web/bench/render_bench.mjs [BUILD_WEB [BUILD]]
//   BUILD_WEB  the emcmake build (build-web), BUILD the native one (build)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('../..', import.meta.url).pathname;
const buildWeb = resolve(process.argv[2] || join(root, 'build-web'));
const build = resolve(process.argv[3] || join(root, 'build'));
const fontdir = join(buildWeb, 'fonts');
const batches = 15;
const calls = 200;

const cases = [
  { font: 'standard', text: 'Hello' },
  { font: 'big', text: 'Hello, World!' },
  { font: 'small', text: 'The quick brown fox jumps over the lazy dog', width: 80 },
  { font: 'fixed', text: 'Ελληνικά ┌─┐' },
  { font: 'small', text: 'Hello', format: 'html-fragment', colors: 'rainbow' },
  { font: 'block', text: 'Hi', format: 'svg', colors: 'sunset' },
];
const label = (c) => `${c.font} ${JSON.stringify(c.text)}${c.format ? ' ' + c.format : ''}${c.colors ? ' ' + c.colors : ''}`;

// ---- libtvl ----
const work = mkdtempSync(join(tmpdir(), 'tvl-bench-'));
let native;
try {
  const program = join(work, 'libtvl_calls');
  execFileSync('cc', ['-O2', '-o', program, join(root, 'web/bench/libtvl_calls.c'),
    '-I', join(root, 'libtvl'), '-L', build, '-ltvl', `-Wl,-rpath,${build}`]);
  const args = [fontdir, String(batches), String(calls)];
  for (const c of cases) args.push(c.font, c.format || '-', c.colors || '-', c.text);
  native = execFileSync(program, args).toString().trim().split('\n').map(Number);
} finally {
  rmSync(work, { recursive: true, force: true });
}

// ---- The module: one loop, run in Node.js and in the page ----
function timeCases(tvl, list, batches, calls) {
  const medians = [];
  for (const c of list) {
    const options = { font: c.font, width: c.width, format: c.format, colors: c.colors };
    const times = [];
    for (let b = -1; b < batches; b++) {
      const start = performance.now();
      for (let i = 0; i < calls; i++) tvl.render(c.text, options);
      if (b >= 0) times.push(((performance.now() - start) * 1000) / calls);
    }
    times.sort((x, y) => x - y);
    medians.push(times[Math.floor(times.length / 2)]);
  }
  return medians;
}

const { default: tvl } = await import(pathToFileURL(join(buildWeb, 'package/tvl.mjs')).href);
await tvl.ready;
const inNode = timeCases(tvl, cases, batches, calls);

let inBrowser = null;
let firstBanners = [];
const playwright = join(root, 'web/tests/node_modules/playwright-core/index.mjs');
const chromiumPath = (process.env.PATH || '').split(delimiter).map((d) => join(d, 'chromium')).find(existsSync);
if (existsSync(playwright) && chromiumPath) {
  const { chromium } = await import(pathToFileURL(playwright).href);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const url = pathToFileURL(join(buildWeb, 'site/index.html')).href + '?text=Hello&font=banner&colors=rainbow';
  for (let i = 0; i < 7; i++) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready]');
    firstBanners.push(await page.evaluate(() => window.tvlPlayground.timings.firstBanner));
    if (i === 0) {
      inBrowser = await page.evaluate(
        ([source, list, b, n]) => new Function(`return (${source})`)()(window.tvl, list, b, n),
        [timeCases.toString(), cases, batches, calls]);
    }
    await page.close();
  }
  await browser.close();
}

// ---- Report ----
const ms = (x) => x.toFixed(1).padStart(7);
console.log(`one tvl_render call, median of ${batches} batches of ${calls}, in microseconds`);
console.log('case'.padEnd(60) + 'libtvl'.padStart(9) + 'node'.padStart(9) + '   ×' + 'chromium'.padStart(10) + '   ×');
for (const [i, c] of cases.entries()) {
  let line = label(c).slice(0, 58).padEnd(60) + ms(native[i]).padStart(9) + ms(inNode[i]).padStart(9) +
    (inNode[i] / native[i]).toFixed(2).padStart(5);
  if (inBrowser) line += ms(inBrowser[i]).padStart(10) + (inBrowser[i] / native[i]).toFixed(2).padStart(5);
  console.log(line);
}
if (firstBanners.length) {
  firstBanners.sort((x, y) => x - y);
  console.log(`first banner after opening the page from a file: median ${firstBanners[3].toFixed(0)} ms, ` +
    `range ${firstBanners[0].toFixed(0)}-${firstBanners[firstBanners.length - 1].toFixed(0)} ms (7 loads)`);
} else {
  console.log('no chromium or playwright-core: the browser was not timed');
}
