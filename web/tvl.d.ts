// tvl.d.ts: banners in JavaScript, byte for byte what the tvl program
// prints. The same API is the ES module tvl.mjs (Node.js, bundlers, pages
// served over HTTP) and the global `tvl` of tvl-page.js (a classic script,
// for a page opened from a file).
//
//     import tvl from 'tvl';
//     await tvl.ready;
//     console.log(tvl.render('Hello', { font: 'small', width: 60 }));

/** How the banner is laid out and dressed; each option is tvl's option of
 * the same meaning. Everything left out is tvl's default. */
export interface RenderOptions {
  /** The font (-f): a name of tvl.fonts(), ".tvg" optional. Default "standard". */
  font?: string;
  /** Output width in columns (-w), 1 or more. Default 80. */
  width?: number;
  /** Where each row stands (-l, -c, -r); "font" (the default) as the font says. */
  justify?: 'left' | 'center' | 'right' | 'font';
  /** Print direction (-L, -R); "font" (the default) as the font says. */
  direction?: 'ltr' | 'rtl' | 'font';
  /** The layout: "full" (-W), "kern" (-k), "overlap" (-o, universal
   * smushing), "font" (-s, the default), or a layout number as -m (0 full
   * width, 64 kerning, 128 smushing plus the rule bits 1 to 32; a negative
   * number is "font"). */
  layout?: 'font' | 'full' | 'kern' | 'overlap' | number;
  /** The text is UTF-8 (default true). False: each character is one byte,
   * as tvl in the C locale; characters must then be below 256. */
  utf8?: boolean;
  /** Paragraph mode (-p): a line break inside a paragraph is a space. */
  paragraph?: boolean;
  /** -D: the codes of "[\]{|}~" draw Ä Ö Ü ä ö ü ß. */
  deutsch?: boolean;
  /** Control files (-C), applied in order: "upper", "utf8". */
  controlFiles?: string[];
  /** The output (--format): "text" (default), "html" (a standalone HTML5
   * document), "html-fragment" (its <pre> element alone) or "svg". */
  format?: 'text' | 'html' | 'html-fragment' | 'svg';
  /** Colours (--colors): an effect (rainbow, fire, ice, mono, sunset,
   * ocean, forest, neon) or a comma-separated list of #rrggbb and colour
   * names, spread as a gradient. */
  colors?: string;
  /** --gradient: across the columns (default) or down the rows. */
  gradient?: 'horizontal' | 'vertical';
  /** --background of HTML and SVG: "dark" (default) or "light". */
  background?: 'dark' | 'light';
  /** Text with colours: true (the default) writes them as terminal escape
   * codes, as --color=always; false leaves the text plain, as
   * --color=never. HTML and SVG always carry the colours. */
  color?: boolean;
  /** Escape codes in 24-bit colour (true) or the nearest of the 256
   * colours (false, the default: tvl without COLORTERM). */
  truecolor?: boolean;
  /** Each banner line loses the rows above and below it that are blank
   * in every column, and every row its trailing blanks. */
  trim?: boolean;
  /** The character set the banner is written in, as tvl's --charset:
   * "unicode" (the default: the font's palette draws its ink, as HTML and
   * SVG always are), "ascii" (the font's own characters) or "auto" (as
   * "unicode", since the module has no locale to ask). */
  charset?: string;
}

/** A font as tvl --list-fonts shows it. */
export interface FontInfo {
  /** The name to give as `font`. */
  name: string;
  /** Rows per banner line. */
  height: number;
  /** The scripts of which the font draws every letter, from "ASCII",
   * "Latin-1", "Latin Extended-A", "Greek", "Cyrillic", "Armenian",
   * "Hebrew", "Georgian", "arrows", "box drawing". */
  scripts: string[];
  /** The first line of the font's comment; control and bidirectional
   * formatting characters are shown as "?". */
  description: string;
  /** The required characters a font file that ends before them lacks
   * (they are drawn as the font's mark for a missing character). */
  lacks: string[];
}

/** Why a call failed:
 *  - "not-ready": called before `ready` resolved;
 *  - "font-not-found": "NAME: Unable to open font file";
 *  - "control-file-not-found": "NAME: Unable to open control file";
 *  - "bad-font": a font or control file that is there but cannot be read
 *    ("NAME: font file is truncated", "NAME: Not a Tarvel 2 font file",
 *    a malformed palette line "NAME: line N: ...", a damaged zip archive);
 *    also a font refused by addFont;
 *  - "bad-font-name": a name addFont cannot store;
 *  - "bad-option": an option value tvl refuses, with tvl's message
 *    ("--colors: unknown effect or colour 'plaid'; ...", "width: not a
 *    valid number: 0"), or an option that does not exist;
 *  - "out-of-memory";
 *  - "render-failed": any other failure of the library, with its message. */
export type TvlErrorCode =
  | 'not-ready'
  | 'font-not-found'
  | 'control-file-not-found'
  | 'bad-font'
  | 'bad-font-name'
  | 'bad-option'
  | 'out-of-memory'
  | 'render-failed';

export class TvlError extends Error {
  readonly name: 'TvlError';
  /** The library's message, as tvl prints it without its "tvl: " prefix. */
  readonly message: string;
  readonly code: TvlErrorCode;
}

export interface Tvl {
  /** Resolves, with the API itself, once the wasm is loaded; every other
   * call but init throws a TvlError "not-ready" before then. */
  readonly ready: Promise<Tvl>;
  /** The same promise as ready. */
  init(): Promise<Tvl>;
  /** The banner of text (a string, or the bytes tvl would read) as tvl
   * prints it, decoded as UTF-8. */
  render(text: string | Uint8Array | ArrayBuffer, options?: RenderOptions): string;
  /** The same banner as its bytes, exactly as tvl writes them. */
  renderBytes(text: string | Uint8Array | ArrayBuffer, options?: RenderOptions): Uint8Array;
  /** Every font there is, shipped and added, in the order of their names. */
  fonts(): FontInfo[];
  /** Adds the font file `bytes` (a .tvg file, plain or zipped) under
   * `name` (".tvg" optional; no "/" or "\", not starting with "."), to
   * be used like a shipped font; a font of that name is replaced. A file
   * the loader refuses is not kept: TvlError "bad-font" with its message.
   * Returns the new font as fonts() lists it. Fonts live in memory and are
   * gone when the page or process ends. */
  addFont(name: string, bytes: Uint8Array | ArrayBuffer): FontInfo;
  /** The version of the renderer, as tvl -v reports it: "2.2.5". */
  version(): string;
  readonly TvlError: typeof TvlError;
}

declare const tvl: Tvl;
export default tvl;
export declare const ready: Tvl['ready'];
export declare const init: Tvl['init'];
export declare const render: Tvl['render'];
export declare const renderBytes: Tvl['renderBytes'];
export declare const fonts: Tvl['fonts'];
export declare const addFont: Tvl['addFont'];
export declare const version: Tvl['version'];
