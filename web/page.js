// The page around the program (fogloom.js): the program's arguments from the address, the
// canvas at the largest whole scale in device pixels that fits the browser window, taps as
// keys, the screen's text for screen readers, each finished picture offered as a PNG file and
// as a link that opens straight into it, the page that says the program has ended, and one
// clear line whenever the program can't start. Installable and, once visited, able to start
// with no network (manifest.webmanifest, sw.js).
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  // The screen's drawing context, made before SDL asks for one (it gets this one): drawn
  // straight to the display rather than through the page's own frames, which halves what a
  // menu's frame, moving fifty times a second, costs the page.
  canvas.getContext('2d', { desynchronized: true });
  const stage = document.getElementById('stage');
  const foot = document.getElementById('foot');
  const hint = document.getElementById('hint');
  const message = document.getElementById('message');
  const save = document.getElementById('save');
  const pictureLink = document.getElementById('link');
  const said = document.getElementById('said');
  // Where the program saves its finished pictures (--save), in its in-memory file system.
  const pictureFolder = '/pictures';
  // What the host must do for the program's threads, said in every line about it.
  const headers =
    'The host must send the two headers Cross-Origin-Opener-Policy: same-origin and ' +
    'Cross-Origin-Embedder-Policy: require-corp with its files (scripts/serve-web.sh does).';

  // --- The page's last line: why the program can't start, or that it has ended ---

  let over = false;
  // Shows `text` as the page's one line, any of `quoted` in it isolated from the text
  // around it (a value's own direction can't turn the line round), then a link.
  function showLine(text, quoted, linkText, href) {
    over = true;
    clearInterval(collecting);
    stage.style.display = 'none';
    canvas.style.display = 'none';
    foot.style.display = 'none';
    const line = document.createElement('p');
    line.id = 'ended';
    line.dir = 'ltr';
    let rest = text;
    for (const value of [...quoted].sort((a, b) => b.length - a.length)) {
      if (value === '' || !rest.includes(`'${value}'`)) continue;
      const at = rest.indexOf(`'${value}'`);
      line.append(rest.slice(0, at + 1));
      const isolated = document.createElement('bdi');
      isolated.textContent = value;
      line.append(isolated);
      rest = rest.slice(at + 1 + value.length);
      break;
    }
    line.append(rest);
    const parts = [line];
    if (linkText) {
      const again = document.createElement('a');
      again.href = href;
      again.textContent = linkText;
      parts.push(again);
    }
    message.replaceChildren(...parts);
    message.style.display = 'flex';
    said.textContent = '';
    document.title = 'Fogloom';
  }
  function cannotStart(line) {
    if (!over) showLine(`Fogloom can't start: ${line}`, [], 'Try again', addressWithoutFragment());
  }
  // This address without its #fragment: following a link to it loads the page again
  // (a link that differs from the page's own address only by a fragment would just scroll).
  function addressWithoutFragment() {
    return location.origin === 'null' ? location.href.split('#')[0] : location.origin + location.pathname + location.search;
  }

  let collecting = 0;
  if (location.protocol === 'file:') {
    cannotStart(`it was opened from a file, and browsers run its threads only for pages served over HTTP. ${headers}`);
    return;
  }
  if (!window.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
    cannotStart(`the server did not send the two headers its threads need. ${headers}`);
    return;
  }

  // --- The address's parameters ---
  // ?seed=7&quiet is --seed=7 --quiet; the program's own option parsing judges the values.
  // Flags take nothing, 1 or true (on) and 0 or false (off). A picture's link is
  // ?kind=K&layers=N&seed=S (or &state=X, the state a saved PNG names): the program starts
  // from that seed and the page answers its two menus at once.
  const kinds = ['circles', 'triangles', 'squares', 'rotated-squares', 'stars', 'hexagons'];
  const layerCounts = ['10', '20', '30', '40', '50'];
  const withValue = ['seed', 'hold', 'scale'];
  const flags = ['demo', 'quiet'];
  const known = [...withValue, ...flags, 'kind', 'layers', 'state'];
  // Characters that would hide or turn round the line that quotes them: controls (NUL and
  // line breaks among them) and the marks that set the direction of text.
  const hiding = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/u;
  const codePoint = (c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;

  // The program's arguments and the keys that answer its menus, or the line that says what
  // is wrong with the address.
  function readAddress(search) {
    const query = search.startsWith('?') ? search.slice(1) : search;
    const given = new Map();
    const values = [];
    for (const part of query.split('&')) {
      if (part === '') continue;
      const equals = part.indexOf('=');
      let name, value;
      try {
        // A '+' stays a '+': numbers have none, and a space is written %20.
        name = decodeURIComponent(equals < 0 ? part : part.slice(0, equals));
        value = equals < 0 ? null : decodeURIComponent(part.slice(equals + 1));
      } catch {
        return { problem: 'the address holds a % that starts no character (write a % itself as %25)' };
      }
      for (const text of [name, value ?? '']) {
        const control = text.match(hiding);
        if (control) {
          return {
            problem: `URL parameters may hold no control or direction character, and ${
              text === name ? 'a parameter name' : `the value of ${known.includes(name) ? name : 'a parameter'}`
            } holds ${codePoint(control[0])}`,
          };
        }
      }
      if (!known.includes(name)) {
        const near = known.find((k) => k === name.toLowerCase().trim());
        return {
          problem: `'${name}' is no URL parameter of Fogloom's (${near ? `did you mean ${near}?` : `it takes ${known.join(', ')}`})`,
          values: [name],
        };
      }
      if (given.has(name)) return { problem: `${name} is given twice` };
      given.set(name, value);
      if (value !== null) values.push(value);
    }

    const args = [];
    for (const name of flags) {
      if (!given.has(name)) continue;
      const value = given.get(name);
      if (value === null || value === '' || value === '1' || value === 'true') args.push(`--${name}`);
      else if (value !== '0' && value !== 'false')
        return { problem: `${name} takes nothing, 1 or true (on), or 0 or false (off), not '${value}'`, values };
    }
    for (const name of withValue) if (given.has(name)) args.push(`--${name}=${given.get(name) ?? ''}`);

    const keys = [];
    if (given.has('kind') || given.has('layers') || given.has('state')) {
      const kind = given.get('kind') ?? null;
      const layers = given.get('layers') ?? null;
      if (args.includes('--demo')) return { problem: 'a picture (kind, layers) is not for demo' };
      if (kind === null) return { problem: 'a picture needs its kind: kind, layers and seed (or state) together' };
      if (layers === null) return { problem: 'a picture needs its layers: kind, layers and seed (or state) together' };
      if (!kinds.includes(kind)) return { problem: `kind takes ${kinds.join(', ')}, not '${kind}'`, values };
      if (!layerCounts.includes(layers)) return { problem: `layers takes ${layerCounts.join(', ')}, not '${layers}'`, values };
      if (given.has('state')) {
        if (given.has('seed')) return { problem: 'seed and state exclude each other' };
        const seed = seedOfState(given.get('state') ?? '');
        if (seed === null)
          return { problem: `state takes a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF), not '${given.get('state') ?? ''}'`, values };
        args.push(`--seed=${seed}`);
      }
      keys.push(String(kinds.indexOf(kind) + 1), String(layerCounts.indexOf(layers) + 1));
    }
    return { args, keys, demo: args.includes('--demo') };
  }

  // The generator's state at a picture's start is seed * 214013 + 2531011 (mod 2^32) for the
  // seed it starts from: the seed of a state, or null when `text` is no state.
  function seedOfState(text) {
    if (!/^(0|[1-9][0-9]{0,9}|0x[0-9a-fA-F]{1,8})$/.test(text)) return null;
    const state = BigInt(text);
    const bits = 1n << 32n;
    if (state >= bits) return null;
    let inverse = 214013n;  // 214013's inverse modulo 2^32, by Newton's steps
    for (let i = 0; i < 5; ++i) inverse = (inverse * (2n - 214013n * inverse)) % bits;
    inverse = ((inverse % bits) + bits) % bits;
    return String(((((state - 2531011n) % bits) + bits) * inverse) % bits);
  }

  // The program says what is wrong in its options' words; on the page they are the address's.
  const inAddressWords = (line) => line.replace(/--(seed|hold|scale|demo|quiet)\b/g, '$1');

  const address = readAddress(location.search);
  if (address.problem) {
    showLine(`fogloom: ${address.problem}`, address.values ?? [], 'Start with no options', location.origin + location.pathname);
    return;
  }
  const args = [...address.args, `--save=${pictureFolder}`];
  // What emscripten's fogloom.js takes as its settings, and fills with the program's calls.
  const Module = (window.Module = {});
  const pendingKeys = [...address.keys];

  // --- The screen in the browser window ---
  // The canvas follows the size SDL gives it (272 x 480 times the program's scale). It is
  // shown at the largest whole number of device pixels per canvas pixel that fits the room
  // above the foot line (or at the device pixels nearest one CSS pixel when the address asks
  // for a scale), placed on whole device pixels, centred on black; a room too small for the
  // screen at one device pixel (a phone held sideways) shrinks it to fit.
  const scaleAsked = address.args.some((a) => a.startsWith('--scale='));
  function fit() {
    const w = canvas.width, h = canvas.height;
    if (w <= 1 || h <= 1) return;  // between two windows
    const ratio = window.devicePixelRatio || 1;
    const room = stage.getBoundingClientRect();
    const across = Math.floor(room.width * ratio), down = Math.floor(room.height * ratio);
    const fits = Math.min(across / w, down / h);
    let k = scaleAsked ? Math.max(1, Math.round(ratio)) : Math.floor(fits);
    if (k < 1 || k > fits) k = fits;  // no room for one device pixel a pixel: shrunk to fit
    if (!(k > 0)) return;
    canvas.style.width = `${(w * k) / ratio}px`;
    canvas.style.height = `${(h * k) / ratio}px`;
    canvas.style.left = `${onWholeDevicePixels((across - w * k) / 2, ratio)}px`;
    canvas.style.top = `${onWholeDevicePixels((down - h * k) / 2, ratio)}px`;
  }
  // The CSS length nearest below `devicePixels` that lies on a whole device pixel: a number of
  // device pixels that the layout, which counts in 64ths of a CSS pixel, holds exactly (at a
  // ratio of 1.5, a multiple of 3), so that no row or column of the screen falls between two.
  function onWholeDevicePixels(devicePixels, ratio) {
    for (let d = Math.max(0, Math.floor(devicePixels)); d > 0; --d) {
      const sixtyFourths = (d / ratio) * 64;
      if (Math.abs(sixtyFourths - Math.round(sixtyFourths)) < 1e-6) return Math.round(sixtyFourths) / 64;
    }
    return 0;
  }
  new MutationObserver(fit).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
  addEventListener('resize', fit);
  new ResizeObserver(fit).observe(stage);
  fit();

  // The page's title stays its own: SDL hands every window's caption to the document.
  const title = document.querySelector('title');
  new MutationObserver(() => {
    if (title.textContent !== 'Fogloom') title.textContent = 'Fogloom';
  }).observe(title, { childList: true, characterData: true, subtree: true });

  // --- What the screen says, and what a tap does ---
  const touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  const hints = {
    keys: 'Type the digit of a menu line to choose it; any key after a picture starts the next.',
    touch: 'Tap a menu line to choose it; tap the finished picture to start the next.',
    demo: 'Pictures one after another: any key or a tap ends the show.',
  };
  hint.textContent = address.demo ? hints.demo : touch ? hints.touch : hints.keys;

  // The screen's text rows (row 1 first), each trimmed; the frame's line drawing is no text.
  let rows = [];
  // What the program is doing: 'starting', 'menu', 'painting' or 'finished' (a picture
  // waits for a key).
  let phase = 'starting';
  let running = false;
  // Types for the user; before the program's first window, the key waits for it.
  function type(character) {
    if (over) return;
    if (running && Module._fogloom_type) Module._fogloom_type(character.charCodeAt(0));
    else pendingKeys.push(character);
  }
  function tell(lines) {
    const text = lines.join('\n');
    if (said.textContent !== text) said.replaceChildren(...lines.map((l) => Object.assign(document.createElement('p'), { textContent: l })));
  }
  function showPhase() {
    if (address.demo) tell([hints.demo]);
    else if (phase === 'menu') tell(rows.filter((r) => r !== ''));
    else if (phase === 'painting') tell(['Painting the picture.']);
    else if (phase === 'finished') tell(['The picture is finished: press any key' + (touch ? ' or tap it' : '') + ' for the next turn.']);
  }
  function pictureStarts() {
    hideLinks();
    phase = 'painting';
    showPhase();
  }
  // The code page 437 characters of the text cells, `columns` to a row (port_web.cpp).
  Module.showScreenText = (cells, columns) => {
    running = true;
    rows = [];
    for (let start = 0; columns > 0 && start < cells.length; start += columns) {
      let row = '';
      for (let i = start; i < start + columns; ++i) {
        const c = cells[i];
        row += c >= 32 && c < 127 ? String.fromCharCode(c) : c === 1 ? '\u263a' : ' ';
      }
      rows.push(row.trim());
    }
    const anyText = rows.some((r) => r !== '');
    if (anyText) {
      phase = 'menu';
      showPhase();
    } else if (phase !== 'painting') {
      pictureStarts();
    }
    // A picture's link answers both menus: the keys wait in the program's key queue.
    for (const key of pendingKeys.splice(0)) type(key);
  };

  // A tap on a menu line types the digit it shows (the nearest line with one, a row away at
  // most); a tap on a finished picture, or on the demo, is any key. Touches are the page's
  // alone: SDL never sees them, nor the mouse events a browser would make of them.
  let touchStart = null;
  function onTouch(event) {
    if (event.target !== canvas) return;
    event.stopPropagation();
    if (event.cancelable) event.preventDefault();
    if (event.type === 'touchstart') {
      const t = event.changedTouches[0];
      touchStart = event.touches.length === 1 ? { x: t.clientX, y: t.clientY } : null;
      return;
    }
    if (event.type !== 'touchend' || touchStart === null) {
      if (event.type !== 'touchmove') touchStart = null;
      return;
    }
    const t = event.changedTouches[0];
    const moved = Math.hypot(t.clientX - touchStart.x, t.clientY - touchStart.y);
    touchStart = null;
    if (moved > 16) return;
    tapped(t.clientX, t.clientY);
  }
  for (const name of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    addEventListener(name, onTouch, { capture: true, passive: false });
  function tapped(x, y) {
    if (address.demo || phase === 'finished') {
      type(' ');
      return;
    }
    if (phase !== 'menu') return;
    const box = canvas.getBoundingClientRect();
    const row = Math.floor(((y - box.top) / box.height) * rows.length) + 1;
    let best = null;
    rows.forEach((text, i) => {
      const item = /^([1-9])\. /.exec(text);
      const distance = Math.abs(i + 1 - row);
      if (item && distance <= 1 && (best === null || distance < best.distance)) best = { digit: item[1], distance };
    });
    if (best) type(best.digit);
  }

  // A keypad digit with Num Lock on types its digit, which SDL hears as typed text; its key
  // press is kept from SDL, which would take it for the keypad's navigation key as well
  // (SDL in the browser never knows Num Lock): one press, one key, as on the desktop.
  addEventListener(
    'keydown',
    (event) => {
      if (event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD && /^[0-9.,]$/.test(event.key)) event.stopPropagation();
    },
    { capture: true },
  );

  // --- The finished pictures: the newest PNG offered for download and as a link ---
  let pictureUrl = null;
  function hideLinks() {
    save.style.display = 'none';
    pictureLink.style.display = 'none';
    if (pictureUrl) URL.revokeObjectURL(pictureUrl);
    pictureUrl = null;
    save.removeAttribute('href');
  }
  // The text chunks of a PNG (Kind, Layers, State, ...), by keyword.
  function pngText(bytes) {
    const chunks = {};
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let at = 8; at + 12 <= bytes.length; ) {
      const length = view.getUint32(at);
      const kind = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      const data = bytes.subarray(at + 8, Math.min(at + 8 + length, bytes.length));
      if (kind === 'tEXt') {
        const zero = data.indexOf(0);
        if (zero > 0) chunks[String.fromCharCode(...data.subarray(0, zero))] = String.fromCharCode(...data.subarray(zero + 1));
      }
      at += 12 + length;
    }
    return chunks;
  }
  function offer(name, bytes) {
    hideLinks();
    pictureUrl = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    save.href = pictureUrl;
    save.download = name;
    save.style.display = 'inline-block';
    // The link names the picture by kind, layer count and the seed its state comes from;
    // the menus offer 10 to 50 layers by tens, so a demo's picture of other counts has none.
    const text = pngText(bytes);
    const seed = seedOfState(text.State ?? '');
    if (kinds.includes(text.Kind) && layerCounts.includes(text.Layers) && seed !== null) {
      pictureLink.href = `${location.pathname}?kind=${text.Kind}&layers=${text.Layers}&seed=${seed}`;
      pictureLink.style.display = 'inline-block';
    }
    if (!address.demo) phase = 'finished';
    showPhase();
  }
  function collectPictures() {
    const fs = Module.FS;
    if (!fs || over) return;
    let names;
    try {
      names = fs.readdir(pictureFolder);
    } catch {
      return;
    }
    for (const name of names) {
      if (name === '.' || name === '..') continue;
      // A picture under way: its animation grows in a hidden temporary.
      if (name.startsWith('.')) {
        if (address.demo && phase !== 'painting') pictureStarts();
        continue;
      }
      const path = `${pictureFolder}/${name}`;
      if (name.endsWith('.png')) offer(name, fs.readFile(path));
      fs.unlink(path);
    }
  }
  collecting = setInterval(collectPictures, 200);
  // After a click on a link the keys go to the screen again, not to the link (Enter would
  // download the picture a second time and start the next turn as well).
  for (const a of [save, pictureLink]) a.addEventListener('click', () => setTimeout(() => canvas.focus(), 0));

  // --- The program's end, and what keeps it from starting ---
  const errors = [];
  let loaded = false;
  function ended(status, problem) {
    if (over) return;
    running = false;
    if (status === 0) {
      showLine('Fogloom has ended.', [], 'Start again', addressWithoutFragment());
      return;
    }
    const line = problem || errors.find((l) => l.startsWith('fogloom: ')) || `Fogloom stopped (status ${status}).`;
    showLine(inAddressWords(line), address.args.map((a) => a.slice(a.indexOf('=') + 1)), 'Start with no options', location.origin + location.pathname);
  }

  // A worker whose script can't be loaded says so only by an error event without a message.
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...given) {
      super(...given);
      this.addEventListener('error', (event) => {
        if (!(event instanceof ErrorEvent))
          cannotStart(`fogloom.worker.js could not be loaded. The host must serve it beside index.html. ${headers}`);
      });
    }
  };

  Object.assign(Module, {
    canvas,
    arguments: args,
    preRun: [
      () => {
        Module.FS.mkdir(pictureFolder);
        // SDL names its window's canvas "#canvas": it is this page's #screen.
        specialHTMLTargets['#canvas'] = canvas;
      },
    ],
    onRuntimeInitialized: () => {
      loaded = true;
    },
    print: (text) => console.log(text),
    printErr: (text) => {
      errors.push(text);
      console.warn(text);
    },
    onExit: (status) => ended(status),
    onAbort: (what) => {
      if (!loaded)
        cannotStart(`fogloom.wasm could not be loaded (${what}). The host must serve it beside index.html, as application/wasm. ${headers}`);
      else ended(1, `Fogloom stopped: ${what}`);
    },
  });
  const program = document.createElement('script');
  program.src = 'fogloom.js';
  program.onerror = () => cannotStart(`fogloom.js could not be loaded. The host must serve it beside index.html. ${headers}`);
  document.body.appendChild(program);

  // Installed, or visited once, the page starts with no network: sw.js keeps its files.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
})();
