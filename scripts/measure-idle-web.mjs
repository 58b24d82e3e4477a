#!/usr/bin/env node
// What the browser build costs while it waits: the page's CPU in each idle state, in % of one
// core, and what it does while its tab is hidden.
//
//   node scripts/measure-idle-web.mjs [--site DIR] [--seconds N] [--chromium PATH]
//
// Serves the built site (build-web/site/, or DIR) as scripts/serve-web.sh does, with the two
// cross-origin isolation headers, and opens it in Debian's headless Chromium, driven over the
// DevTools protocol with the browser tests' puppeteer-core (tests/web; `npm ci` there first).
// Each state is measured for N seconds (default 10) once the page has settled in it:
//   shape menu               the first menu, its frame cycling
//   finished picture         a picture done (its tone over), waiting for a key
//   demo holding a picture   the demo's first picture done, held far longer than the measurement
//   hidden tab, menu         the shape menu while another tab is in front
//   hidden tab, demo         the demo (its own hold time) while another tab is in front
// The CPU is the cpuTime that the browser itself reports for its processes
// (SystemInfo.getProcessInfo): "page" is the renderer processes, which hold all of the page's
// threads (the browser's thread, the program's workers, the audio rendering), "all" adds the
// browser, GPU, audio and network processes. Only the page under measurement, its service
// worker and a blank tab are open, so the other renderers add next to nothing (a few tenths of
// a percent: an idle page costs this Chromium about 0.4 %). A hidden tab is hidden as a user hides
// it: a second tab is brought to the front (document.visibilityState is checked to be
// "hidden"). The page's draws on its canvas (calls of putImageData and drawImage on it) and
// the sound it hands to its output (samples that are not silence) are counted from its start,
// and reported per second and, for the hidden states, while hidden.
//
// Figures from one run on a shared machine: compare states and builds measured together.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');

function usage(problem) {
  if (problem) console.error(`measure-idle-web: ${problem}`);
  console.error('usage: node scripts/measure-idle-web.mjs [--site DIR] [--seconds N] [--chromium PATH]');
  process.exit(2);
}

const options = { site: path.join(root, 'build-web/site'), seconds: 10, chromium: process.env.CHROMIUM ?? '/usr/bin/chromium' };
for (let i = 2; i < process.argv.length; ++i) {
  const [name, inline] = process.argv[i].split(/=(.*)/s, 2);
  const value = () => inline ?? process.argv[++i] ?? usage(`${name} needs a value`);
  if (name === '--site') options.site = path.resolve(value());
  else if (name === '--seconds') options.seconds = Number(value());
  else if (name === '--chromium') options.chromium = value();
  else if (name === '--help' || name === '-h') usage();
  else usage(`unknown argument ${process.argv[i]}`);
}
if (!(options.seconds > 0)) usage('--seconds takes a number of seconds above 0');
if (!existsSync(path.join(options.site, 'index.html'))) usage(`no site in ${options.site}: build it with scripts/build-web.sh`);

let puppeteer;
try {
  puppeteer = createRequire(path.join(root, 'tests/web/package.json'))('puppeteer-core');
} catch {
  console.error('measure-idle-web: puppeteer-core is missing: run npm ci in tests/web');
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

async function waitFor(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Counts, from the page's very start, what it draws on its canvas and what sound it makes,
// and how much of each while the tab is hidden.
function watchPage() {
  const seen = (window.fogloomSeen = { draws: 0, hiddenDraws: 0, sound: 0, hiddenSound: 0 });
  const hidden = () => document.visibilityState === 'hidden';
  for (const name of ['putImageData', 'drawImage']) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      if (this.canvas && this.canvas.id === 'screen') {
        ++seen.draws;
        if (hidden()) ++seen.hiddenDraws;
      }
      return original.apply(this, args);
    };
  }
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = create.apply(this, args);
    let handler = null;
    const counting = (event) => {
      const samples = event.outputBuffer.getChannelData(0);
      let sound = 0;
      for (let i = 0; i < samples.length; ++i) if (samples[i] !== 0) ++sound;
      seen.sound += sound;
      if (hidden()) seen.hiddenSound += sound;
    };
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => handler,
      set: (h) => {
        handler = h;
        node.addEventListener('audioprocess', h);
        node.addEventListener('audioprocess', counting);
      },
    });
    return node;
  };
}

const saveOffered = (page) => page.evaluate(() => getComputedStyle(document.getElementById('save')).display !== 'none');
const onMenu = (page) => page.evaluate(() => document.getElementById('said').textContent.includes('Please Choose'));
const drawing = (page) => page.evaluate(() => window.fogloomSeen.draws > 0);

const states = [
  { name: 'shape menu', query: '?seed=7&quiet', ready: onMenu },
  // (Not quiet: the picture's tone sounds, and the files are written, before the measurement.)
  { name: 'finished picture waiting', query: '?kind=squares&layers=10&seed=7', ready: saveOffered, settle: 5000 },
  { name: 'demo holding a picture', query: () => `?demo&seed=3&hold=${Math.ceil(options.seconds) + 120}`, ready: saveOffered, settle: 5000 },
  { name: 'hidden tab, menu', query: '?seed=7&quiet', ready: onMenu, hide: true },
  { name: 'hidden tab, demo', query: '?demo&seed=3', ready: drawing, hide: true },
];

async function cpuTimes(session) {
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  let page = 0;
  let all = 0;
  for (const p of processInfo) {
    all += p.cpuTime;
    if (p.type === 'renderer') page += p.cpuTime;
  }
  return { page, all };
}

async function main() {
  const port = await freePort();
  const server = spawn(path.join(root, 'scripts/serve-web.sh'), [String(port)], {
    env: { ...process.env, FOGLOOM_SITE: options.site },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}/`;
  let browser;
  try {
    await waitFor('the server', async () => {
      try {
        return (await fetch(base)).ok;
      } catch {
        return false;
      }
    }, 20);
    browser = await puppeteer.launch({
      executablePath: options.chromium,
      headless: true,
      args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--window-size=600,1000'],
    });
    const system = await browser.target().createCDPSession();
    const rows = [];
    for (const state of states) {
      const page = await browser.newPage();
      await page.setViewport({ width: 600, height: 1000 });
      await page.evaluateOnNewDocument(watchPage);
      const query = typeof state.query === 'function' ? state.query() : state.query;
      await page.goto(base + query);
      await waitFor(state.name, () => state.ready(page), 120);
      await sleep(state.settle ?? 1000);
      let front = null;
      if (state.hide) {
        front = await browser.newPage();
        await front.bringToFront();
        const visibility = await page.evaluate(() => document.visibilityState);
        if (visibility !== 'hidden') throw new Error(`the tab behind another is "${visibility}", not hidden`);
        // The browser's throttling of hidden tabs sets in.
        await sleep(1000);
      }
      const seenBefore = await page.evaluate(() => ({ ...window.fogloomSeen }));
      const before = await cpuTimes(system);
      const started = performance.now();
      await sleep(options.seconds * 1000);
      const after = await cpuTimes(system);
      const seconds = (performance.now() - started) / 1000;
      const seenAfter = await page.evaluate(() => ({ ...window.fogloomSeen }));
      if (state.hide && (await page.evaluate(() => document.visibilityState)) !== 'hidden') throw new Error('the tab came to the front');
      rows.push({
        state: state.name,
        page: ((after.page - before.page) / seconds) * 100,
        all: ((after.all - before.all) / seconds) * 100,
        drawsPerSecond: (seenAfter.draws - seenBefore.draws) / seconds,
        hiddenDraws: state.hide ? seenAfter.hiddenDraws : null,
        hiddenSound: state.hide ? seenAfter.hiddenSound : null,
      });
      await front?.close();
      await page.close();
    }
    print(rows);
  } finally {
    await browser?.close();
    server.kill();
  }
}

function print(rows) {
  const header = ['state', 'page CPU %', 'all CPU %', 'draw calls/s', 'drawn hidden', 'sound hidden'];
  const cells = rows.map((r) => [
    r.state,
    r.page.toFixed(1),
    r.all.toFixed(1),
    r.drawsPerSecond.toFixed(1),
    r.hiddenDraws === null ? '-' : String(r.hiddenDraws),
    r.hiddenSound === null ? '-' : String(r.hiddenSound),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
  const line = (c) => c.map((v, i) => (i === 0 ? v.padEnd(widths[i]) : v.padStart(widths[i]))).join('  ');
  console.log(`Idle cost of the browser build, ${options.seconds} s a state (% of one core; page = Chromium's renderer processes, all = every Chromium process)`);
  console.log(line(header));
  for (const c of cells) console.log(line(c));
  console.log('(drawn hidden: draw calls on the canvas while the tab was hidden; sound hidden: samples of sound handed to the output while hidden)');
}

main().catch((error) => {
  console.error(`measure-idle-web: ${error.message}`);
  process.exit(1);
});
