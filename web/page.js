// The page around the program (fogloom.js): the program's arguments from the address, the
// canvas at the largest whole scale that fits the browser window, each finished picture
// offered as a PNG file, and the page that says the program has ended.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const message = document.getElementById('message');
  const save = document.getElementById('save');
  // Where the program saves its finished pictures (--save), in its in-memory file system.
  const pictureFolder = '/pictures';

  // The address's parameters as the program's options: ?seed=7&quiet is --seed=7 --quiet.
  // The program's own option parsing judges the values.
  const withValue = ['seed', 'hold', 'scale'];
  const flags = ['demo', 'quiet'];
  const params = new URLSearchParams(location.search);
  const args = [];
  for (const [name, value] of params) {
    if (withValue.includes(name)) args.push(`--${name}=${value}`);
    else if (flags.includes(name)) args.push(value === '' ? `--${name}` : `--${name}=${value}`);
  }
  args.push(`--save=${pictureFolder}`);

  // The canvas follows the size SDL gives it (272 x 480 times the program's scale); shown at
  // the largest whole multiple of that which fits, or as it is when the address asks for a
  // scale, centred on black.
  const scaleAsked = params.has('scale');
  function fit() {
    const w = canvas.width, h = canvas.height;
    if (w <= 1 || h <= 1) return;  // between two windows
    const room = Math.max(1, Math.floor(Math.min(innerWidth / w, innerHeight / h)));
    const k = scaleAsked ? 1 : room;
    canvas.style.width = `${w * k}px`;
    canvas.style.height = `${h * k}px`;
    canvas.style.left = `${Math.max(0, Math.floor((innerWidth - w * k) / 2))}px`;
    canvas.style.top = `${Math.max(0, Math.floor((innerHeight - h * k) / 2))}px`;
  }
  new MutationObserver(fit).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
  addEventListener('resize', fit);
  fit();

  // The finished pictures: the newest PNG is offered for download; the rest is let go.
  let pictureUrl = null;
  function collectPictures() {
    const fs = Module.FS;
    if (!fs) return;
    let names;
    try {
      names = fs.readdir(pictureFolder);
    } catch (e) {
      return;
    }
    for (const name of names) {
      if (name.startsWith('.')) continue;  // ".", "..", and files still being written
      const path = `${pictureFolder}/${name}`;
      if (name.endsWith('.png')) {
        const bytes = fs.readFile(path);
        if (pictureUrl) URL.revokeObjectURL(pictureUrl);
        pictureUrl = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
        save.href = pictureUrl;
        save.download = name;
        save.style.display = 'block';
      }
      fs.unlink(path);
    }
  }
  const collecting = setInterval(collectPictures, 200);

  // The program's last words: a bad parameter or a failure is its first line on stderr.
  const errors = [];
  function ended(status, problem) {
    clearInterval(collecting);
    canvas.style.display = 'none';
    save.style.display = 'none';
    const line = document.createElement('p');
    const again = document.createElement('a');
    if (status === 0) {
      line.textContent = 'Fogloom has ended.';
      again.href = location.href;
      again.textContent = 'Start again';
    } else {
      line.textContent = problem || errors.find((l) => l.startsWith('fogloom: ')) || `Fogloom stopped (status ${status}).`;
      again.href = location.pathname;
      again.textContent = 'Start with no options';
    }
    line.id = 'ended';
    message.replaceChildren(line, again);
    message.style.display = 'flex';
    document.title = 'Fogloom';
  }

  window.Module = {
    canvas,
    arguments: args,
    preRun: [
      () => {
        Module.FS.mkdir(pictureFolder);
        // SDL names its window's canvas "#canvas": it is this page's #screen.
        specialHTMLTargets['#canvas'] = canvas;
      },
    ],
    print: (text) => console.log(text),
    printErr: (text) => {
      errors.push(text);
      console.warn(text);
    },
    onExit: (status) => ended(status),
    onAbort: (what) => ended(1, `Fogloom stopped: ${what}`),
  };
})();
