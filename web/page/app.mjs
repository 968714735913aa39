// The page: reads the drawings chosen or dropped, one after another, in
// one module worker (decoder.mjs) so that the page stays responsive, and
// shows each preview on a canvas (at its own size, or a smaller copy of a
// large one) with its description and a PNG download of every pixel, or
// the reason there is none.
const input = document.getElementById('files');
const drop = document.getElementById('drop');
const results = document.getElementById('results');
const status = document.getElementById('status');
const clear = document.getElementById('clear');

const downloads = [];
const decoder = new Worker(new URL('./decoder.mjs', import.meta.url), { type: 'module' });
const pending = new Map();
let lastJob = 0;
let broken = null;
let queue = Promise.resolve();
let shown = 0;
let failed = 0;

// Answers from the worker, by job.
decoder.addEventListener('message', ({ data }) => {
  const job = pending.get(data.id);
  if (!job) return;
  if ('progress' in data) {
    job.onProgress(data.progress);
    return;
  }
  if ('bitmap' in data) {
    job.resolve(data);
    return;
  }
  pending.delete(data.id);
  if (data.error) job.reject(data.error);
  else job.onPng(data.png);
});

// A worker that cannot start (its script or the reader cannot be loaded)
// fails every drawing with that reason rather than leaving them waiting.
decoder.addEventListener('error', (event) => {
  event.preventDefault();
  broken = { message: `the reader could not start here (${event.message || 'its worker did not load'})`, preview: null };
  for (const job of pending.values()) job.reject(broken);
  pending.clear();
});

// Resolves with {preview, bitmap} once the picture is ready; onPng gets its
// PNG (or null) later.
function decode(file, { onProgress, onPng }) {
  if (broken) return Promise.reject(broken);
  lastJob += 1;
  const id = lastJob;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, onProgress, onPng });
    decoder.postMessage({ id, file });
  });
}

function describe({ width, height, topDown, bitsPerPixel, compressionName }) {
  const bits = bitsPerPixel === 1 ? '1 bit' : `${bitsPerPixel} bits`;
  const order = topDown ? ', stored top row first' : '';
  return `${width} × ${height} pixels${order}, ${bits} per pixel, ${compressionName}`;
}

function describeIn(figure, preview) {
  const about = document.createElement('p');
  about.className = 'about';
  about.textContent = describe(preview);
  figure.querySelector('figcaption').append(about);
}

// Pictures smaller than their card are shown enlarged with their pixels
// kept sharp; larger ones are only made smaller, smoothly.
const enlarged = new ResizeObserver((entries) => {
  for (const { target, contentRect } of entries) target.classList.toggle('enlarged', contentRect.width > target.width);
});

function pngName(name) {
  const base = name.split('/').pop();
  return `${base.replace(/\.cdr$/i, '') || base}.png`;
}

function showPicture(figure, name, { preview, bitmap }, link) {
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `Preview of ${name}`);
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  bitmap.close();
  describeIn(figure, preview);
  figure.querySelector('figcaption').append(link);
  figure.prepend(canvas);
  enlarged.observe(canvas);
}

function showError(figure, { message, preview }) {
  if (preview) describeIn(figure, preview);
  const reason = document.createElement('p');
  reason.className = 'error';
  reason.textContent = message;
  figure.append(reason);
}

async function show(file, name, figure) {
  const progress = figure.querySelector('progress');
  progress.setAttribute('aria-label', `Reading ${name}`);
  // The link waits for its PNG, which the worker makes after the picture.
  const link = document.createElement('a');
  link.textContent = 'Download as PNG';
  link.download = pngName(name);
  link.className = 'download';
  link.setAttribute('aria-disabled', 'true');
  const onPng = (blob) => {
    if (!blob) {
      link.replaceWith(Object.assign(document.createElement('span'), { textContent: 'no PNG could be made' }));
      return;
    }
    const url = URL.createObjectURL(blob);
    downloads.push(url);
    link.href = url;
    link.removeAttribute('aria-disabled');
  };
  try {
    showPicture(figure, name, await decode(file, { onProgress: (part) => { progress.value = part; }, onPng }), link);
    shown += 1;
  } catch (error) {
    showError(figure, error);
    failed += 1;
  }
  progress.remove();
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
    // Indeterminate while the drawing waits its turn; then how far its rows are.
    const progress = Object.assign(document.createElement('progress'), { max: 1 });
    progress.setAttribute('aria-label', `${name} waits its turn`);
    figure.append(progress, caption);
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
    enlarged.disconnect();
    results.replaceChildren();
    for (const url of downloads.splice(0)) URL.revokeObjectURL(url);
    shown = 0;
    failed = 0;
    status.textContent = '';
    clear.disabled = true;
  });
});

document.documentElement.dataset.ready = 'true';
