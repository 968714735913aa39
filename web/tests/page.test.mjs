// The page in Debian's headless Chromium, driven by puppeteer-core, served
// from build/web by a server this test starts on 127.0.0.1: drawings set on
// the file chooser, chosen from the keyboard and dropped as a folder; one
// figure a drawing, decoded in the page's one worker; canvas pixels and PNG
// downloads equal to the expected pictures; the descriptions and reasons;
// small previews enlarged with sharp pixels, large ones shown from a smaller
// copy; the page opened as a file saying how to serve it; no request beyond
// the server.
// Environment: CDR_WEB_BUILD (build/web), CDR_WEB_TEST_MODULES (the folder
// whose node_modules holds puppeteer-core, build/web-test), CDR_CHROMIUM
// (/usr/bin/chromium).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { bareHeader, firstDifference, largeRgb24, largeRgb24Difference, picture } from './drawings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.CDR_WEB_BUILD ?? join(root, 'build/web');
const modules = process.env.CDR_WEB_TEST_MODULES ?? join(root, 'build/web-test');
const chromium = process.env.CDR_CHROMIUM ?? '/usr/bin/chromium';
const puppeteer = createRequire(join(modules, 'package.json'))('puppeteer-core');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
};

// A static server for build/web that records every path asked for.
function serve(folder) {
  const asked = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    asked.push(path);
    const file = normalize(join(folder, path === '/' ? 'index.html' : path));
    let body;
    try {
      if (!file.startsWith(folder)) throw new Error('outside');
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({ server, asked })));
}

const work = mkdtempSync(join(tmpdir(), 'cdr-page-'));
// The drawings set on the page: every stored form, the sample, and two
// that have no picture, each with what its figure must show.
const good = [
  ['pal1.cdr', picture('pal1', 37, 11)],
  ['pal4.cdr', picture('pal4', 30, 17)],
  ['pal8.cdr', picture('pal8', 64, 40)],
  ['rgb24.cdr', picture('rgb24', 50, 20)],
  ['rgb565.cdr', picture('rgb565', 21, 13)],
  ['rle8.cdr', picture('rle8', 700, 30)],
  ['rle4.cdr', picture('rle4', 45, 25, { endAfter: 10 })],
];
const bad = [
  ['cut.cdr', picture('pal8', 30, 12, { truncateRows: 5 }).bytes, 'its preview ends early: 5 of 12 rows arrived'],
  ['notes.cdr', new TextEncoder().encode('meeting notes, not a drawing'), 'not a CDR drawing: it is not a RIFF file'],
  ['upside.cdr', bareHeader({ width: 16, height: -4, bits: 8 }, new Array(1024 + 64).fill(1)),
    'its preview is stored top row first, which this reader does not deliver (16 x 4 pixels)'],
];
// What the figures of bad drawings that open say of them.
const badCaptions = {
  'cut.cdr': '30 × 12 pixels, 8 bits per pixel, no compression',
  'upside.cdr': '16 × 4 pixels, stored top row first, 8 bits per pixel, no compression',
};
const captions = {
  'pal1.cdr': '37 × 11 pixels, 1 bit per pixel, no compression',
  'rgb565.cdr': '21 × 13 pixels, 16 bits per pixel, bit fields',
  'rle8.cdr': '700 × 30 pixels, 8 bits per pixel, RLE8',
  'rle4.cdr': '45 × 25 pixels, 4 bits per pixel, RLE4',
};
const paths = {};
for (const [name, drawing] of good) writeFileSync((paths[name] = join(work, name)), drawing.bytes);
for (const [name, bytes] of bad) writeFileSync((paths[name] = join(work, name)), bytes);

let browser;
let origin;
let site;
const requests = [];
const complaints = [];

async function openPage({ width = 1100, height = 900 } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(0);
  await page.setViewport({ width, height });
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => complaints.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') complaints.push(`console: ${message.text()}`);
  });
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  return page;
}

// Waits until count figures are there, each read and, when it has a
// picture, with its PNG link ready.
function settled(page, count) {
  return page.waitForFunction((n) => {
    const figures = [...document.querySelectorAll('#results figure')];
    return figures.length === n && figures.every((f) => !f.hasAttribute('aria-busy') &&
      (f.querySelector('.error') || f.querySelector('a.download[href^="blob:"]')));
  }, { timeout: 0 }, count);
}

// What a figure shows: its canvas's pixels, whether its PNG decodes to
// the same pixels, its caption and its error text.
function figureContents(page, name) {
  return page.evaluate(async (file) => {
    const figure = [...document.querySelectorAll('#results figure')].find((f) => f.dataset.file === file);
    if (!figure) return null;
    const canvas = figure.querySelector('canvas');
    const link = figure.querySelector('a.download');
    const out = {
      error: figure.querySelector('.error')?.textContent ?? null,
      about: figure.querySelector('.about')?.textContent ?? null,
      download: link?.download ?? null,
      progress: figure.querySelectorAll('progress').length,
    };
    if (!canvas) return out;
    const base64 = (pixels) => btoa(Array.from({ length: Math.ceil(pixels.length / 0x8000) },
      (_, i) => String.fromCharCode(...pixels.subarray(i * 0x8000, (i + 1) * 0x8000))).join(''));
    const { width, height } = canvas;
    const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const image = new Image();
    image.src = link.href;
    await image.decode();
    const [pngWidth, pngHeight] = [image.naturalWidth, image.naturalHeight];
    const copy = Object.assign(document.createElement('canvas'), { width: pngWidth, height: pngHeight });
    const context = copy.getContext('2d');
    context.drawImage(image, 0, 0);
    const png = context.getImageData(0, 0, pngWidth, pngHeight).data;
    return {
      ...out,
      width,
      height,
      pngSize: [pngWidth, pngHeight],
      pngSame: png.length === pixels.length && png.every((v, i) => v === pixels[i]),
      png: base64(png),
      pixels: base64(pixels),
      cssWidth: canvas.getBoundingClientRect().width,
      rendering: getComputedStyle(canvas).imageRendering,
    };
  }, name);
}

function assertFigure(contents, name, expected) {
  assert.ok(contents, `no figure for ${name}`);
  assert.equal(contents.error, null, `${name}: ${contents.error}`);
  assert.deepEqual([contents.width, contents.height], [expected.width, expected.height], name);
  const pixels = Uint8ClampedArray.from(Buffer.from(contents.pixels, 'base64'));
  assert.equal(firstDifference(pixels, expected.rgba, expected.width), null, name);
  assert.deepEqual(contents.pngSize, [expected.width, expected.height], `${name}: PNG size`);
  assert.ok(contents.pngSame, `${name}: the PNG holds other pixels than the canvas`);
  assert.equal(contents.download, name.replace(/\.cdr$/, '.png'));
  assert.equal(contents.progress, 0, `${name}: its progress bar stays`);
}

describe('the page in headless Chromium', () => {
  before(async () => {
    site = await serve(resolve(build));
    origin = `http://127.0.0.1:${site.server.address().port}`;
    const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-default-apps'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      timeout: 0,
      userDataDir: mkdtempSync(join(tmpdir(), 'cdr-chromium-')),
      args,
    });
  });

  after(async () => {
    await browser?.close();
    site?.server.close();
    rmSync(work, { recursive: true, force: true });
  });

  it('shows one figure a drawing chosen: pictures, PNGs, descriptions and reasons', async () => {
    const page = await openPage();
    const chosen = [...good.map(([name]) => name), ...bad.map(([name]) => name)];
    const input = await page.$('#files');
    await input.uploadFile(...chosen.map((name) => paths[name]));
    await settled(page, chosen.length);
    const order = await page.$$eval('#results figure', (figures) => figures.map((f) => f.dataset.file));
    assert.deepEqual(order, chosen);
    for (const [name, expected] of good) {
      const contents = await figureContents(page, name);
      assertFigure(contents, name, expected);
      if (captions[name]) assert.equal(contents.about, captions[name]);
    }
    for (const [name, , reason] of bad) {
      const contents = await figureContents(page, name);
      assert.equal(contents.error, reason, name);
      assert.equal(contents.about, badCaptions[name] ?? null, name);
      assert.equal(contents.width, undefined, `${name} has a canvas`);
    }
    assert.match(await page.$eval('#status', (s) => s.textContent), /^7 shown, 3 without a preview$/);
    // Every drawing went through the page's one worker.
    assert.deepEqual(page.workers().map((worker) => new URL(worker.url()).pathname), ['/decoder.mjs']);

    // A second choice adds to the first; Clear empties the page.
    await input.uploadFile(paths['pal8.cdr']);
    await settled(page, chosen.length + 1);
    await page.click('#clear');
    await page.waitForFunction(() => document.querySelectorAll('#results figure').length === 0);
    await page.close();
  });

  it('opens the chooser from the drop zone by keyboard', async () => {
    const page = await openPage();
    // The chooser is caught through a session of the test's own, set up
    // before the key is pressed.
    const session = await page.createCDPSession();
    await session.send('Page.enable');
    await session.send('Page.setInterceptFileChooserDialog', { enabled: true });
    const opened = new Promise((done) => session.once('Page.fileChooserOpened', done));
    await page.focus('#drop');
    await page.keyboard.press('Enter');
    const { mode, backendNodeId } = await opened;
    assert.equal(mode, 'selectMultiple');
    await session.send('DOM.setFileInputFiles', { files: [paths['rgb24.cdr']], backendNodeId });
    await settled(page, 1);
    assertFigure(await figureContents(page, 'rgb24.cdr'), 'rgb24.cdr', good[3][1]);
    await page.close();
  });

  it('takes the drawings of a dropped folder, its subfolders too, and nothing else', async () => {
    const folder = join(work, 'dropped');
    mkdirSync(join(folder, 'inner'), { recursive: true });
    writeFileSync(join(folder, 'b.cdr'), good[1][1].bytes);
    writeFileSync(join(folder, 'readme.txt'), 'not a drawing');
    writeFileSync(join(folder, 'inner', 'a.CDR'), good[4][1].bytes);
    writeFileSync(join(folder, 'inner', 'cut.cdr'), bad[0][1]);
    const page = await openPage();
    const zone = await page.$('#drop');
    const box = await zone.boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const session = await page.createCDPSession();
    const data = { items: [], files: [folder], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await session.send('Input.dispatchDragEvent', { type, ...at, data });
    }
    await settled(page, 3);
    const order = await page.$$eval('#results figure', (figures) => figures.map((f) => f.dataset.file));
    assert.deepEqual(order, ['dropped/b.cdr', 'dropped/inner/a.CDR', 'dropped/inner/cut.cdr']);
    const b = await figureContents(page, 'dropped/b.cdr');
    assert.equal(firstDifference(Uint8ClampedArray.from(Buffer.from(b.pixels, 'base64')), good[1][1].rgba, 30), null);
    assert.equal(b.download, 'b.png');
    assert.equal((await figureContents(page, 'dropped/inner/cut.cdr')).error, bad[0][2]);
    await page.close();
  });

  it('fits a phone, and keeps a screenshot', async () => {
    const phone = await openPage({ width: 390, height: 844 });
    await (await phone.$('#files')).uploadFile(paths['rle8.cdr'], paths['pal8.cdr'], paths['notes.cdr']);
    await settled(phone, 3);
    const fits = await phone.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    assert.ok(fits, 'the page is wider than a phone');
    const rle8 = await figureContents(phone, 'rle8.cdr');
    assert.ok(rle8.cssWidth < 700, 'the 700-pixel picture is not shown smaller');
    assert.equal(rle8.width, 700, 'the canvas does not hold the picture at its own size');
    assert.equal(rle8.rendering, 'auto', 'a picture made smaller is drawn with sharp pixels');
    await phone.close();

    const page = await openPage({ width: 1100, height: 760 });
    const sample = join(work, 'sample.cdr');
    writeFileSync(sample, readFileSync(join(root, 'examples/sample.cdr')));
    await (await page.$('#files')).uploadFile(sample, paths['pal8.cdr'], paths['rgb24.cdr'], paths['rle4.cdr'],
      paths['cut.cdr'], paths['upside.cdr']);
    await settled(page, 6);
    const shot = join(modules, 'page.png');
    await page.screenshot({ path: shot, fullPage: true });
    assert.deepEqual([...readFileSync(shot).subarray(1, 4)], [0x50, 0x4e, 0x47]);
    await page.close();
  });

  it('shows a small preview enlarged to its card with sharp pixels, and says its real size', async () => {
    const page = await openPage();
    await (await page.$('#files')).uploadFile(paths['pal8.cdr']);
    await settled(page, 1);
    const small = await figureContents(page, 'pal8.cdr');
    assertFigure(small, 'pal8.cdr', good[2][1]);
    assert.equal(small.about, '64 × 40 pixels, 8 bits per pixel, no compression');
    const card = await page.$eval('#results figure', (figure) => figure.clientWidth);
    assert.ok(small.cssWidth > 2 * 64 && small.cssWidth <= card, `shown ${small.cssWidth} pixels wide in a ${card}-pixel card`);
    assert.equal(small.rendering, 'pixelated');
    await page.close();
  });

  it('shows a large preview from a smaller copy, and its PNG keeps every pixel', async () => {
    const [width, height] = [3000, 24];
    const large = join(work, 'large.cdr');
    writeFileSync(large, largeRgb24(width, height));
    const page = await openPage();
    await (await page.$('#files')).uploadFile(large);
    await settled(page, 1);
    const shown = await figureContents(page, 'large.cdr');
    assert.equal(shown.error, null);
    assert.equal(shown.about, '3000 × 24 pixels, 24 bits per pixel, no compression');
    assert.deepEqual([shown.width, shown.height], [2048, 16]);
    assert.deepEqual(shown.pngSize, [width, height]);
    assert.equal(largeRgb24Difference(Uint8ClampedArray.from(Buffer.from(shown.png, 'base64')), width, height), null);
    await page.close();
  });

  it('opened as a file, says in the page how to serve it', async () => {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(join(resolve(build), 'index.html')).href, { waitUntil: 'load' });
    await page.waitForFunction(() => !document.getElementById('served').hidden);
    const said = await page.$eval('#served', (note) => note.innerText);
    const folder = /\/build\/web$/.test(resolve(build)) ? 'build/web' : `'${resolve(build)}'`;
    assert.ok(said.includes(`python3 -m http.server -d ${folder} -b 127.0.0.1 8000`), said);
    assert.ok(said.includes('http://127.0.0.1:8000/'), said);
    assert.equal(await page.$eval('.choose', (section) => section.hidden), true, 'the chooser that cannot work is shown');
    await page.close();
  });

  it('asks for nothing but its own files, and says nothing wrong', () => {
    const outside = requests.filter((url) => !url.startsWith(`${origin}/`) && !/^(blob|data|file):/.test(url));
    assert.deepEqual(outside, []);
    const own = new Set(['/', '/app.mjs', '/opened-as-file.js', '/decoder.mjs', '/style.css', '/cdrreader.mjs',
      '/cdrreader-core.mjs', '/cdrreader-core.wasm']);
    assert.deepEqual(site.asked.filter((path) => !own.has(path)), []);
    assert.ok(site.asked.includes('/cdrreader-core.wasm'));
    assert.deepEqual(complaints, []);
  });
});
