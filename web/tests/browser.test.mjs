// browser.test.mjs: the playground in headless Chromium, driven through
// the DevTools protocol by playwright-core with the system's chromium (no
// browser is downloaded). The page is opened from a file, as a user who
// saved it would open it, and once more from a server on loopback for the
// clipboard, which Chromium grants to an origin. Each banner the page shows
// is compared with the native tvl's output for the same settings.
//
// usage: node --test browser.test.mjs   with TVL_WEB_SITE (the built
// playground), TVL_PROGRAM (the native tvl) and, for the screenshots,
// TVL_WEB_SHOTS (a directory) in the environment; exits 77 (skipped) when
// the site, tvl, chromium or playwright-core is missing. The timings it
// measures are printed, never asserted.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, extname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import test from 'node:test';

const site = process.env.TVL_WEB_SITE;
const program = process.env.TVL_PROGRAM;
const shots = process.env.TVL_WEB_SHOTS;

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

const chromiumPath = process.env.TVL_CHROMIUM || onPath('chromium') || onPath('chromium-browser');
let chromium = null;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  // reported below
}
if (!site || !existsSync(join(site, 'index.html')) || !program || !existsSync(program) ||
    !chromiumPath || !chromium) {
  console.log('skipped: needs TVL_WEB_SITE, TVL_PROGRAM, chromium on the PATH and playwright-core');
  process.exit(77);
}

// ---- tvl and the page's settings ----

// tvl's arguments for the page's state, as the page maps it.
function tvlArgs(s) {
  const args = ['-f', s.font ?? 'standard', '-w', String(s.width ?? 80)];
  if (s.justify) args.push({ left: '-l', center: '-c', right: '-r' }[s.justify]);
  if (s.direction) args.push({ ltr: '-L', rtl: '-R' }[s.direction]);
  if (s.layout) args.push({ full: '-W', kern: '-k', overlap: '-o' }[s.layout]);
  if (s.colors) args.push(`--colors=${s.colors}`);
  if (s.gradient) args.push(`--gradient=${s.gradient}`);
  if (s.background) args.push(`--background=${s.background}`);
  if (s.format) args.push(`--format=${s.format}`);
  return args;
}

function tvl(text, s) {
  const run = spawnSync(program, [...tvlArgs(s), '--color=never'], {
    input: text,
    env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' },
  });
  assert.equal(run.status, 0, run.stderr.toString());
  return run.stdout.toString();
}

// ---- The browser ----

const launchArgs = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const browser = await chromium.launch({ executablePath: chromiumPath, args: launchArgs });
const pageURL = pathToFileURL(join(site, 'index.html')).href;

// A page of its own context, with every request it makes recorded.
async function openPage(query, contextOptions = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...contextOptions });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  const base = contextOptions.baseURL ? `${contextOptions.baseURL}/index.html` : pageURL;
  const started = Date.now();
  await page.goto(base + query);
  await page.waitForSelector('body[data-ready]');
  return { context, page, requests, errors, loadMs: Date.now() - started };
}

const bannerText = (page) => page.$eval('#banner', (e) => e.textContent);
const state = (page) => page.evaluate(() => window.tvlPlayground.state());

function shot(page, name) {
  if (!shots) return Promise.resolve();
  mkdirSync(shots, { recursive: true });
  return page.screenshot({ path: join(shots, name) });
}

test.after(() => browser.close());

test('a link shows its banner at once, and the page fetches nothing', async () => {
  const { context, page, requests, errors, loadMs } =
    await openPage('?text=Hello&font=banner&width=80&colors=rainbow');
  assert.equal(await bannerText(page), tvl('Hello', { font: 'banner', width: 80 }));
  const first = await page.evaluate(() => window.tvlPlayground.timings.firstBanner);
  console.log(`first banner ${first.toFixed(1)} ms after navigation start; page ready in ${loadMs} ms`);
  // Rainbow colours are spans in the banner.
  assert.ok(await page.$$eval('#banner span', (s) => s.length) > 10);
  for (const url of requests) assert.match(url, /^(file|data|blob):/, url);
  assert.deepEqual(errors, []);
  await shot(page, 'light-banner-rainbow.png');
  await context.close();
});

test('typing redraws the chosen font and every font of the gallery as tvl draws them', async () => {
  const { context, page } = await openPage('?text=Hello&font=standard');
  await page.fill('#text', '');
  await page.focus('#text');
  const text = 'Tvl ΩЖ 2.2';
  const keystrokes = [];
  for (const key of text) {
    const started = Date.now();
    await page.keyboard.type(key);
    keystrokes.push(Date.now() - started);
  }
  assert.equal(await bannerText(page), tvl(text, { font: 'standard' }));
  const samples = await page.$$eval('.card', (cards) =>
    cards.map((c) => [c.dataset.font, c.querySelector('.sample').textContent]));
  assert.ok(samples.length >= 14);
  for (const [font, sample] of samples) assert.equal(sample, tvl(text, { font, width: 100 }), font);
  const updates = await page.evaluate(() => window.tvlPlayground.timings.updates.slice(-text.length));
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`per keystroke, redrawing ${samples.length + 1} banners: median ${median(updates).toFixed(1)} ms, ` +
    `slowest ${Math.max(...updates).toFixed(1)} ms (script); ${median(keystrokes)} ms median round trip through the protocol`);
  assert.equal((await state(page)).text, text);
  assert.match(page.url(), /text=Tvl\+%CE%A9%D0%96\+2\.2/);
  await context.close();
});

test('choosing a font by mouse or keyboard opens it with its settings', async () => {
  const { context, page } = await openPage('?text=Hi+yo&font=standard');
  await page.click('.card[data-font="small"]');
  assert.equal(await bannerText(page), tvl('Hi yo', { font: 'small' }));
  assert.match(page.url(), /font=small/);
  await page.focus('.card[data-font="fixed"]');
  await page.keyboard.press('Enter');
  assert.equal((await state(page)).font, 'fixed');
  assert.equal(await bannerText(page), tvl('Hi yo', { font: 'fixed' }));
  assert.equal(await page.$eval('.card[data-font="fixed"]', (c) => c.getAttribute('aria-current')), 'true');

  await page.click('.card[data-font="small"]');
  await page.fill('#width', '12');
  await page.selectOption('#justify', 'center');
  assert.equal(await bannerText(page), tvl('Hi yo', { font: 'small', width: 12, justify: 'center' }));
  await page.fill('#width', '40');
  await page.selectOption('#justify', 'right');
  await page.selectOption('#layout', 'full');
  await page.selectOption('#direction', 'rtl');
  const s = { font: 'small', width: 40, justify: 'right', layout: 'full', direction: 'rtl' };
  assert.equal(await bannerText(page), tvl('Hi yo', s));
  await page.fill('#colors', 'ocean');
  await page.selectOption('#gradient', 'vertical');
  await page.selectOption('#background', 'light');
  assert.equal(await bannerText(page), tvl('Hi yo', s));
  // Trimmed, the rows are tvl's less the blank ones and the blanks that end them.
  await page.check('#trim');
  const trimmed = tvl('Hi yo', s).split('\n').map((r) => r.replace(/ +$/, '')).filter((r) => r !== '');
  assert.equal(await bannerText(page), trimmed.join('\n') + '\n');
  await shot(page, 'light-font-large.png');

  // A value tvl refuses shows tvl's message.
  await page.fill('#colors', 'plaid');
  assert.match(await page.$eval('#error', (e) => e.textContent), /^--colors: unknown effect or colour 'plaid'/);
  assert.equal(await page.$eval('#error', (e) => e.hidden), false);
  await context.close();
});

test('the state goes into the address and comes back from it', async () => {
  const { context, page } = await openPage('?text=x');
  const states = [
    { text: 'Hello', font: 'banner', width: 80, colors: 'rainbow' },
    { text: 'a&b=c?d #e/f', font: 'small', width: 33, justify: 'center', direction: 'rtl',
      layout: 'kern', colors: 'red,#00ff00', gradient: 'vertical', background: 'light', trim: true },
    { text: '', font: 'fixed', width: 1000, layout: 'overlap' },
    { text: 'Ελληνικά\nδύο', font: 'terminal-smooth', width: 200, justify: 'left', background: 'dark' },
  ];
  const roundTrips = await page.evaluate((list) => {
    const p = window.tvlPlayground;
    return list.map((s) => {
      const full = Object.assign(p.stateFromQuery(''), s);
      const query = p.queryFromState(full);
      return { full, query, back: p.stateFromQuery(query) };
    });
  }, states);
  for (const r of roundTrips) assert.deepEqual(r.back, r.full, r.query);
  assert.equal(roundTrips[0].query, '?text=Hello&font=banner&colors=rainbow');
  // Values the page cannot use fall back to the defaults.
  const fallback = await page.evaluate(() =>
    window.tvlPlayground.stateFromQuery('?width=0&justify=middle&layout=9&trim=maybe'));
  assert.deepEqual([fallback.width, fallback.justify, fallback.layout, fallback.trim], [80, '', '', false]);

  // The address the page writes, opened afresh, is the same banner.
  await page.fill('#text', 'Round trip');
  await page.click('.card[data-font="mini"]');
  await page.fill('#width', '30');
  await page.selectOption('#justify', 'right');
  const address = page.url();
  const shown = await bannerText(page);
  const before = await state(page);
  const second = await openPage(new URL(address).search);
  assert.deepEqual(await state(second.page), before);
  assert.equal(await bannerText(second.page), shown);
  assert.equal(shown, tvl('Round trip', { font: 'mini', width: 30, justify: 'right' }));
  await second.context.close();
  await context.close();
});

test('the downloads are tvl\'s SVG and a PNG of it', async () => {
  const { context, page } = await openPage('?text=Save+me&font=small&colors=sunset&background=light');
  const [svgDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-svg')]);
  assert.equal(svgDownload.suggestedFilename(), 'Save-me.svg');
  const svg = readFileSync(await svgDownload.path(), 'utf8');
  assert.equal(svg, tvl('Save me', { font: 'small', colors: 'sunset', background: 'light', format: 'svg' }));
  const [pngDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-png')]);
  assert.equal(pngDownload.suggestedFilename(), 'Save-me.png');
  const png = readFileSync(await pngDownload.path());
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // Twice the SVG's size.
  const [, width, height] = svg.match(/<svg[^>]* width="(\d+)" height="(\d+)"/);
  assert.equal(png.readUInt32BE(16), 2 * Number(width));
  assert.equal(png.readUInt32BE(20), 2 * Number(height));
  await context.close();
});

test('the copy buttons put tvl\'s text and HTML on the clipboard', async () => {
  // Chromium grants the clipboard to an origin, which a file has not: the
  // site is served from loopback for this one.
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain' };
  const server = createServer((req, res) => {
    const path = join(site, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!path.startsWith(site) || !existsSync(path)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[extname(path)] || 'application/octet-stream' });
    res.end(readFileSync(path));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const { context, page, requests } = await openPage('?text=Copy&font=small&colors=fire', {
      baseURL: origin, permissions: ['clipboard-read', 'clipboard-write'],
    });
    await page.click('#copy-text');
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), tvl('Copy', { font: 'small' }));
    await page.click('#copy-html');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Copied as HTML.');
    const html = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      return (await item.getType('text/html')).text();
    });
    const fragment = tvl('Copy', { font: 'small', colors: 'fire', background: 'light', format: 'html-fragment' });
    assert.ok(html.includes(fragment.trim().split('\n')[1]), html);
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Link copied.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), page.url());
    for (const url of requests) assert.ok(url.startsWith(origin) || /^(data|blob):/.test(url), url);
    await context.close();
  } finally {
    server.close();
  }
});

test('the page has a light and a dark look, and fits a phone', async () => {
  const dark = await openPage('?text=Dark&font=slant&colors=neon', { colorScheme: 'dark' });
  assert.equal(await dark.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await shot(dark.page, 'dark.png');
  await dark.page.click('#theme');
  assert.equal(await dark.page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await dark.context.close();

  const phone = await openPage('?text=Phone&font=small&colors=ice', {
    colorScheme: 'dark', viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true,
  });
  // Nothing but the banner's own stage scrolls sideways.
  const overflow = await phone.page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
  assert.equal(await bannerText(phone.page), tvl('Phone', { font: 'small' }));
  await shot(phone.page, 'phone-dark.png');
  await phone.context.close();

  const light = await openPage('?text=Light&font=block', { colorScheme: 'light' });
  assert.equal(await light.page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await light.context.close();
});

test('a font file chosen by the user joins the gallery', async () => {
  const font = readFileSync(join(new URL('../..', import.meta.url).pathname, 'fonts', 'small.tvg'));
  const { context, page } = await openPage('?text=Mine&font=standard');
  const file = (name, buffer) => ({ name, mimeType: 'application/octet-stream', buffer });
  await page.setInputFiles('#upload', file('mine.tvg', font));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Added'));
  assert.equal((await state(page)).font, 'mine');
  assert.equal(await bannerText(page), tvl('Mine', { font: 'small' }));
  assert.ok(await page.$('.card[data-font="mine"]'));
  await page.setInputFiles('#upload', file('broken.tvg', font.subarray(0, 900)));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Not added'));
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Not added: broken: font file is truncated');
  await context.close();
});
