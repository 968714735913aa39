// The page: reads the drawings chosen or dropped, one after another, and
// shows each preview on a canvas at its own size with its description and
// a PNG download, or the reason there is none.
import { readPreview } from './cdrreader.mjs';

const compressionWords = {
  none: 'no compression',
  rle8: 'RLE8',
  rle4: 'RLE4',
  bitfields: 'bit fields',
};

const input = document.getElementById('files');
const drop = document.getElementById('drop');
const results = document.getElementById('results');
const status = document.getElementById('status');
const clear = document.getElementById('clear');

const downloads = [];
let queue = Promise.resolve();
let shown = 0;
let failed = 0;

function describe({ width, height, bitsPerPixel, compression }) {
  const bits = bitsPerPixel === 1 ? '1 bit' : `${bitsPerPixel} bits`;
  return `${width} × ${height} pixels, ${bits} per pixel, ${compressionWords[compression] ?? compression}`;
}

function pngName(name) {
  const base = name.split('/').pop();
  return `${base.replace(/\.cdr$/i, '') || base}.png`;
}

function showPicture(figure, name, preview) {
  const canvas = document.createElement('canvas');
  canvas.width = preview.width;
  canvas.height = preview.height;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `Preview of ${name}`);
  canvas.getContext('2d').putImageData(new ImageData(preview.rgba, preview.width, preview.height), 0, 0);

  const about = document.createElement('p');
  about.className = 'about';
  about.textContent = describe(preview);
  const link = document.createElement('a');
  link.textContent = 'Download as PNG';
  link.download = pngName(name);
  link.className = 'download';
  link.setAttribute('aria-disabled', 'true');
  canvas.toBlob((blob) => {
    if (!blob) {
      link.replaceWith(Object.assign(document.createElement('span'), { textContent: 'no PNG could be made' }));
      return;
    }
    const url = URL.createObjectURL(blob);
    downloads.push(url);
    link.href = url;
    link.removeAttribute('aria-disabled');
  }, 'image/png');
  figure.querySelector('figcaption').append(about, link);
  figure.prepend(canvas);
}

function showError(figure, message) {
  const reason = document.createElement('p');
  reason.className = 'error';
  reason.textContent = message;
  figure.append(reason);
}

async function show(file, name, figure) {
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    showPicture(figure, name, await readPreview(bytes));
    shown += 1;
  } catch (error) {
    showError(figure, error.message);
    failed += 1;
  }
  figure.removeAttribute('aria-busy');
}

function report(pending) {
  const parts = [`${shown} shown`];
  if (failed) parts.push(`${failed} without a preview`);
  if (pending) parts.push(`${pending} to go`);
  status.textContent = parts.join(', ');
}

// Adds a figure for each entry now, in order, and fills them in turn.
function take(entries) {
  let pending = entries.length;
  for (const { file, name } of entries) {
    const figure = document.createElement('figure');
    figure.dataset.file = name;
    figure.setAttribute('aria-busy', 'true');
    const caption = document.createElement('figcaption');
    const title = document.createElement('span');
    title.className = 'name';
    title.textContent = name;
    caption.append(title);
    figure.append(caption);
    results.append(figure);
    queue = queue.then(() => show(file, name, figure)).then(() => report(--pending));
  }
  clear.disabled = results.childElementCount === 0;
  report(pending);
}

function isDrawing(name) {
  return /\.cdr$/i.test(name);
}

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

// Every drawing below a dropped folder, in name order.
async function walk(entry, into) {
  if (entry.isFile) {
    if (isDrawing(entry.name)) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      into.push({ file, name: entry.fullPath.replace(/^\//, '') });
    }
    return;
  }
  const reader = entry.createReader();
  const children = [];
  for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader)) {
    children.push(...batch);
  }
  children.sort((a, b) => a.name.localeCompare(b.name));
  for (const child of children) await walk(child, into);
}

// Items can be read only while the drop event runs: folders' entries and
// files are taken then, and the folders walked afterwards.
function dropped(transfer) {
  const taken = [...transfer.items]
    .filter((item) => item.kind === 'file')
    .map((item) => ({ entry: item.webkitGetAsEntry?.() ?? null, file: item.getAsFile() }));
  if (taken.length === 0) for (const file of transfer.files) taken.push({ entry: null, file });
  return collect(taken).then(take);
}

async function collect(taken) {
  const entries = [];
  for (const { entry, file } of taken) {
    if (entry?.isDirectory) await walk(entry, entries);
    else if (file) entries.push({ file, name: file.name });
  }
  return entries;
}

input.addEventListener('change', () => {
  take([...input.files].map((file) => ({ file, name: file.name })));
  input.value = '';
});

drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  dropped(event.dataTransfer).catch((error) => {
    status.textContent = `The dropped items could not be read: ${error.message}`;
  });
});
drop.addEventListener('click', () => input.click());
drop.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    input.click();
  }
});

// A drop beside the zone would open the drawing in place of the page.
for (const type of ['dragover', 'drop']) {
  window.addEventListener(type, (event) => {
    if (!drop.contains(event.target)) event.preventDefault();
  });
}

clear.addEventListener('click', () => {
  queue = queue.then(() => {
    results.replaceChildren();
    for (const url of downloads.splice(0)) URL.revokeObjectURL(url);
    shown = 0;
    failed = 0;
    status.textContent = '';
    clear.disabled = true;
  });
});

document.documentElement.dataset.ready = 'true';
