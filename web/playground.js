// playground.js: the page of index.html. It keeps one state (the text,
// the chosen font and its settings), writes it into the page's address so
// that a link reproduces the banner, and draws from it: the chosen font
// large in #banner, and every font in the gallery, at each keystroke.
// Every banner is tvl's own (tvl-page.js, the global `tvl`), in its
// html-fragment format, so what the page shows is what the copy and
// download buttons hand out.
(function () {
  'use strict';

  // ---- The state and the address ----

  // Every field with the value that leaves it out of the address; a field
  // left empty is the font's own setting (or, for the background, the
  // page's look).
  const defaults = {
    text: 'Hello', font: 'standard', width: 80, justify: '', direction: '', layout: '',
    colors: '', gradient: '', background: '', trim: false,
  };
  const choices = {
    justify: ['', 'left', 'center', 'right'],
    direction: ['', 'ltr', 'rtl'],
    layout: ['', 'full', 'kern', 'overlap'],
    gradient: ['', 'vertical'],
    background: ['', 'dark', 'light'],
  };
  const widthLimit = 1000;
  const galleryWidth = 100;

  // The state an address's query asks for; what it does not say, or says
  // wrongly, is the default.
  function stateFromQuery(query) {
    const params = new URLSearchParams(query);
    const state = Object.assign({}, defaults);
    if (params.has('text')) state.text = params.get('text');
    if (params.get('font')) state.font = params.get('font');
    const width = Number(params.get('width'));
    if (Number.isInteger(width) && width >= 1 && width <= widthLimit) state.width = width;
    for (const key of Object.keys(choices)) {
      if (choices[key].includes(params.get(key))) state[key] = params.get(key);
    }
    if (params.has('colors')) state.colors = params.get('colors');
    state.trim = ['1', 'true', 'yes'].includes(params.get('trim'));
    return state;
  }

  // The query of a state: the text and the font, and the rest where it
  // differs from the defaults, in a fixed order, so that one banner has one
  // address.
  const always = ['text', 'font'];
  function queryFromState(state) {
    const params = new URLSearchParams();
    for (const key of Object.keys(defaults)) {
      const value = state[key];
      if (value === defaults[key] && !always.includes(key)) continue;
      params.set(key, key === 'trim' ? '1' : String(value));
    }
    return '?' + params.toString();
  }

  let state = stateFromQuery(location.search);

  function writeAddress() {
    const address = location.pathname + queryFromState(state) + location.hash;
    try {
      history.replaceState(null, '', address);
    } catch (e) {
      // Some browsers keep a page opened from a file at its first address.
    }
  }

  // ---- The look ----

  const root = document.documentElement;

  function savedTheme() {
    try {
      return localStorage.getItem('tvl-theme');
    } catch (e) {
      return null;
    }
  }

  function setTheme(theme, save) {
    root.dataset.theme = theme;
    const button = document.getElementById('theme');
    button.textContent = theme === 'dark' ? 'Light look' : 'Dark look';
    button.title = theme === 'dark' ? 'Switch to the light look' : 'Switch to the dark look';
    if (save) {
      try {
        localStorage.setItem('tvl-theme', theme);
      } catch (e) {
        // Without storage the look lasts as long as the page.
      }
    }
  }

  function background() {
    return state.background || root.dataset.theme;
  }

  // ---- Rendering ----

  function options(s, extra) {
    const o = { font: s.font, width: s.width, trim: s.trim };
    if (s.justify) o.justify = s.justify;
    if (s.direction) o.direction = s.direction;
    if (s.layout) o.layout = s.layout;
    if (s.colors) o.colors = s.colors;
    if (s.gradient) o.gradient = s.gradient;
    return Object.assign(o, extra);
  }

  // The element an html-fragment <pre> describes, put into target: its
  // style and its text, with the colours' spans.
  const parser = document.createElement('template');
  function showFragment(target, fragment) {
    parser.innerHTML = fragment;
    const pre = parser.content.querySelector('pre');
    target.setAttribute('style', pre.getAttribute('style') || '');
    target.replaceChildren(...pre.childNodes);
  }

  const el = (id) => document.getElementById(id);
  // How long drawing took, for the page's tests: the first banner after
  // the page began loading, and each update (at most the last 200).
  const timings = { firstBanner: null, updates: [] };

  function showError(message) {
    const error = el('error');
    error.textContent = message;
    error.hidden = message === '';
  }

  function drawBanner() {
    const banner = el('banner');
    try {
      showFragment(banner, tvl.render(state.text, options(state, {
        format: 'html-fragment', background: background(),
      })));
      showError('');
    } catch (e) {
      banner.replaceChildren();
      showError(e.message);
    }
    el('font-name').textContent = state.font;
    const info = fontInfo(state.font);
    el('font-about').textContent = info
      ? `${info.height} rows · ${info.scripts.join(', ') || 'no whole script'} · ${info.description}`
      : '';
  }

  // ---- The gallery ----

  let fonts = [];
  const cards = new Map();  // font name -> its <pre>

  function fontInfo(name) {
    return fonts.find((f) => f.name === name);
  }

  function buildGallery() {
    fonts = tvl.fonts();
    const list = el('gallery');
    list.replaceChildren();
    cards.clear();
    for (const f of fonts) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'card';
      button.dataset.font = f.name;
      const head = document.createElement('span');
      head.className = 'card-head';
      const name = document.createElement('strong');
      name.textContent = f.name;
      const about = document.createElement('span');
      about.textContent = `${f.height} rows · ${f.scripts.join(', ') || '-'}`;
      head.append(name, about);
      const sample = document.createElement('pre');
      sample.className = 'sample';
      sample.setAttribute('aria-hidden', 'true');
      button.setAttribute('aria-label', `${f.name}: ${f.description}`);
      button.append(head, sample);
      button.addEventListener('click', () => choose(f.name));
      item.append(button);
      list.append(item);
      cards.set(f.name, sample);
    }
  }

  function drawGallery() {
    for (const [name, sample] of cards) {
      try {
        // Each sample starts at its left edge, so a narrow card shows its
        // beginning whatever justification the chosen font has.
        showFragment(sample, tvl.render(state.text, options(state, {
          font: name, width: galleryWidth, justify: 'left', format: 'html-fragment',
          background: background(),
        })));
      } catch (e) {
        sample.removeAttribute('style');
        sample.textContent = e.message;
      }
      sample.parentElement.setAttribute('aria-current', String(name === state.font));
    }
  }

  function choose(name) {
    state.font = name;
    update({ gallery: false });
    drawGallery();
    el('detail').scrollIntoView({ block: 'start' });
    el('detail-title').focus({ preventScroll: true });
  }

  // ---- Controls ----

  function readControls() {
    state.text = el('text').value;
    const width = Number(el('width').value);
    if (Number.isInteger(width) && width >= 1 && width <= widthLimit) state.width = width;
    for (const key of Object.keys(choices)) state[key] = el(key).value;
    state.colors = el('colors').value.trim();
    state.trim = el('trim').checked;
  }

  function writeControls() {
    el('text').value = state.text;
    el('width').value = String(state.width);
    for (const key of Object.keys(choices)) el(key).value = state[key];
    el('colors').value = state.colors;
    el('trim').checked = state.trim;
  }

  function update(what) {
    const start = performance.now();
    drawBanner();
    if (!what || what.gallery !== false) drawGallery();
    writeAddress();
    timings.updates.push(performance.now() - start);
    if (timings.updates.length > 200) timings.updates.shift();
  }

  // ---- Copy and download ----

  function say(message) {
    el('status').textContent = message;
  }

  function plainText() {
    return tvl.render(state.text, options(state, { color: false }));
  }

  function htmlFragment() {
    return tvl.render(state.text, options(state, { format: 'html-fragment', background: background() }));
  }

  function svgImage() {
    return tvl.render(state.text, options(state, { format: 'svg', background: background() }));
  }

  // A copy through a selected text area, for browsers that refuse the
  // clipboard's API to this page.
  function copyBySelection(text) {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'offscreen';
    document.body.append(area);
    area.select();
    const copied = document.execCommand('copy');
    area.remove();
    return copied;
  }

  async function copy(kind) {
    try {
      const text = plainText();
      if (kind === 'html') {
        const html = htmlFragment();
        if (navigator.clipboard && window.ClipboardItem) {
          await navigator.clipboard.write([new ClipboardItem({
            'text/html': new Blob([html], { type: 'text/html' }),
            'text/plain': new Blob([text], { type: 'text/plain' }),
          })]);
        } else if (!copyBySelection(html)) {
          throw new Error('the browser refused');
        }
      } else if (navigator.clipboard) {
        await navigator.clipboard.writeText(kind === 'link' ? location.href : text);
      } else if (!copyBySelection(kind === 'link' ? location.href : text)) {
        throw new Error('the browser refused');
      }
      say(kind === 'html' ? 'Copied as HTML.' : kind === 'link' ? 'Link copied.' : 'Copied as text.');
    } catch (e) {
      say(`Not copied: ${e.message}`);
    }
  }

  function fileName(extension) {
    const stem = state.text.trim().replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 40);
    return `${stem || 'banner'}.${extension}`;
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // The SVG drawn on a canvas at twice its size, so the PNG stays sharp on
  // a dense screen.
  async function pngOf(svg) {
    const image = new Image();
    image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
    await image.decode();
    const scale = 2;
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
    canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
    return new Promise((resolve, reject) =>
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no image'))), 'image/png'));
  }

  async function save(kind) {
    try {
      const svg = svgImage();
      if (kind === 'svg') download(new Blob([svg], { type: 'image/svg+xml' }), fileName('svg'));
      else download(await pngOf(svg), fileName('png'));
      say(`Saved ${fileName(kind)}.`);
    } catch (e) {
      say(`Not saved: ${e.message}`);
    }
  }

  async function addFont(file) {
    try {
      const added = tvl.addFont(file.name, new Uint8Array(await file.arrayBuffer()));
      buildGallery();
      choose(added.name);
      say(`Added the font ${added.name}.`);
    } catch (e) {
      say(`Not added: ${e.message}`);
    }
  }

  // ---- Start ----

  function wire() {
    el('text').addEventListener('input', () => {
      readControls();
      update();
    });
    el('controls').addEventListener('input', () => {
      readControls();
      update();
    });
    el('controls').addEventListener('change', () => {
      readControls();
      update();
    });
    el('theme').addEventListener('click', () => {
      setTheme(root.dataset.theme === 'dark' ? 'light' : 'dark', true);
      update();
    });
    el('copy-text').addEventListener('click', () => copy('text'));
    el('copy-html').addEventListener('click', () => copy('html'));
    el('copy-link').addEventListener('click', () => copy('link'));
    el('download-svg').addEventListener('click', () => save('svg'));
    el('download-png').addEventListener('click', () => save('png'));
    el('upload').addEventListener('change', (event) => {
      const file = event.target.files[0];
      if (file) addFont(file);
      event.target.value = '';
    });
    window.addEventListener('popstate', () => {
      state = stateFromQuery(location.search);
      writeControls();
      update();
    });
  }

  const dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
  setTheme(savedTheme() || (dark ? 'dark' : 'light'), false);
  el('detail-title').tabIndex = -1;
  writeControls();

  window.tvlPlayground = {
    stateFromQuery,
    queryFromState,
    state: () => Object.assign({}, state),
    timings,
  };

  tvl.ready.then(() => {
    el('version').textContent = tvl.version();
    fonts = tvl.fonts();
    drawBanner();
    timings.firstBanner = performance.now();
    document.body.dataset.ready = 'true';
    buildGallery();
    drawGallery();
    writeAddress();
    wire();
  }, (e) => showError(`tvl could not be loaded: ${e.message}`));
})();
