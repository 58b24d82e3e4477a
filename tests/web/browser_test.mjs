// Fogloom's site (build-web/site) in Debian's headless Chromium, driven over the DevTools
// protocol: served by scripts/serve-web.sh, read back off the page's canvas pixel by pixel.
//
//   FOGLOOM_SITE=build-web/site FOGLOOM_BUILD=build node --test tests/web/browser_test.mjs
//
// FOGLOOM_BUILD is a desktop build folder with fogloom-render and fogloom-menu-screens, the
// pictures and screens the page is compared with.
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

// A page at `query`, with every sample the page's sound output is handed counted: the index
// of the first and the last sample that is not silence, and the output's rate.
async function open(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 600, height: 1000 });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.evaluateOnNewDocument(() => {
    window.heard = { rate: 0, samples: 0, first: -1, last: -1 };
    const create = AudioContext.prototype.createScriptProcessor;
    AudioContext.prototype.createScriptProcessor = function (...args) {
      const node = create.apply(this, args);
      const rate = this.sampleRate;
      let handler = null;
      const counting = (event) => {
        handler?.(event);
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
        set: (h) => {
          handler = h;
          EventTarget.prototype.addEventListener.call(node, 'audioprocess', counting);
        },
      });
      return node;
    };
  });
  await page.goto(base + query);
  page.problems = problems;
  return page;
}

// The canvas's pixels as RGB bytes, 272 x 480.
async function canvasPixels(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    if (canvas.width !== 272 || canvas.height !== 480) return null;
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 272, 480).data);
  });
  if (rgba === null) return null;
  const rgb = Buffer.alloc(Width * Height * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

// The menus' frame: rows 1 and 58, columns 1 and 34 (cells counted from 1), whose colours
// travel; every other cell holds text or nothing and stays as drawn.
function inFrame(row, column) {
  return ((row === 1 || row === 58) && column <= 34) || ((column === 1 || column === 34) && row <= 58);
}

// The cells whose 8 x 8 pixels differ between two screens, the frame left out.
function differentCells(a, b) {
  const cells = [];
  for (let row = 1; row <= 60; ++row)
    for (let column = 1; column <= 34; ++column) {
      if (inFrame(row, column)) continue;
      let same = true;
      for (let y = 0; y < 8 && same; ++y) {
        const at = (((row - 1) * 8 + y) * Width + (column - 1) * 8) * 3;
        same = a.subarray(at, at + 24).equals(b.subarray(at, at + 24));
      }
      if (!same) cells.push(`${row},${column}`);
    }
  return cells;
}

async function waitFor(what, check, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Waits until every text cell of the canvas equals the desktop's screen; returns the
// page's clock then (milliseconds since it started loading).
async function waitForScreen(page, expected, what) {
  return waitFor(what, async () => {
    const pixels = await canvasPixels(page);
    if (pixels === null || differentCells(pixels, expected).length > 0) return null;
    return page.evaluate(() => performance.now());
  });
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
  const expected = pngPixels(expectedFile);
  assert.equal(expected.length, Width * Height * 3);

  const page = await open('?seed=7&quiet');
  const firstMenuMs = await waitForScreen(page, menus.shape, 'the shape menu');
  console.log(`first menu on screen ${Math.round(firstMenuMs)} ms after the page started loading`);
  assert.equal(await page.title(), 'QEV’s Fogloom — 3');
  await page.keyboard.type('3');
  await waitForScreen(page, menus.layer, 'the layer menu');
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
  assert.ok(pngPixels(savedFile).equals(expected), 'the PNG offered has fogloom-render\'s pixels');
  const shown = await canvasPixels(page);
  assert.ok(shown !== null && shown.equals(expected), 'the canvas shows fogloom-render\'s pixels');
  assert.deepEqual(await page.evaluate(() => window.heard.first), -1, 'quiet: no tone');

  // Any key: the next turn.
  await page.keyboard.type('x');
  await waitForScreen(page, menus.shape, 'the shape menu of the next turn');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the demo paints picture after picture with no key, and sounds the tone after each', async () => {
  const page = await open('?demo&hold=0&seed=3');
  const first = await waitFor('a picture', () => canvasPixels(page));
  // Layers arrive and pictures follow one another with nobody touching a key.
  const pictures = new Set([first.toString('base64')]);
  await waitFor('three different screens', async () => {
    const now = await canvasPixels(page);
    if (now !== null) pictures.add(now.toString('base64'));
    return pictures.size >= 3;
  });
  // The tone of 250 ms at the output's rate: its first and last samples are silent (it
  // rises from nothing and falls back to it), every one between is sound.
  const heard = await waitFor('a whole tone', async () => {
    const h = await page.evaluate(() => window.heard);
    return h.first >= 0 && h.samples > h.last + 4096 ? h : null;
  }, 60);
  assert.equal(heard.last - heard.first + 1 + 2, heard.rate / 4, `a tone of ${heard.rate / 4} samples at ${heard.rate} Hz`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('item 7 ends the program and leaves a page that says so, with a way to start again', async () => {
  const menus = desktopMenus();
  const page = await open('?quiet');
  await waitForScreen(page, menus.shape, 'the shape menu');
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
  const page = await open('?seed=seven');
  const line = await waitFor('the line', () => page.evaluate(() => document.getElementById('ended')?.textContent ?? null));
  assert.equal(line, "fogloom: --seed takes a whole number from -2147483648 to 4294967295, not 'seven'");
  await page.close();
});
