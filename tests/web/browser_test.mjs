// Fogloom's site (build-web/site) in Debian's headless Chromium, driven over the DevTools
// protocol: served by scripts/serve-web.sh, read back off the page's canvas pixel by pixel.
//
//   FOGLOOM_SITE=build-web/site FOGLOOM_BUILD=build node --test tests/web/browser_test.mjs
//
// FOGLOOM_BUILD is a desktop build folder with fogloom-render, fogloom-icon and
// fogloom-menu-screens, the pictures, icon and screens the page is compared with.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const site = path.resolve(process.env.FOGLOOM_SITE ?? path.join(root, 'build-web/site'));
const build = path.resolve(process.env.FOGLOOM_BUILD ?? path.join(root, 'build'));
const Width = 272;
const Height = 480;
// The one limit, in seconds, of a wait for something the page or the server must do: long
// enough for a machine busy with other builds. A wait that ends sooner is no failure.
const Limit = 90;

let server;
let browser;
let base;
const work = mkdtempSync(path.join(tmpdir(), 'fogloom-web-'));

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForServer(url) {
  const end = Date.now() + Limit * 1000;
  while (Date.now() < end) {
    try {
      const response = await fetch(url);
      if (response.ok) return response;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for the server to answer at ${url} (${Limit} s)`);
}

before(async () => {
  const port = await freePort();
  server = spawn(path.join(root, 'scripts/serve-web.sh'), [String(port)], {
    env: { ...process.env, FOGLOOM_SITE: site },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  base = `http://127.0.0.1:${port}/`;
  await waitForServer(base);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // Sound starts without a click, so that the tone's samples can be counted.
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--window-size=600,1000'],
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(work, { recursive: true, force: true });
});

// A page at `query`, with the screens it is compared with handed to it (name -> RGB bytes),
// and two things watched from its very start: every sample its sound output is handed (the
// first and the last that are not silence, and the output's rate), and the moment the
// screen named `watch` is first on the canvas.
async function open(query, screens = {}, watch = null, on = browser, { viewport = { width: 600, height: 1000 }, at = base } = {}) {
  const page = await on.newPage();
  await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  // The program's own complaints (its stderr) and the browser's errors are problems too.
  page.said = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.text().startsWith('fogloom: ')) page.said.push(message.text());
  });
  const encoded = Object.fromEntries(Object.entries(screens).map(([name, rgb]) => [name, rgb.toString('base64')]));
  await page.evaluateOnNewDocument(
    (encoded, watch) => {
      window.heard = { rate: 0, samples: 0, first: -1, last: -1, whileHidden: 0 };
      // What the page draws on its screen while its tab is hidden, and how many pictures it
      // has offered (each one a new object URL).
      window.drawnWhileHidden = 0;
      window.offered = 0;
      for (const name of ['putImageData', 'drawImage']) {
        const draw = CanvasRenderingContext2D.prototype[name];
        CanvasRenderingContext2D.prototype[name] = function (...args) {
          if (this.canvas.id === 'screen' && document.visibilityState === 'hidden') ++window.drawnWhileHidden;
          return draw.apply(this, args);
        };
      }
      const makeUrl = URL.createObjectURL;
      URL.createObjectURL = (...args) => {
        ++window.offered;
        return makeUrl(...args);
      };
      const create = AudioContext.prototype.createScriptProcessor;
      AudioContext.prototype.createScriptProcessor = function (...args) {
        const node = create.apply(this, args);
        const rate = this.sampleRate;
        let handler = null;
        const counting = (event) => {
          const samples = event.outputBuffer.getChannelData(0);
          window.heard.rate = rate;
          for (let i = 0; i < samples.length; ++i, ++window.heard.samples) {
            if (samples[i] === 0) continue;
            if (document.visibilityState === 'hidden') ++window.heard.whileHidden;
            if (window.heard.first < 0) window.heard.first = window.heard.samples;
            window.heard.last = window.heard.samples;
          }
        };
        Object.defineProperty(node, 'onaudioprocess', {
          get: () => handler,
          // SDL's handler fills the output first, then its samples are counted.
          set: (h) => {
            handler = h;
            node.addEventListener('audioprocess', h);
            node.addEventListener('audioprocess', counting);
          },
        });
        return node;
      };

      const screens = {};
      for (const [name, text] of Object.entries(encoded)) screens[name] = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      // The canvas as RGBA, or null while it is not 272 x 480.
      window.canvasRgba = () => {
        const canvas = document.getElementById('screen');
        if (!canvas || canvas.width !== 272 || canvas.height !== 480) return null;
        return canvas.getContext('2d', { willReadFrequently: true }).getImageData(0, 0, 272, 480).data;
      };
      // The menus' frame, rows 1 and 58 and columns 1 and 34, changes its colours all the time.
      const inFrame = (row, column) =>
        ((row === 1 || row === 58) && column <= 34) || ((column === 1 || column === 34) && row <= 58);
      // How many 8 x 8 cells of the canvas differ from the screen `name` (the frame's left out
      // with `textOnly`), or -1 when the canvas is not 272 x 480.
      window.differentCells = (name, textOnly) => {
        const rgba = window.canvasRgba();
        if (rgba === null) return -1;
        const rgb = screens[name];
        let cells = 0;
        for (let row = 1; row <= 60; ++row)
          for (let column = 1; column <= 34; ++column) {
            if (textOnly && inFrame(row, column)) continue;
            let same = true;
            for (let y = 0; y < 8 && same; ++y)
              for (let x = 0; x < 8 && same; ++x) {
                const p = ((row - 1) * 8 + y) * 272 + (column - 1) * 8 + x;
                same = rgba[p * 4] === rgb[p * 3] && rgba[p * 4 + 1] === rgb[p * 3 + 1] && rgba[p * 4 + 2] === rgb[p * 3 + 2];
              }
            if (!same) ++cells;
          }
        return cells;
      };
      // A short fingerprint of the canvas's pixels.
      window.canvasPrint = () => {
        const rgba = window.canvasRgba();
        if (rgba === null) return null;
        let h = 2166136261;
        for (let i = 0; i < rgba.length; i += 4) h = Math.imul(h ^ (rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16)), 16777619);
        return h >>> 0;
      };
      if (watch) {
        const looking = setInterval(() => {
          if (window.differentCells(watch, true) !== 0) return;
          window.firstSeenAt = performance.now();
          clearInterval(looking);
        }, 10);
      }
    },
    encoded,
    watch,
  );
  await page.goto(at + query);
  page.problems = problems;
  return page;
}

async function waitFor(what, check, seconds = Limit) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const value = await check();
    if (value !== null && value !== false && value !== undefined) return value;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what} (${seconds} s)`);
}

// Waits until the canvas shows the screen `name` (its text cells alone with `textOnly`).
function waitForScreen(page, name, what, textOnly = true) {
  return waitFor(what, () => page.evaluate((n, t) => window.differentCells(n, t) === 0, name, textOnly));
}

function desktopMenus() {
  execFileSync(path.join(build, 'tests/fogloom-menu-screens'), [work]);
  return {
    shape: readFileSync(path.join(work, 'shape-menu.rgb')),
    layer: readFileSync(path.join(work, 'layer-menu.rgb')),
  };
}

function pngPixels(file) {
  return execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
}

test('the menus are the desktop screens, 3 then 1 paints the picture fogloom-render paints, offered as a PNG', async () => {
  const menus = desktopMenus();
  const expectedFile = path.join(work, 'squares-7-10.png');
  execFileSync(path.join(build, 'fogloom-render'), ['--kind', 'squares', '--seed', '7', '--layers', '10', '--out', expectedFile]);
  const picture = pngPixels(expectedFile);
  assert.equal(picture.length, Width * Height * 3);

  const page = await open('?seed=7&quiet', { shape: menus.shape, layer: menus.layer, picture }, 'shape');
  const firstMenuMs = await waitFor('the shape menu', () => page.evaluate(() => window.firstSeenAt));
  console.log(`first menu on screen ${Math.round(firstMenuMs)} ms after the page started loading`);
  // The page keeps its own title; the window's caption is for desktops.
  assert.equal(await page.title(), 'Fogloom');
  // The page's favicon is the window's icon, the one the icon files are drawn from.
  const iconFile = path.join(work, 'icon.png');
  execFileSync(path.join(build, 'packaging/fogloom-icon'), ['32', iconFile]);
  const favicon = await page.evaluate(async () => {
    const href = document.querySelector('link[rel~=icon]').href;
    return Array.from(new Uint8Array(await (await fetch(href)).arrayBuffer()));
  });
  writeFileSync(path.join(work, 'favicon.png'), Buffer.from(favicon));
  assert.ok(pngPixels(path.join(work, 'favicon.png')).equals(pngPixels(iconFile)), "the favicon has the icon's pixels");
  await page.keyboard.type('3');
  await waitForScreen(page, 'layer', 'the layer menu');
  await page.keyboard.type('1');

  // The finished picture is offered for download once it is saved.
  const saved = await waitFor('the picture to be offered', () =>
    page.evaluate(async () => {
      const link = document.getElementById('save');
      if (getComputedStyle(link).display === 'none') return null;
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      return { name: link.download, bytes: Array.from(bytes) };
    }),
  );
  assert.match(saved.name, /squares-10\.png$/);
  const savedFile = path.join(work, 'saved.png');
  writeFileSync(savedFile, Buffer.from(saved.bytes));
  assert.ok(pngPixels(savedFile).equals(picture), "the PNG offered has fogloom-render's pixels");
  assert.equal(await page.evaluate(() => window.differentCells('picture', false)), 0, "the canvas shows fogloom-render's pixels");
  assert.equal(await page.evaluate(() => window.heard.first), -1, 'quiet: no tone');

  // Any key: the next turn.
  await page.keyboard.type('x');
  await waitForScreen(page, 'shape', 'the shape menu of the next turn');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the demo paints picture after picture with no key, and sounds the tone after each', async () => {
  const page = await open('?demo&hold=0&seed=3');
  // Layers arrive and pictures follow one another with nobody touching a key.
  const prints = new Set();
  await waitFor('three different screens', async () => {
    const print = await page.evaluate(() => window.canvasPrint());
    if (print !== null) prints.add(print);
    return prints.size >= 3;
  });
  // The tone of 250 ms at the output's rate: its first and last samples are silent (it
  // rises from nothing and falls back to it), every one between is sound.
  const heard = await waitFor(
    'a whole tone',
    async () => {
      const h = await page.evaluate(() => window.heard);
      return h.first >= 0 && h.samples > h.last + 4096 ? h : null;
    },
  );
  assert.equal(heard.last - heard.first + 1 + 2, heard.rate / 4, `a tone of ${heard.rate / 4} samples at ${heard.rate} Hz`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a browser that holds sound back until a gesture plays the tone after the first key, with no error', async () => {
  // Chromium's policy on the desktop (which headless Chromium leaves off): an AudioContext runs
  // only once the user has done something on the page.
  const strict = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=document-user-activation-required', '--window-size=600,1000'],
  });
  try {
    const page = await open('?seed=7', { shape: desktopMenus().shape }, null, strict);
    // Looked at without the user gesture that puppeteer's evaluate() lends the page, so that
    // the first key is the first thing the user does.
    const cdp = await page.createCDPSession();
    const look = async (expression) =>
      (await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, userGesture: false }))
        .result.value;
    await waitFor('the shape menu', () => look("window.differentCells('shape', true) === 0"));
    // The premise: this browser holds sound back until a gesture. An AudioContext made before
    // the first key stays suspended, while one made after it runs: once that one runs, the one
    // made earlier, which a browser that holds nothing back would have started first, has not.
    await look('window.madeBefore = new AudioContext(), true');
    await page.keyboard.type('3');
    await look('window.madeAfter = new AudioContext(), true');
    await waitFor('an AudioContext made after the first key to run', () => look("window.madeAfter.state === 'running'"));
    const before = await look(`(async () => {
      const state = window.madeBefore.state;
      await Promise.all([window.madeBefore.close(), window.madeAfter.close()]);
      return state;
    })()`);
    assert.equal(before, 'suspended', 'the browser holds sound back before a gesture');
    await page.keyboard.type('1');
    const heard = await waitFor(
      'a whole tone',
      async () => {
        const h = await page.evaluate(() => window.heard);
        return h.first >= 0 && h.samples > h.last + 4096 ? h : null;
      },
    );
    assert.equal(heard.last - heard.first + 1 + 2, heard.rate / 4, `a tone of ${heard.rate / 4} samples at ${heard.rate} Hz`);
    assert.deepEqual(page.problems, []);
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await strict.close();
  }
});

test('item 7 ends the program and leaves a page that says so, with a way to start again', async () => {
  const page = await open('?quiet', { shape: desktopMenus().shape });
  await waitForScreen(page, 'shape', 'the shape menu');
  await page.keyboard.type('7');
  const ended = await waitFor('the ended page', () =>
    page.evaluate(() => {
      const line = document.getElementById('ended');
      if (!line) return null;
      const link = line.nextElementSibling;
      return { line: line.textContent, link: link.textContent, href: link.href, canvas: document.getElementById('screen').style.display };
    }),
  );
  assert.deepEqual(ended, { line: 'Fogloom has ended.', link: 'Start again', href: base + '?quiet', canvas: 'none' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a bad parameter is said in one line on the page, in the words of the address', async () => {
  const number = 'a whole number from -2147483648 to 4294967295';
  const cases = [
    // Values the program judges, and one its option parser refuses by throwing.
    ['?seed=seven', `fogloom: seed takes ${number}, not 'seven'`],
    ['?demo=maybe', "fogloom: demo takes nothing, 1 or true (on), or 0 or false (off), not 'maybe'"],
    // A parameter's value is the option's value, whatever it holds, judged by the one rule for numbers.
    ['?seed=-x', `fogloom: seed takes ${number}, not '-x'`],
    ['?seed=', `fogloom: seed takes ${number}, not ''`],
    ['?demo&hold=%205', "fogloom: hold takes a number of seconds from 0 to 86400, not ' 5'"],
    ['?scale=0x2', "fogloom: scale takes a whole number from 1 to 8, not '0x2'"],
    ['?hold=3', 'fogloom: hold needs demo'],
    ['?quiet=true&hold=3', 'fogloom: hold needs demo'],
    // A '+' is a '+', never a space that would hide in the quotes.
    ['?seed=7+', `fogloom: seed takes ${number}, not '7+'`],
    // Unknown or misspelt parameters are never passed over in silence.
    ['?Seed=7', "fogloom: 'Seed' is no URL parameter of Fogloom's (did you mean seed?)"],
    ['?seed=7&colour=red', "fogloom: 'colour' is no URL parameter of Fogloom's (it takes seed, hold, scale, demo, quiet, kind, layers, state)"],
    ['?seed=1&seed=2', 'fogloom: seed is given twice'],
    // Nothing that would hide, break or turn round the line it is quoted in.
    ['?seed=%00', 'fogloom: URL parameters may hold no control or direction character, and the value of seed holds U+0000'],
    ['?seed=1%0A2', 'fogloom: URL parameters may hold no control or direction character, and the value of seed holds U+000A'],
    ['?seed=%E2%80%AE7', 'fogloom: URL parameters may hold no control or direction character, and the value of seed holds U+202E'],
    ['?se%E2%81%A6ed=7', 'fogloom: URL parameters may hold no control or direction character, and a parameter name holds U+2066'],
    ['?seed=%E0', 'fogloom: the address holds a % that starts no character (write a % itself as %25)'],
    // A picture's link.
    ['?kind=cubes&layers=10&seed=1', "fogloom: kind takes circles, triangles, squares, rotated-squares, stars, hexagons, not 'cubes'"],
    ['?kind=stars&layers=35&seed=1', "fogloom: layers takes 10, 20, 30, 40, 50, not '35'"],
    ['?kind=stars&seed=1', 'fogloom: a picture needs its layers: kind, layers and seed (or state) together'],
    ['?kind=stars&layers=10&demo', 'fogloom: a picture (kind, layers) is not for demo'],
    ['?kind=stars&layers=10&state=4294967296', "fogloom: state takes a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF), not '4294967296'"],
  ];
  for (const [query, said] of cases) {
    const page = await open(query);
    const line = await waitFor('the line', () => page.evaluate(() => document.getElementById('ended')?.textContent ?? null));
    assert.equal(line, said, query);
    // Any value quoted stands apart from the line's own direction.
    const isolated = await page.evaluate(() => [...document.querySelectorAll('#ended bdi')].map((b) => b.textContent));
    const quoted = /'([^']*)'$/.exec(said);
    if (quoted && quoted[1] !== '') assert.deepEqual(isolated, [quoted[1]], query);
    assert.equal(await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width), 0, 'no screen');
    await page.close();
  }
});

test('quiet and demo take 1 and true as on, and 0 and false as off', async () => {
  const menus = desktopMenus();
  for (const [query, demo] of [['?quiet=1&demo=0', false], ['?quiet=true&demo=false', false], ['?demo=1&hold=0&quiet=true', true], ['?demo=true&quiet=0', true]]) {
    const page = await open(query, { shape: menus.shape });
    if (demo) {
      // No menu: pictures with nobody touching a key.
      await waitFor('a picture under way', () => page.evaluate(() => window.canvasPrint() !== null && window.differentCells('shape', true) > 100));
    } else {
      await waitForScreen(page, 'shape', 'the shape menu');
    }
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
});

// --- The page where it can't start ---

// A server of the site's files as a careless host would run it: without the isolation
// headers, or with some of the files missing.
async function carelessHost({ headers = true, missing = [] } = {}) {
  const http = await import('node:http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\/$/, '/index.html').slice(1);
    if (headers) {
      response.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
      response.setHeader('Cross-Origin-Embedder-Policy', 'require-corp');
    }
    let body;
    try {
      if (missing.includes(name) || name.includes('/')) throw new Error('missing');
      body = readFileSync(path.join(site, name));
    } catch {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

async function theLine(page) {
  return waitFor('the line', () => page.evaluate(() => document.getElementById('ended')?.textContent ?? null));
}

test("where it can't start the page says why in one line, and what the host must do", async () => {
  const needs = 'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp';
  const cases = [
    [{ headers: false }, /^Fogloom can't start: the server did not send the two headers its threads need\./],
    [{ missing: ['fogloom.js'] }, /^Fogloom can't start: fogloom\.js could not be loaded\./],
    [{ missing: ['fogloom.wasm'] }, /^Fogloom can't start: fogloom\.wasm could not be loaded/],
    [{ missing: ['fogloom.worker.js'] }, /^Fogloom can't start: fogloom\.worker\.js could not be loaded\./],
  ];
  for (const [host, said] of cases) {
    const { server, url } = await carelessHost(host);
    try {
      const page = await open('?seed=7', {}, null, browser, { at: url });
      const line = await theLine(page);
      assert.match(line, said, JSON.stringify(host));
      assert.ok(line.includes(needs), `${line}: names the two headers`);
      await page.close();
    } finally {
      server.close();
    }
  }
  // Opened from a file.
  const page = await browser.newPage();
  await page.goto(`file://${path.join(site, 'index.html')}`);
  const line = await theLine(page);
  assert.match(line, /^Fogloom can't start: it was opened from a file/);
  assert.ok(line.includes(needs));
  // With JavaScript off, the page says it needs it.
  await page.setJavaScriptEnabled(false);
  await page.goto(base);
  const text = await page.evaluate(() => document.body.innerText);
  assert.match(text, /Fogloom needs JavaScript/);
  await page.close();
});

// --- Phones and touch ---

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// The centre of text row `row` (1..60) of the screen on the page, in CSS pixels.
async function rowCentre(page, row) {
  return page.evaluate((r) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + ((r - 0.5) * box.height) / 60 };
  }, row);
}

test('on a phone a tap on a menu line picks it, and a tap on the finished picture is any key', async () => {
  const menus = desktopMenus();
  const expectedFile = path.join(work, 'squares-7-10-touch.png');
  execFileSync(path.join(build, 'fogloom-render'), ['--kind', 'squares', '--seed', '7', '--layers', '10', '--out', expectedFile]);
  const picture = pngPixels(expectedFile);
  const page = await open('?seed=7&quiet', { shape: menus.shape, layer: menus.layer, picture }, null, browser, { viewport: phone });
  await waitForScreen(page, 'shape', 'the shape menu');
  assert.match(await page.evaluate(() => document.getElementById('hint').textContent), /^Tap a menu line/);
  // A tap on the title line picks nothing: the taps after it pick, in the order they came,
  // "3. Squares" on row 7 and "1. 10" on row 6, and the picture offered is theirs.
  let at = await rowCentre(page, 2);
  await page.touchscreen.tap(at.x, at.y);
  at = await rowCentre(page, 7);
  await page.touchscreen.tap(at.x, at.y);
  await waitForScreen(page, 'layer', 'the layer menu');
  at = await rowCentre(page, 6);
  await page.touchscreen.tap(at.x, at.y);
  const offered = await waitFor('the picture to be offered', () =>
    page.evaluate(() => {
      const save = document.getElementById('save');
      return getComputedStyle(save).display !== 'none' && save.download;
    }),
  );
  assert.match(offered, /-squares-10\.png$/, 'the tap on the title line picked nothing');
  assert.equal(await page.evaluate(() => window.differentCells('picture', false)), 0, "the canvas shows fogloom-render's pixels");
  // The screen fits the phone whole, above the line at the foot.
  const place = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const foot = document.getElementById('foot').getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, left: box.left, right: box.right, foot: foot.top };
  });
  assert.ok(place.top >= 0 && place.left >= 0 && place.right <= 390 && place.bottom <= place.foot, JSON.stringify(place));
  at = await rowCentre(page, 30);
  await page.touchscreen.tap(at.x, at.y);
  await waitForScreen(page, 'shape', 'the shape menu of the next turn');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a phone held sideways shows the whole screen, shrunk to fit', async () => {
  const page = await open('?seed=7&quiet', { shape: desktopMenus().shape }, null, browser, {
    viewport: { ...phone, width: 844, height: 390 },
  });
  await waitForScreen(page, 'shape', 'the shape menu');
  const place = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const foot = document.getElementById('foot').getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, height: box.height, width: box.width, foot: foot.top, footBottom: foot.bottom };
  });
  assert.ok(place.top >= 0 && place.bottom <= place.foot + 0.01 && place.footBottom <= 390.01, JSON.stringify(place));
  assert.ok(Math.abs(place.width / place.height - 272 / 480) < 0.01, 'the screen keeps its shape');
  await page.close();
});

// Waits until the demo's layers arrive: two different screens.
async function layersComing(page) {
  const prints = new Set();
  await waitFor('layers arriving', async () => {
    const print = await page.evaluate(() => window.canvasPrint());
    if (print !== null) prints.add(print);
    return prints.size >= 2;
  });
}

test('a tap that ends the demo, again and again, leaves the ended page and no error', async () => {
  // A tap on a phone, and a mouse click, whose release comes when the window is already gone.
  const ways = [
    { name: 'try', options: { viewport: phone }, press: (page, at) => page.touchscreen.tap(at.x, at.y) },
    { name: 'click', options: undefined, press: (page, at) => page.mouse.click(at.x, at.y) },
  ];
  for (const way of ways) {
    for (let i = 0; i < 8; ++i) {
      const page = await open('?demo&hold=3&seed=3&quiet', {}, null, browser, way.options);
      await layersComing(page);
      // The tap comes a little later each time, to meet the demo at another point of its
      // work; no check rests on the pause: each tap must end the demo all the same.
      await new Promise((r) => setTimeout(r, 50 * i));
      await way.press(page, await rowCentre(page, 30));
      const which = `${way.name} ${i + 1}`;
      assert.equal(await theLine(page).catch((e) => `${which}: ${e.message}`), 'Fogloom has ended.', which);
      assert.deepEqual(page.problems, [], which);
      await page.close();
    }
  }
});

// --- A hidden tab ---

// Hides `page` behind a new tab, as a user does by switching tabs; returns that tab.
async function hide(page) {
  const front = await browser.newPage();
  await front.bringToFront();
  await waitFor('the tab to be hidden', () => page.evaluate(() => document.visibilityState === 'hidden'));
  return front;
}

test('a hidden tab draws nothing and sounds nothing while the demo goes on, and shows the screen whole when seen again', async () => {
  // The demo, not quiet: each picture it finishes would sound a tone.
  const demo = await open('?demo&hold=1&seed=3');
  await layersComing(demo);
  let front = await hide(demo);
  const offeredBefore = await demo.evaluate(() => window.offered);
  // The pictures keep their pace out of sight: one finished after another, each held for its
  // second, with nothing drawn and no sound.
  await waitFor('two pictures finished while hidden', async () => (await demo.evaluate(() => window.offered)) >= offeredBefore + 2);
  assert.equal(await demo.evaluate(() => window.drawnWhileHidden), 0, 'nothing drawn while hidden');
  assert.equal(await demo.evaluate(() => window.heard.whileHidden), 0, 'no sound while hidden');
  await front.close();
  await demo.bringToFront();
  await layersComing(demo);
  assert.deepEqual(demo.problems, []);
  await demo.close();

  // A picture finished while hidden is the whole screen on the page once it is seen again.
  const file = path.join(work, 'squares-7-50.png');
  execFileSync(path.join(build, 'fogloom-render'), ['--kind', 'squares', '--seed', '7', '--layers', '50', '--out', file]);
  const picture = await open('?kind=squares&layers=50&seed=7&quiet', { picture: pngPixels(file) });
  await waitFor('the screen', () => picture.evaluate(() => window.canvasRgba() !== null));
  front = await hide(picture);
  await waitFor('the picture to be finished', () => picture.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none'));
  assert.notEqual(await picture.evaluate(() => window.differentCells('picture', false)), 0, 'not drawn while hidden');
  assert.equal(await picture.evaluate(() => window.drawnWhileHidden), 0, 'nothing drawn while hidden');
  await front.close();
  await picture.bringToFront();
  await waitFor('the finished picture on the page', () => picture.evaluate(() => window.differentCells('picture', false) === 0));
  // It still waits for a key, and takes one.
  await picture.keyboard.type('x');
  await waitFor('the shape menu', () => picture.evaluate(() => document.getElementById('said').textContent.includes('Please Choose')));
  assert.deepEqual(picture.problems, []);
  await picture.close();
});

// --- Crisp at any device pixel ratio ---

// The page as the screen shows it, in device pixels: RGB bytes, `width` a row.
async function shot(page) {
  const png = await page.screenshot({ type: 'png' });
  const file = path.join(work, 'shot.png');
  writeFileSync(file, png);
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  return { width, height, rgb: pngPixels(file) };
}

test('every screen pixel is a whole square of device pixels at ratios 1, 1.25, 1.5, 2 and 3', async () => {
  const menus = desktopMenus();
  // The whole scale that fits 600 x 1000 CSS pixels (less the foot line), in device pixels.
  for (const [ratio, blocks] of [[1, 2], [1.25, 2], [1.5, 3], [2, 4], [3, 6]]) {
    const page = await open('?seed=7&quiet', { shape: menus.shape }, null, browser, {
      viewport: { width: 600, height: 1000, deviceScaleFactor: ratio },
    });
    await waitForScreen(page, 'shape', 'the shape menu');
    const box = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return { left: b.left * devicePixelRatio, top: b.top * devicePixelRatio, width: b.width * devicePixelRatio };
    });
    // Whole device pixels: where the screen starts and how wide each of its pixels is.
    const k = box.width / 272;
    // (The layout keeps sizes in 64ths of a CSS pixel; the pixels below are exact.)
    assert.ok(Math.abs(k - blocks) < 0.01, `ratio ${ratio}: ${k} device pixels a pixel, not ${blocks}`);
    // Every pixel of the menu's text a k x k block of its colour.
    const image = await shot(page);
    const n = Math.round(k), x0 = Math.round(box.left), y0 = Math.round(box.top);
    let wrong = 0;
    for (let y = 16; y < 456; ++y)
      for (let x = 8; x < 264; ++x) {
        const p = (y * 272 + x) * 3;
        for (let dy = 0; dy < n; ++dy)
          for (let dx = 0; dx < n; ++dx) {
            const q = ((y0 + y * n + dy) * image.width + x0 + x * n + dx) * 3;
            if (image.rgb[q] !== menus.shape[p] || image.rgb[q + 1] !== menus.shape[p + 1] || image.rgb[q + 2] !== menus.shape[p + 2]) ++wrong;
          }
      }
    assert.equal(wrong, 0, `ratio ${ratio}: device pixels not in their screen pixel's colour`);
    await page.close();
  }
});

// --- Keys ---

// A keypad digit as a keyboard with Num Lock on sends it: its key types the digit.
async function keypadDigit(page, digit) {
  const cdp = await page.createCDPSession();
  const key = { key: digit, code: `Numpad${digit}`, windowsVirtualKeyCode: 96 + Number(digit), location: 3, isKeypad: true };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key, text: digit, unmodifiedText: digit });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await cdp.detach();
}

test('a keypad digit after a picture is one key: the next turn starts and its menu waits', async () => {
  const menus = desktopMenus();
  const page = await open('?seed=7&quiet', { shape: menus.shape, layer: menus.layer });
  await waitForScreen(page, 'shape', 'the shape menu');
  await keypadDigit(page, '3');
  await waitForScreen(page, 'layer', 'the layer menu');
  await keypadDigit(page, '1');
  await waitFor('the picture to be offered', () => page.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none'));
  const first = await page.evaluate(() => document.getElementById('save').href);
  await keypadDigit(page, '3');
  await waitForScreen(page, 'shape', 'the shape menu of the next turn');
  // With Num Lock off the keypad's 3 is Page Down: a key after a picture, nothing on a menu.
  await page.keyboard.press('Numpad3');
  // The keys after these pick, in the order they came: the keypad's 2, triangles, then 1, 10
  // layers. Had the 3 that ended the wait, or Page Down, picked squares as well, the 2
  // would have picked the layers, and the picture offered would be another.
  await keypadDigit(page, '2');
  await waitForScreen(page, 'layer', 'the layer menu of the next turn');
  await keypadDigit(page, '1');
  const second = await waitFor('the next picture to be offered', () =>
    page.evaluate((first) => {
      const save = document.getElementById('save');
      return getComputedStyle(save).display !== 'none' && save.href !== first && save.download;
    }, first),
  );
  assert.match(second, /-triangles-10\.png$/, 'the 3 after the picture was one key, and Page Down chose nothing');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// --- Screen readers ---

test('the screen is named, and a live region says what it shows', async () => {
  const menus = desktopMenus();
  const page = await open('?seed=7&quiet', { shape: menus.shape, layer: menus.layer });
  const name = await page.evaluate(() => document.getElementById('screen').getAttribute('aria-label'));
  assert.ok(name && name.length > 10, 'the canvas has a name');
  const region = () =>
    page.evaluate(() => {
      const r = document.querySelector('[aria-live]');
      return [...r.querySelectorAll('p')].map((p) => p.textContent);
    });
  await waitForScreen(page, 'shape', 'the shape menu');
  const shapeLines = [
    'Please Choose The Shape Type:',
    '1. Circles',
    '2. Triangles',
    '3. Squares',
    '4. Rotated Squares',
    '5. 5 Pointed Stars',
    '6. Hexagons',
    "7. I think I'll quit instead.",
    'Made by Nils Orvant - 2017. \u263a',
  ];
  await waitFor('the shape menu read out', async () => JSON.stringify(await region()) === JSON.stringify(shapeLines));
  await page.keyboard.type('3');
  const layerLines = ['How many shape layers?', '(50 is the normal.)', '1. 10', '2. 20', '3. 30', '4. 40', '5. 50'];
  await waitFor('the layer menu read out', async () => JSON.stringify(await region()) === JSON.stringify(layerLines));
  await page.keyboard.type('1');
  await waitFor('the wait read out', async () => (await region()).join(' ').includes('press any key'));
  assert.equal(await page.title(), 'Fogloom');
  assert.match(await page.evaluate(() => document.getElementById('hint').textContent), /digit of a menu line/);
  await page.close();
});

// --- The ended page and the Save link ---

test('Start again works from an address with a fragment', async () => {
  const page = await open('?quiet#here', { shape: desktopMenus().shape });
  await waitForScreen(page, 'shape', 'the shape menu');
  await page.keyboard.type('7');
  assert.equal(await theLine(page), 'Fogloom has ended.');
  const href = await page.evaluate(() => document.querySelector('#message a').href);
  assert.equal(href, base + '?quiet');
  await Promise.all([page.waitForNavigation(), page.click('#message a')]);
  await waitForScreen(page, 'shape', 'the shape menu again');
  await page.close();
});

test('after Save picture the keys go to the screen, and the next picture offers no stale one', async () => {
  const menus = desktopMenus();
  const page = await open('?seed=7&quiet', { shape: menus.shape });
  await waitForScreen(page, 'shape', 'the shape menu');
  await page.keyboard.type('3');
  await page.keyboard.type('1');
  await waitFor('the picture to be offered', () => page.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none'));
  // The link lies outside the screen.
  const apart = await page.evaluate(() => {
    const a = document.getElementById('save').getBoundingClientRect();
    const s = document.getElementById('screen').getBoundingClientRect();
    return a.bottom <= s.top || a.top >= s.bottom || a.right <= s.left || a.left >= s.right;
  });
  assert.ok(apart, 'the Save link never covers the screen');
  await page.click('#save');
  await waitFor('the screen to have the keys', () => page.evaluate(() => document.activeElement === document.getElementById('screen')));
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'shape', 'the next turn');
  await page.keyboard.type('3');
  await page.keyboard.type('5');
  // Read at once with what the page says: while it says it paints, no picture is offered.
  const whileDrawn = await waitFor('the page to say it paints the next picture', () =>
    page.evaluate(() => {
      const said = [...document.querySelector('[aria-live]').querySelectorAll('p')].map((p) => p.textContent);
      return said.join(' ') === 'Painting the picture.' && getComputedStyle(document.getElementById('save')).display;
    }),
  );
  assert.equal(whileDrawn, 'none', 'none while it draws');
  await page.close();
});

// --- A link to each picture ---

test('a picture link opens straight into the picture fogloom-render paints, and the next picture has a link of its own', async () => {
  const file = path.join(work, 'stars-123-30.png');
  execFileSync(path.join(build, 'fogloom-render'), ['--kind', 'stars', '--seed', '123', '--layers', '30', '--out', file]);
  const page = await open('?kind=stars&layers=30&seed=123&quiet', { picture: pngPixels(file), shape: desktopMenus().shape });
  await waitFor('the picture to be offered', () => page.evaluate(() => getComputedStyle(document.getElementById('link')).display !== 'none'));
  assert.equal(await page.evaluate(() => window.differentCells('picture', false)), 0, "the canvas shows fogloom-render's pixels");
  assert.equal(await page.evaluate(() => document.getElementById('link').href), base + '?kind=stars&layers=30&seed=123');
  // It goes on as usual: any key, then the menus.
  await page.keyboard.type('x');
  await waitForScreen(page, 'shape', 'the shape menu');
  await page.keyboard.type('6');
  await page.keyboard.type('2');
  const second = await waitFor('the second picture', () =>
    page.evaluate(async () => {
      const link = document.getElementById('link');
      const save = document.getElementById('save');
      if (getComputedStyle(link).display === 'none' || getComputedStyle(save).display === 'none') return null;
      if (link.href.endsWith('?kind=stars&layers=30&seed=123')) return null;  // still the first
      return { href: link.href, png: Array.from(new Uint8Array(await (await fetch(save.href)).arrayBuffer())) };
    }),
  );
  assert.match(second.href, /\?kind=hexagons&layers=20&seed=\d+$/);
  const secondFile = path.join(work, 'second.png');
  writeFileSync(secondFile, Buffer.from(second.png));
  await page.close();
  // The second picture's link opens that very picture.
  const again = await open(second.href.slice(base.length) + '&quiet', { picture: pngPixels(secondFile) });
  await waitFor('the picture to be offered', () => again.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none'));
  assert.equal(await again.evaluate(() => window.differentCells('picture', false)), 0, 'the same picture');
  assert.deepEqual(again.problems, []);
  await again.close();
});

// --- Offline and installable ---

test('the server sends the site gzipped, revalidates cheaply and answers a long address shortly', async () => {
  let packed = 0;
  for (const name of ['', 'page.js', 'fogloom.js', 'fogloom.wasm', 'fogloom.worker.js']) {
    const response = await fetch(base + name, { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(response.headers.get('content-encoding'), 'gzip', name);
    assert.equal(response.headers.get('cache-control'), 'no-cache', name);
    packed += Number(response.headers.get('content-length'));
    const again = await fetch(base + name, { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': response.headers.get('etag') } });
    assert.equal(again.status, 304, name);
  }
  console.log(`the site over the wire: ${packed} bytes`);
  assert.ok(packed < 360000, `${packed} bytes over the wire`);
  const long = await fetch(`${base}?seed=${'7'.repeat(5000)}`);
  assert.equal(long.status, 414);
  assert.ok((await long.text()).length < 200);
});

test('a page visited once starts again with no network, and is installable', async () => {
  const port = await freePort();
  const own = spawn(path.join(root, 'scripts/serve-web.sh'), [String(port)], {
    env: { ...process.env, FOGLOOM_SITE: site },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const at = `http://127.0.0.1:${port}/`;
  try {
    await waitForServer(at);
    const manifest = await (await fetch(at + 'manifest.webmanifest')).json();
    assert.equal(manifest.name, 'Fogloom');
    for (const icon of manifest.icons) {
      const response = await fetch(at + icon.src);
      assert.equal(response.status, 200, icon.src);
      const file = path.join(work, 'manifest-icon.png');
      writeFileSync(file, Buffer.from(await response.arrayBuffer()));
      const size = Number(icon.sizes.split('x')[0]);
      execFileSync(path.join(build, 'packaging/fogloom-icon'), [String(size), path.join(work, 'icon-expected.png')]);
      assert.ok(pngPixels(file).equals(pngPixels(path.join(work, 'icon-expected.png'))), `${icon.src} is the program's icon`);
    }
    const menus = desktopMenus();
    const page = await open('?seed=7&quiet', { shape: menus.shape }, null, browser, { at });
    await waitForScreen(page, 'shape', 'the shape menu');
    await waitFor('every file kept', () =>
      page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        const kept = await caches.open('fogloom-site');
        return (await kept.keys()).length >= 9;
      }),
    );
    own.kill();
    await new Promise((r) => own.once('exit', r));
    await assert.rejects(fetch(at), 'the server is gone');
    await page.reload();
    await waitForScreen(page, 'shape', 'the shape menu with no network');
    await page.keyboard.type('3');
    await page.keyboard.type('1');
    await waitFor('the picture to be offered', () => page.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none'));
    await page.close();
  } finally {
    own.kill();
  }
});
