// compare.test.mjs: the module under Node.js against the native tvl, byte
// for byte. Each case is a text and the module's options; the options are
// turned into tvl's command line here, independently of the module's own
// mapping, so that an option meaning something else in the two is caught.
// tvl reads the text on its standard input in a UTF-8 locale, as the
// module's default is UTF-8 text.
//
// usage: node --test compare.test.mjs   with TVL_WEB_PACKAGE (the directory
// of tvl.mjs) and TVL_PROGRAM (the native tvl) in the environment, and
// TVL_SOURCE_DIR (whose fonts/ are read as a user's fonts; by default the
// tree this file is in); exits 77 (skipped) when either of the first two
// is missing.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import test from 'node:test';

const packageDir = process.env.TVL_WEB_PACKAGE;
const program = process.env.TVL_PROGRAM;
const sourceDir = process.env.TVL_SOURCE_DIR || new URL('../..', import.meta.url).pathname;
if (!packageDir || !existsSync(join(packageDir, 'tvl.mjs')) || !program || !existsSync(program)) {
  console.log('skipped: no WebAssembly build (TVL_WEB_PACKAGE) or no native tvl (TVL_PROGRAM)');
  process.exit(77);
}
const { default: tvl } = await import(pathToFileURL(join(packageDir, 'tvl.mjs')).href);
await tvl.ready;

// ---- The native side ----

const layoutFlags = { full: '-W', kern: '-k', overlap: '-o', font: '-s' };
const justifyFlags = { left: '-l', center: '-c', right: '-r', font: '-x' };
const directionFlags = { ltr: '-L', rtl: '-R', font: '-X' };

// tvl's command line and environment for the module's options.
function command(options) {
  const args = [];
  const env = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  delete env.COLORTERM;
  delete env.NO_COLOR;
  for (const [key, value] of Object.entries(options)) {
    switch (key) {
      case 'font': args.push('-f', value); break;
      case 'width': args.push('-w', String(value)); break;
      case 'justify': args.push(justifyFlags[value]); break;
      case 'direction': args.push(directionFlags[value]); break;
      case 'layout':
        args.push(...(typeof value === 'number' ? ['-m', String(value)] : [layoutFlags[value]]));
        break;
      case 'paragraph': if (value) args.push('-p'); break;
      case 'deutsch': if (value) args.push('-D'); break;
      case 'controlFiles': for (const c of value) args.push('-C', c); break;
      case 'utf8': if (!value) { env.LANG = 'C'; env.LC_ALL = 'C'; } break;
      case 'format': case 'colors': case 'gradient': case 'background':
        args.push(`--${key}=${value}`);
        break;
      case 'truecolor': if (value) env.COLORTERM = 'truecolor'; break;
      case 'charset': args.push(`--charset=${value}`); break;
      case 'trim': if (value) args.push('--trim'); break;
      case 'color': break;  // below
      default: throw new Error(`the test has no tvl option for ${key}`);
    }
  }
  // The module writes escape codes for colours unless told not to, as
  // --color=always; tvl decides by its output, a pipe here.
  args.push(options.color === false ? '--color=never' : '--color=always');
  return { args, env };
}

function native(text, options) {
  const { args, env } = command(options);
  const run = spawnSync(program, args, { input: text, env, maxBuffer: 1 << 28 });
  // tvl refuses a bad option before it reads its input, so the text may
  // meet a closed pipe; its status and messages are there all the same.
  if (run.error?.code !== 'EPIPE') assert.equal(run.error, undefined);
  return run;
}

// ---- The cases ----

const greek = 'Ελληνικά';
const cases = [
  // fonts and widths
  { text: 'Hello, World!', options: {} },
  { text: 'Hi yo there, how wide is this line?', options: { font: 'small', width: 20 } },
  { text: 'wrap me at forty columns please', options: { font: 'pixel-round', width: 40 } },
  { text: 'One\nTwo\n\nFour', options: { font: 'tiny' } },
  { text: 'a paragraph\nof two lines\n\nand one', options: { font: 'small', paragraph: true, width: 60 } },
  { text: 'tab\there\r\nCR LF\rand CR', options: { font: 'small', width: 200 } },
  { text: '', options: {} },
  // justification, direction, layouts
  { text: 'Mid', options: { font: 'small', justify: 'center', width: 60 } },
  { text: 'Right', options: { justify: 'right', width: 70 } },
  { text: 'Back', options: { font: 'small', direction: 'rtl' } },
  { text: 'Back', options: { font: 'small', direction: 'rtl', justify: 'left' } },
  { text: 'Layout', options: { layout: 'full' } },
  { text: 'Layout', options: { layout: 'kern' } },
  { text: 'Layout', options: { layout: 'overlap' } },
  { text: 'Layout', options: { layout: 0 } },
  { text: 'Layout', options: { layout: 64 } },
  { text: 'Layout', options: { layout: 128 + 63 } },
  { text: 'Layout', options: { layout: -1, font: 'pixel-italic' } },
  // UTF-8 in several scripts
  { text: greek, options: {} },
  { text: 'Привет, мир', options: { font: 'small' } },
  { text: 'Ça déjà — Ärger über Öl', options: { font: 'standard', width: 120 } },
  { text: 'Łódź Čeština', options: { font: 'small', width: 120 } },
  { text: 'שלום', options: { font: 'terminal-fixed' } },
  { text: 'Բարեւ ქართული', options: { font: 'terminal-fixed', width: 200 } },
  { text: '┌─┐ ← →', options: { font: 'terminal-fixed' } },
  { text: greek, options: { font: 'terminal-smooth', width: 200 } },
  { text: 'no glyph: ☃ 🎉', options: { font: 'small', width: 120 } },
  // input handling and control files
  { text: 'upper case', options: { font: 'small', controlFiles: ['upper'], width: 120 } },
  { text: '[\\]{|}~', options: { deutsch: true, width: 120 } },
  { text: Buffer.from([0x48, 0xE9, 0x20, 0xC4, 0xD6]), options: { utf8: false, font: 'small' } },
  // long enough that the module's memory grows under it
  { text: 'many words '.repeat(8000), options: { font: 'small', width: 100 } },
  // colours
  { text: 'Rainbow', options: { colors: 'rainbow' } },
  { text: 'Fire', options: { colors: 'fire', truecolor: true } },
  { text: 'Vert', options: { colors: 'red,#00ff00,blue', gradient: 'vertical', font: 'small' } },
  { text: 'Plain', options: { colors: 'ocean', color: false } },
  // HTML and SVG
  { text: 'Page <&>', options: { format: 'html' } },
  { text: 'Frag', options: { format: 'html-fragment', colors: 'sunset', font: 'small' } },
  { text: 'Light', options: { format: 'html', colors: 'neon', background: 'light' } },
  { text: 'Image', options: { format: 'svg', colors: 'ice' } },
  { text: 'Blocks', options: { format: 'svg', font: 'pixel-half', colors: 'forest' } },
  { text: 'Quad', options: { format: 'svg', font: 'terminal-smooth', width: 200 } },
  // the font's palette, and trimmed banners
  { text: 'Ink', options: { font: 'pixel-solid', charset: 'unicode' } },
  { text: 'Ink', options: { font: 'pixel-solid', charset: 'ascii' } },
  { text: 'Ink', options: { font: 'pixel-3d', charset: 'ascii', colors: 'fire' } },
  { text: 'Hi\nyo', options: { font: 'pixel', trim: true } },
  { text: 'Hi\nyo', options: { font: 'small', trim: true, format: 'html-fragment', colors: 'fire' } },
  { text: 'Hi', options: { font: 'pixel-half', trim: true, format: 'svg' } },
];

// Every font, once.
for (const f of tvl.fonts()) cases.push({ text: `${f.name} 2.2`, options: { font: f.name, width: 200 } });

function label(c) {
  const text = typeof c.text === 'string' ? JSON.stringify(c.text) : `bytes ${c.text.toString('hex')}`;
  return `${text.slice(0, 40)} ${JSON.stringify(c.options)}`;
}

test('banners are byte for byte those of tvl', async (t) => {
  for (const c of cases) {
    await t.test(label(c), () => {
      const expected = native(c.text, c.options);
      assert.equal(expected.status, 0, expected.stderr.toString());
      const bytes = tvl.renderBytes(c.text, c.options);
      assert.deepEqual(Buffer.from(bytes), expected.stdout);
      // The string form is the same bytes read as UTF-8.
      assert.equal(tvl.render(c.text, c.options), expected.stdout.toString('utf8'));
    });
  }
});

// ---- Errors ----

const failures = [
  { options: { font: 'nosuch' }, code: 'font-not-found' },
  { options: { font: '' }, code: 'bad-option' },
  { options: { controlFiles: ['nosuch'] }, code: 'control-file-not-found' },
  { options: { colors: 'plaid' }, code: 'bad-option' },
  { options: { colors: '#12345' }, code: 'bad-option' },
  { options: { format: 'pdf' }, code: 'bad-option' },
  { options: { gradient: 'diagonal' }, code: 'bad-option' },
  { options: { background: 'grey' }, code: 'bad-option' },
];

test('failures carry the message tvl prints and a code', async (t) => {
  for (const f of failures) {
    await t.test(JSON.stringify(f.options), () => {
      const expected = native('Hi', f.options);
      assert.equal(expected.status, 1);
      const first = expected.stderr.toString().split('\n')[0];
      assert.throws(() => tvl.render('Hi', f.options), (e) => {
        assert.ok(e instanceof tvl.TvlError);
        assert.equal(e.name, 'TvlError');
        assert.equal(`tvl: ${e.message}`, first);
        assert.equal(e.code, f.code);
        return true;
      });
    });
  }
});

test('a font asked for by its old name is not found, and the message names the new one', () => {
  for (const [before, now] of [['banner', 'pixel'], ['fixed', 'terminal-fixed'], ['mini', 'tiny']]) {
    assert.throws(() => tvl.render('Hi', { font: before }), (e) => {
      assert.equal(e.code, 'font-not-found');
      assert.equal(e.message, `${before}: Unable to open font file (it is called ${now} now)`);
      return true;
    });
    assert.equal(tvl.render('Hi', { font: now }), native('Hi', { font: now }).stdout.toString('utf8'));
  }
});

test('values JavaScript cannot hand to tvl are refused before rendering', () => {
  const refused = [
    { width: 0 }, { width: 2.5 }, { width: '40' }, { justify: 'middle' }, { direction: 'up' },
    { layout: 'smushed' }, { layout: 1.5 }, { paragraph: 'yes' }, { controlFiles: 'upper' },
    { controlFiles: [''] },
    { colour: 'red' }, { font: 3 },
  ];
  for (const options of refused) {
    assert.throws(() => tvl.render('Hi', options), (e) => e instanceof tvl.TvlError && e.code === 'bad-option',
      JSON.stringify(options));
  }
  assert.throws(() => tvl.render('Ω', { utf8: false }), (e) => e.code === 'bad-option');
  assert.throws(() => tvl.render(42), (e) => e.code === 'bad-option');
});

test('a module not yet loaded says so, and init is ready', async () => {
  const fresh = (await import(pathToFileURL(join(packageDir, 'tvl.mjs')).href + '?fresh')).default;
  assert.notEqual(fresh, tvl);
  assert.throws(() => fresh.render('Hi'), (e) => e instanceof fresh.TvlError && e.code === 'not-ready');
  assert.equal(fresh.init(), fresh.ready);
  assert.equal(await fresh.init(), fresh);
  assert.equal(fresh.render('Hi'), tvl.render('Hi'));
  assert.equal(fresh.version(), native('', {}).status === 0 ? tvl.version() : '');
});

test('a bad charset is refused with tvl\'s message', () => {
  assert.throws(() => tvl.render('Hi', { charset: 'utf8' }),
    (e) => e.code === 'bad-option' &&
      e.message === "--charset: unknown value 'utf8'; expected auto, unicode or ascii");
  assert.throws(() => tvl.render('Hi', { charset: 7 }), (e) => e.code === 'bad-option');
});

test('a failure leaves the next rendering as it would be alone', () => {
  const alone = tvl.render('Hi', { font: 'small' });
  assert.throws(() => tvl.render('Hi', { font: 'nosuch' }));
  assert.throws(() => tvl.render('Hi', { colors: 'plaid' }));
  assert.equal(tvl.render('Hi', { font: 'small' }), alone);
});

// ---- Trim ----

test('a bad value with trim is still refused', () => {
  assert.throws(() => tvl.render('Hi', { trim: true, colors: 'plaid' }), (e) => e.code === 'bad-option');
});

// ---- Fonts ----

// tvl --list-fonts: name, height and the words of the scripts in columns
// of two or more spaces, then the description indented on a line of its own.
function listed() {
  const run = spawnSync(program, ['--list-fonts'], { env: { ...process.env, LANG: 'C.UTF-8' } });
  assert.equal(run.status, 0);
  const fonts = [];
  for (const line of run.stdout.toString().trimEnd().split('\n')) {
    if (line.startsWith('    ')) {
      fonts[fonts.length - 1].description = line.slice(4);
      continue;
    }
    const [name, rows, scripts] = line.split(/ {2,}/);
    fonts.push({ name, height: Number(rows.replace(' rows', '')), scripts, description: '' });
  }
  return fonts;
}

// The word tvl --list-fonts shows for each script fonts() names.
const scriptWords = {
  ASCII: 'ASCII', 'Latin-1': 'Lat1', 'Latin Extended-A': 'LatA', Greek: 'Grk', Cyrillic: 'Cyr',
  Armenian: 'Arm', Hebrew: 'Heb', Georgian: 'Geo', arrows: 'arrows', 'box drawing': 'box',
};

test('fonts() lists what tvl --list-fonts lists', () => {
  const expected = listed();
  const fonts = tvl.fonts();
  assert.deepEqual(fonts.map((f) => f.name), expected.map((f) => f.name));
  for (const [i, f] of fonts.entries()) {
    assert.equal(f.height, expected[i].height, f.name);
    assert.equal(f.scripts.length ? f.scripts.map((s) => scriptWords[s]).join(' ') : '-', expected[i].scripts, f.name);
    assert.equal(f.description, expected[i].description, f.name);
    assert.deepEqual(f.lacks, [], f.name);
  }
  assert.ok(fonts.find((f) => f.name === 'terminal-fixed').scripts.includes('Hebrew'));
});

test('a font added as bytes renders as the same font shipped', async () => {
  const { readFile } = await import('node:fs/promises');
  const sourceFonts = join(sourceDir, 'fonts');
  const plain = await readFile(join(sourceFonts, 'small.tvg'));
  const zipped = await readFile(join(sourceFonts, 'terminal-fixed.tvg'));
  const added = tvl.addFont('mine.tvg', plain);
  assert.equal(added.name, 'mine');
  assert.equal(added.height, 5);
  assert.equal(tvl.render('Mine 1', { font: 'mine' }), tvl.render('Mine 1', { font: 'small' }));
  tvl.addFont('zipped', new Uint8Array(zipped).buffer);
  assert.equal(tvl.render('Ωx', { font: 'zipped' }), tvl.render('Ωx', { font: 'terminal-fixed' }));
  assert.ok(tvl.fonts().some((f) => f.name === 'zipped'));
  // Replaced under the same name.
  tvl.addFont('mine', zipped);
  assert.equal(tvl.render('Mine', { font: 'mine' }), tvl.render('Mine', { font: 'terminal-fixed' }));

  // A file the loader refuses is not kept, and the message names the font.
  const cut = plain.subarray(0, 1000);
  assert.throws(() => tvl.addFont('cut', cut), (e) => e.code === 'bad-font' && e.message === 'cut: font file is truncated');
  assert.throws(() => tvl.addFont('junk', Buffer.from('not a font\n')), (e) => e.code === 'bad-font' && /^junk: /.test(e.message));
  // A malformed palette line refuses the font as it refuses it for tvl.
  const pixel = (await readFile(join(sourceFonts, 'pixel.tvg'))).toString('latin1');
  const badPalette = Buffer.from(pixel.replace(/^palette: .*$/m, 'palette: #=U+0041'), 'latin1');
  assert.throws(() => tvl.addFont('bad', badPalette),
    (e) => e.code === 'bad-font' && /^bad: line \d+: palette pair "#=U\+0041"/.test(e.message), 'palette');
  assert.ok(!tvl.fonts().some((f) => f.name === 'cut' || f.name === 'junk' || f.name === 'bad'));
  assert.throws(() => tvl.render('x', { font: 'cut' }), (e) => e.code === 'font-not-found');
  for (const name of ['', '.hidden', 'a/b', 'a\\b', '.tvg']) {
    assert.throws(() => tvl.addFont(name, plain), (e) => e.code === 'bad-font-name', JSON.stringify(name));
  }
});
