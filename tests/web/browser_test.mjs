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
  for (let i = 0; i < 100; ++i) {
    try {
      const response = await fetch(url);
      if (response.ok) return response;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nothing answered at ${url}`);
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
async function open(query, screens = {}, watch = null, on = browser) {
  const page = await on.newPage();
  await page.setViewport({ width: 600, height: 1000 });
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
      window.heard = { rate: 0, samples: 0, first: -1, last: -1 };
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
  await page.goto(base + query);
  page.problems = problems;
  return page;
}

async function waitFor(what, check, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const value = await check();
    if (value !== null && value !== false && value !== undefined) return value;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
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
  assert.equal(await page.title(), 'QEV’s Fogloom — 3');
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
      if (link.style.display !== 'block') return null;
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
    60,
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
    // The premise: before the key, this browser keeps a new AudioContext suspended.
    const before = await look(`(async () => {
      const context = new AudioContext();
      await new Promise((r) => setTimeout(r, 100));
      const state = context.state;
      await context.close();
      return state;
    })()`);
    assert.equal(before, 'suspended', 'the browser holds sound back before a gesture');
    await page.keyboard.type('3');
    await page.keyboard.type('1');
    const heard = await waitFor(
      'a whole tone',
      async () => {
        const h = await page.evaluate(() => window.heard);
        return h.first >= 0 && h.samples > h.last + 4096 ? h : null;
      },
      60,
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

test('a bad parameter is said in one line on the page', async () => {
  // A value the program judges, and one its option parser refuses by throwing.
  const cases = [
    ['?seed=seven', "fogloom: --seed takes a whole number from -2147483648 to 4294967295, not 'seven'"],
    ['?demo=maybe', 'fogloom: --demo takes no value'],
    // A parameter's value is the option's value, whatever it holds, judged by the one rule for numbers.
    ['?seed=-x', "fogloom: --seed takes a whole number from -2147483648 to 4294967295, not '-x'"],
    ['?seed=', "fogloom: --seed takes a whole number from -2147483648 to 4294967295, not ''"],
    ['?demo&hold=%205', "fogloom: --hold takes a number of seconds from 0 to 86400, not ' 5'"],
    ['?scale=0x2', "fogloom: --scale takes a whole number from 1 to 8, not '0x2'"],
  ];
  for (const [query, said] of cases) {
    const page = await open(query);
    const line = await waitFor('the line', () => page.evaluate(() => document.getElementById('ended')?.textContent ?? null));
    assert.equal(line, said, query);
    await page.close();
  }
});
