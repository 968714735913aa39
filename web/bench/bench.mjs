// Decode times of readPreview under Node beside the native code, in one
// run: the bundled sample (320 x 240, 8 bits) and a 6000 x 4000 24-bit
// preview. readPreview is timed on bytes already in memory and with the
// file read first; natively, the same picture-library call in process
// (native-decode.c, built here against a native build's libraries), and
// cdrpreview as a whole process writing PPM to /dev/null, with its start
// alone (--version) to show what the process costs.
// Usage: node web/bench/bench.mjs [NATIVE-BUILD-FOLDER] (after scripts/build-web.sh
// and a native Release build, build/native by default)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { largeRgb24 } from '../tests/drawings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.CDR_WEB_BUILD ?? join(root, 'build/web');
const { readPreview } = await import(pathToFileURL(join(build, 'cdrreader.mjs')).href);
const native = resolve(process.argv[2] ?? join(root, 'build/native'));
const tool = join(native, 'tools/cdrpreview/cdrpreview');
if (!existsSync(tool)) throw new Error(`no ${tool}: build it, or give another build folder`);

const work = mkdtempSync(join(tmpdir(), 'cdr-bench-'));
const decoder = join(work, 'native-decode');
execFileSync('cc', ['-O2', '-o', decoder, join(root, 'web/bench/native-decode.c'), `-I${join(root, 'picture/include')}`,
  join(native, 'picture/libcdrpicture.a'), join(native, 'host/libcdrhost.a'), `-L${join(native, 'src')}`, '-lcdrreader',
  `-Wl,-rpath,${join(native, 'src')}`, '-lstdc++', '-lm']);
const large = join(work, 'large.cdr');
writeFileSync(large, largeRgb24(6000, 4000));
const sample = join(root, 'examples/sample.cdr');

// The median of runs of an async step, in milliseconds.
async function median(runs, step) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    await step();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(runs / 2)];
}

const run = (args) => () => execFileSync(tool, args, { stdio: ['ignore', 'ignore', 'inherit'] });
const rows = [];
for (const [name, path, runs] of [['sample 320 x 240, 8 bits', sample, 200], ['6000 x 4000, 24 bits', large, 15]]) {
  const bytes = readFileSync(path);
  await readPreview(bytes);
  rows.push({
    drawing: name,
    'readPreview (bytes in memory)': await median(runs, () => readPreview(bytes)),
    'readPreview (file read first)': await median(runs, async () => readPreview(await readFile(path))),
    'native, in process': Number(execFileSync(decoder, [path, String(runs)], { encoding: 'utf8' })),
    'cdrpreview -f ppm -o - >/dev/null': await median(runs, run(['-q', '-f', 'ppm', '-o', '-', path])),
    'cdrpreview --version': await median(runs, run(['--version'])),
  });
}
rmSync(work, { recursive: true, force: true });
console.log(`node ${process.version}, native build ${native}; median milliseconds`);
console.table(rows.map((row) => Object.fromEntries(Object.entries(row)
  .map(([k, v]) => [k, typeof v === 'number' ? +v.toFixed(2) : v]))));
