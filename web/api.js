// api.js: the JavaScript face of tvl.wasm. It follows Emscripten's loader
// (tvlCreateCore) in tvl.mjs and in tvl-page.js, and each of those ends
// with a few lines that make the API and hand it out (api_esm.js,
// api_page.js). tvl.d.ts documents every function, option and error code.
//
// A banner is libtvl's tvl_render inside the wasm (web/tvl_web.cpp), so
// it is byte for byte what the tvl program prints for the same options.
// Options are checked here only as far as JavaScript values need it (a
// number where a number goes, a name from a short list); every value that
// tvl itself reads (the font, the format, the colours) goes to the library
// as given and is refused there, with tvl's message.

// Makes the API over the loader createCore, whose module arguments come
// from coreArguments() (an object, or a promise of one): the wasm's bytes,
// or where to find it.
function tvlMakeApi(createCore, coreArguments) {
  class TvlError extends Error {
    constructor(message, code) {
      super(message);
      this.name = 'TvlError';
      this.code = code;
    }
  }

  // The codes of libtvl's tvl_code (tvl.h), by number, as this module
  // names them; a code it does not know is 'render-failed'.
  const errorCodes = [
    'render-failed',           // TVL_OK: a failure of the module's own
    'font-not-found',          // TVL_FONT_NOT_FOUND
    'control-file-not-found',  // TVL_CONTROLFILE_NOT_FOUND
    'bad-font',                // TVL_NOT_A_FONT
    'bad-font',                // TVL_DAMAGED_FILE
    'bad-option',              // TVL_BAD_VALUE
    'out-of-memory',           // TVL_OUT_OF_MEMORY
    'bad-font',                // TVL_IO_ERROR: a zipped font's temporary file
  ];

  function libraryError(message, code) {
    return new TvlError(message, errorCodes[code] || 'render-failed');
  }

  function badOption(message) {
    return new TvlError(message, 'bad-option');
  }

  // ---- Loading ----

  let core = null;
  let fontList = null;  // the listing, kept until a font is added
  const ready = Promise.resolve()
    .then(coreArguments)
    .then((args) => createCore(Object.assign({ print() {}, printErr() {} }, args)))
    .then((m) => {
      core = m;
      return api;
    });
  // An unawaited failure is reported through ready, not as a stray rejection.
  ready.catch(() => {});

  function loaded() {
    if (core === null) {
      throw new TvlError('tvl is not loaded yet: await tvl.ready first', 'not-ready');
    }
    return core;
  }

  // ---- Memory ----
  // The arguments of a call are written into one scratch area of the
  // wasm's heap, kept from call to call and grown when a call needs more
  // (calls never overlap); results are copied out before the next call
  // replaces them.

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let scratch = 0;
  let scratchSize = 0;
  const keptScratch = 1 << 20;

  function reserve(m, size) {
    if (size > scratchSize) {
      if (scratch !== 0) m._free(scratch);
      scratchSize = 0;
      scratch = m._malloc(size);
      if (scratch === 0) throw new TvlError('Out of memory', 'out-of-memory');
      scratchSize = size;
    }
    return scratch;
  }

  // The most bytes a string of n UTF-16 units takes as UTF-8, with its NUL.
  const utf8Room = (s) => s.length * 3 + 1;

  // Writes s as UTF-8 and a NUL at heap[at]; returns its length. Short
  // ASCII strings, the options, are copied by hand, which is faster than
  // the encoder's call.
  function putString(heap, at, s) {
    let i = 0;
    for (; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c >= 0x80) break;
      heap[at + i] = c;
    }
    let length = i;
    if (i < s.length) {
      length += encoder.encodeInto(s.slice(i), heap.subarray(at + i, at + utf8Room(s))).written;
    }
    heap[at + length] = 0;
    return length;
  }

  // Runs body(pointers, length) with each of strings (null or undefined: a
  // null pointer) and then the message in the scratch area; the last
  // pointer is the message's, of length bytes. The message is a string,
  // written as UTF-8, or bytes.
  function withArguments(m, strings, message, body) {
    let size = typeof message === 'string' ? utf8Room(message) : message.length + 1;
    for (const s of strings) if (s !== null && s !== undefined) size += utf8Room(s);
    let at = reserve(m, size);
    const heap = m.HEAPU8;
    const pointers = [];
    for (const s of strings) {
      if (s === null || s === undefined) {
        pointers.push(0);
      } else {
        pointers.push(at);
        at += putString(heap, at, s) + 1;
      }
    }
    pointers.push(at);
    let length = message.length;
    if (typeof message === 'string') length = putString(heap, at, message);
    else heap.set(message, at);
    try {
      return body(pointers, length);
    } finally {
      // A long text's room is not kept after its call.
      if (scratchSize > keptScratch) {
        m._free(scratch);
        scratch = 0;
        scratchSize = 0;
      }
    }
  }

  function cString(m, p) {
    const heap = m.HEAPU8;
    let end = p;
    while (heap[end] !== 0) end++;
    return decoder.decode(heap.subarray(p, end));
  }

  // ---- Options ----

  const flags = { utf8: 1, paragraph: 2, deutsch: 4, color: 8, truecolor: 16, trim: 32 };
  const justifications = { font: -1, left: 0, center: 1, right: 2 };
  const directions = { font: -1, ltr: 0, rtl: 1 };
  const layouts = { font: -1, full: 0, kern: 64, overlap: 128 };
  const known = new Set(['font', 'width', 'justify', 'direction', 'layout', 'utf8', 'paragraph',
    'deutsch', 'controlFiles', 'format', 'colors', 'gradient', 'background', 'color',
    'truecolor', 'charset', 'trim']);

  function choice(name, table, value) {
    if (value === undefined || value === null) return -1;
    if (Object.prototype.hasOwnProperty.call(table, value)) return table[value];
    throw badOption(`${name}: unknown value '${value}'; expected ${Object.keys(table).join(', ')}`);
  }

  function optionalString(name, value) {
    if (value === undefined || value === null) return null;
    if (typeof value !== 'string') throw badOption(`${name}: expected a string, not ${typeof value}`);
    return value;
  }

  function flag(o, name, byDefault) {
    const value = o[name] === undefined ? byDefault : o[name];
    if (typeof value !== 'boolean') throw badOption(`${name}: expected true or false, not ${value}`);
    return value ? flags[name] : 0;
  }

  // The options of render as web_render's arguments.
  function readOptions(o) {
    if (o === undefined || o === null) o = {};
    if (typeof o !== 'object') throw badOption('options: expected an object');
    for (const key of Object.keys(o)) {
      if (!known.has(key)) throw badOption(`unknown option '${key}'`);
    }
    let width = 0;
    if (o.width !== undefined && o.width !== null) {
      if (!Number.isInteger(o.width) || o.width < 1 || o.width > 0x7fffffff) {
        throw badOption(`width: not a valid number: ${o.width}`);
      }
      width = o.width;
    }
    let layout = -1;
    if (typeof o.layout === 'number') {
      if (!Number.isInteger(o.layout) || o.layout > 0x7fffffff) {
        throw badOption(`layout: not a valid number: ${o.layout}`);
      }
      layout = Math.max(o.layout, -1);
    } else {
      layout = choice('layout', layouts, o.layout);
    }
    let controls = null;
    if (o.controlFiles !== undefined && o.controlFiles !== null) {
      if (!Array.isArray(o.controlFiles) ||
          o.controlFiles.some((c) => typeof c !== 'string' || c === '' || c.includes('\n'))) {
        throw badOption('controlFiles: expected an array of names');
      }
      controls = o.controlFiles.join('\n');
    }
    const colors = optionalString('colors', o.colors);
    return {
      font: optionalString('font', o.font),
      controls,
      width,
      justification: choice('justify', justifications, o.justify),
      direction: choice('direction', directions, o.direction),
      layout,
      flags: flag(o, 'utf8', true) | flag(o, 'paragraph', false) | flag(o, 'deutsch', false) |
        flag(o, 'color', true) | flag(o, 'truecolor', false) | flag(o, 'trim', false),
      format: optionalString('format', o.format),
      colors,
      gradient: optionalString('gradient', o.gradient),
      background: optionalString('background', o.background),
      charset: optionalString('charset', o.charset),
    };
  }

  // The message as the engine reads it: a string is written as UTF-8, or
  // with utf8 false as one byte per character (which must then be below
  // 256); bytes are taken as they are.
  function textArgument(text, utf8) {
    if (text instanceof Uint8Array) return text;
    if (text instanceof ArrayBuffer) return new Uint8Array(text);
    if (typeof text !== 'string') throw badOption('text: expected a string or bytes');
    if (utf8) return text;
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c > 255) throw badOption('text: with utf8 false, every character is one byte (below 256)');
      bytes[i] = c;
    }
    return bytes;
  }

  // ---- The API ----

  // Runs the rendering and hands the banner, where it lies in the heap, to
  // take(heap, start, end).
  function rendered(text, options, take) {
    const m = loaded();
    const o = readOptions(options);
    const message = textArgument(text, (o.flags & flags.utf8) !== 0);
    const strings = [o.font, o.controls, o.format, o.colors, o.gradient, o.background, o.charset];
    return withArguments(m, strings, message, (p, length) => {
        const banner = m._web_render(p[7], length, p[0], p[1], o.width, o.justification,
          o.direction, o.layout, o.flags, p[2], p[3], p[4], p[5], p[6]);
      if (banner === 0) throw libraryError(cString(m, m._web_error()), m._web_error_code());
      return take(m.HEAPU8, banner, banner + m._web_result_length());
    });
  }

  function renderBytes(text, options) {
    return rendered(text, options, (heap, start, end) => heap.slice(start, end));
  }

  function render(text, options) {
    return rendered(text, options, (heap, start, end) => decoder.decode(heap.subarray(start, end)));
  }

  function fonts() {
    const m = loaded();
    if (fontList === null) fontList = JSON.parse(cString(m, m._web_fonts()));
    return fontList.map((f) => Object.assign({}, f, { scripts: f.scripts.slice(), lacks: f.lacks.slice() }));
  }

  function addFont(name, bytes) {
    const m = loaded();
    if (typeof name !== 'string') throw new TvlError('addFont: the name is a string', 'bad-font-name');
    if (bytes instanceof ArrayBuffer) bytes = new Uint8Array(bytes);
    if (!(bytes instanceof Uint8Array)) throw badOption('addFont: the font is a Uint8Array or an ArrayBuffer');
    const failed = withArguments(m, [name], bytes, (p, length) => m._web_addfont(p[0], p[1], length));
    if (failed) {
      const message = cString(m, m._web_error());
      throw new TvlError(message, message.startsWith('font name is not usable') ? 'bad-font-name' : 'bad-font');
    }
    fontList = null;
    const added = name.replace(/\.tvg$/i, '');
    return fonts().find((f) => f.name === added);
  }

  function version() {
    return cString(loaded(), loaded()._web_version());
  }

  const api = {
    ready,
    init() { return ready; },
    render,
    renderBytes,
    fonts,
    addFont,
    version,
    TvlError,
  };
  return api;
}
