// What the hostile claims of the shared fixtures cost readPreview, beside a
// genuine picture of a size a claim could give (8200 x 8200 at 1 bit): for
// each drawing, in a Node process of its own, the time of the call and the
// process's peak resident memory, with the library's limit and without one
// (maxPixels: Infinity); then, when puppeteer-core and Chromium are there,
// the longest gap of a 10 ms timer on the page while it decodes each.
// A benchmark, not a test: it prints figures and asserts nothing.
// Usage: CDR_FIXTURES=FOLDER node web/bench/hostile.mjs (after
// scripts/build-web.sh; the leg's folders are the defaults:
// CDR_WEB_BUILD=build/web, CDR_WEB_TEST_MODULES=build/web-test,
// CDR_CHROMIUM=/usr/bin/chromium)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { bareHeader } from '../tests/drawings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(process.env.CDR_WEB_BUILD ?? join(root, 'build/web'));
const modules = process.env.CDR_WEB_TEST_MODULES ?? join(root, 'build/web-test');
const chromium = process.env.CDR_CHROMIUM ?? '/usr/bin/chromium';
const fixtures = process.env.CDR_FIXTURES;
if (!fixtures) throw new Error('CDR_FIXTURES is not set (scripts/legs/lib/fixtures.sh makes the folder)');

const work = mkdtempSync(join(tmpdir(), 'cdr-hostile-'));
const names = readFileSync(join(fixtures, 'manifest.tsv'), 'utf8').split('\n').slice(1)
  .map((line) => line.split('\t')[0]).filter((name) => name.startsWith('hostile-'));
const drawings = names.map((name) => [name, join(fixtures, `${name}.cdr`)]);

// A genuine 8200 x 8200 1-bit preview, stripes of 16 pixels.
const rowBytes = 1028;
const head = bareHeader({ width: 8200, height: 8200, bits: 1 }, [0, 0, 0, 0, 255, 255, 255, 0]);
const genuine = new Uint8Array(head.length + rowBytes * 8200);
genuine.set(head);
for (let y = 0; y < 8200; y++) genuine.fill((y >> 4) & 1 ? 0xff : 0x0f, head.length + y * rowBytes, head.length + y * rowBytes + 1025);
writeFileSync(join(work, 'genuine-8200.cdr'), genuine);
drawings.push(['genuine 8200 x 8200, 1 bit', join(work, 'genuine-8200.cdr')]);

// One call in a fresh process: its outcome, time and peak memory.
function measure(file, limit) {
  const script = `
    import { readFileSync } from 'node:fs';
    const { readPreview } = await import(${JSON.stringify(pathToFileURL(join(build, 'cdrreader.mjs')).href)});
    const bytes = readFileSync(${JSON.stringify(file)});
    const start = performance.now();
    const said = await readPreview(bytes, ${limit}).then((p) => 'OK ' + p.width + ' x ' + p.height, (e) => e.code ?? e.message.slice(0, 18));
    const ms = performance.now() - start;
    console.log(JSON.stringify({ said, ms, peak: process.resourceUsage().maxRSS / 1024 }));`;
  return JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' }));
}

console.log('readPreview under Node, a process a call: outcome, time, peak resident memory');
for (const [name, file] of drawings) {
  for (const [what, limit] of [['limit', '{}'], ['no limit', '{ maxPixels: Infinity }']]) {
    const { said, ms, peak } = measure(file, limit);
    console.log(`  ${name.padEnd(40)} ${what.padEnd(8)} ${said.padEnd(18)} ${ms.toFixed(0).padStart(6)} ms ${peak.toFixed(0).padStart(6)} MB`);
  }
}

const puppeteerAt = join(modules, 'node_modules/puppeteer-core');
if (!existsSync(puppeteerAt) || !existsSync(chromium)) {
  console.log(`the page: skipped (no ${existsSync(chromium) ? puppeteerAt : chromium})`);
} else {
  const puppeteer = createRequire(join(modules, 'package.json'))('puppeteer-core');
  const types = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    try {
      const body = readFileSync(join(build, path === '/' ? 'index.html' : path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'text/html' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const args = ['--disable-gpu'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    userDataDir: mkdtempSync(join(work, 'chromium-')) });
  console.log("the page: a 10 ms timer's longest gap while a drawing is decoded, and the time until its card is filled");
  for (const [name, file] of drawings) {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    await page.evaluate(() => {
      let last = performance.now();
      window.longestGap = 0;
      setInterval(() => {
        const now = performance.now();
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
      }, 10);
    });
    const start = Date.now();
    await (await page.$('#files')).uploadFile(file);
    await page.waitForFunction(() => {
      const figure = document.querySelector('#results figure');
      return figure && !figure.hasAttribute('aria-busy');
    }, { timeout: 0, polling: 20 });
    const gap = await page.evaluate(() => window.longestGap);
    console.log(`  ${name.padEnd(40)} longest gap ${gap.toFixed(0).padStart(5)} ms, card filled after ${Date.now() - start} ms`);
    await page.close();
  }
  await browser.close();
  server.close();
}
rmSync(work, { recursive: true, force: true });
