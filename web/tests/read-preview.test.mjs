// readPreview under Node, for what the shared fixtures (fixtures.test.mjs)
// do not hold: the forms of bytes and options it takes, the description a
// refusal carries, the pixel limit and progress options, calls that
// overlap, the heap a large picture costs, and the shared corpus's expected
// pictures. The module is taken from CDR_WEB_BUILD (default build/web).
// Run: node --test web/tests/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { bareHeader, firstDifference, forms, picture, prefixBytes, readPpm } from './drawings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.CDR_WEB_BUILD ?? join(root, 'build/web');
const shared = process.env.CDR_SHARED_DIR ?? join(root, '../shared');
const { readPreview, PreviewError } = await import(pathToFileURL(join(build, 'cdrreader.mjs')).href);

function assertPicture(result, expected) {
  const { width, height, bits, compression } = expected;
  assert.deepEqual(
    { width: result.width, height: result.height, bitsPerPixel: result.bitsPerPixel, compression: result.compression },
    { width, height, bitsPerPixel: bits, compression });
  assert.ok(result.rgba instanceof Uint8ClampedArray, 'rgba is a Uint8ClampedArray');
  assert.equal(firstDifference(result.rgba, expected.rgba, width), null);
}

// The reason readPreview gives, or a note that it resolved.
async function reasonFor(bytes) {
  try {
    const result = await readPreview(bytes);
    return `resolved with ${result.width} x ${result.height}`;
  } catch (error) {
    assert.ok(error instanceof Error);
    assert.ok(!(error instanceof WebAssembly.RuntimeError), `a trap: ${error.message}`);
    return error.message;
  }
}

describe('what readPreview takes and gives', () => {
  it('takes the bytes as an ArrayBuffer or any typed array view', async () => {
    const expected = picture('pal4', 7, 5);
    const padded = new Uint8Array(expected.bytes.length + 10);
    padded.set(expected.bytes, 3);
    assertPicture(await readPreview(expected.bytes.slice().buffer), expected);
    assertPicture(await readPreview(padded.subarray(3, 3 + expected.bytes.length)), expected);
    assertPicture(await readPreview(new DataView(padded.buffer, 3, expected.bytes.length)), expected);
    await assert.rejects(readPreview('drawing.cdr'), TypeError);
    await assert.rejects(readPreview(undefined), TypeError);
  });

  it('reads the bundled sample', async () => {
    const result = await readPreview(readFileSync(join(root, 'examples/sample.cdr')));
    assert.deepEqual([result.width, result.height, result.bitsPerPixel, result.compression], [320, 240, 8, 'none']);
    assert.equal(result.rgba.length, 320 * 240 * 4);
    assert.ok(result.rgba.every((v, i) => i % 4 !== 3 || v === 255), 'alpha is 255 everywhere');
  });

  it('a drawing that opens carries its description: positive height, and whether it is stored top row first', async () => {
    const header8 = { width: 16, height: 4, bits: 8 };
    const upside = await readPreview(bareHeader({ ...header8, height: -4 }, new Array(1024 + 64).fill(1))).catch((e) => e);
    assert.ok(upside instanceof PreviewError);
    assert.deepEqual([upside.name, upside.code], ['PreviewError', 'TOP_DOWN']);
    assert.deepEqual(upside.preview, { width: 16, height: 4, topDown: true, bitsPerPixel: 8, compression: 'none',
      compressionName: 'no compression' });
    const cut = await readPreview(picture('rgb565', 30, 12, { truncateRows: 5 }).bytes).catch((e) => e);
    assert.deepEqual([cut.code, cut.rowsArrived, cut.preview.height, cut.preview.compressionName],
      ['ENDED_EARLY', 5, 12, 'bit fields']);
    const text = await readPreview(new TextEncoder().encode('text')).catch((e) => e);
    assert.deepEqual([text.code, text.preview], ['NOT_RIFF', null]);
    const whole = await readPreview(picture('rle4', 7, 5).bytes);
    assert.deepEqual([whole.topDown, whole.compression, whole.compressionName], [false, 'rle4', 'RLE4']);
  });
});

describe('the pixel limit', () => {
  const small = picture('pal8', 30, 12);
  it("is the caller's when given: over it rejects with the library's words, at it reads", async () => {
    const error = await readPreview(small.bytes, { maxPixels: 359 }).catch((e) => e);
    assert.deepEqual([error.code, error.message, error.preview.width],
      ['TOO_LARGE', 'its preview is larger than this application takes (30 x 12 pixels; the limit is 359 pixels)', 30]);
    assertPicture(await readPreview(small.bytes, { maxPixels: 360 }), small);
  });

  it('is gone with Infinity: a claim over the default then ends on the rows that arrived', async () => {
    // 1 bit, 16384 x 16384 claimed, in 100 bytes.
    const claim = bareHeader({ width: 16384, height: 16384, bits: 1 }, [0, 0, 0, 0, 255, 255, 255, 0, ...new Array(18).fill(0x55)]);
    assert.equal((await readPreview(claim).catch((e) => e)).code, 'TOO_LARGE');
    const error = await readPreview(claim, { maxPixels: Infinity }).catch((e) => e);
    assert.deepEqual([error.code, error.message], ['ENDED_EARLY', 'its preview ends early: 0 of 16384 rows arrived']);
  });

  it('takes only a whole number above 0 or Infinity', async () => {
    for (const maxPixels of [0, -1, 1.5, NaN, '100', null]) {
      await assert.rejects(readPreview(small.bytes, { maxPixels }), RangeError, String(maxPixels));
    }
  });
});

describe('progress', () => {
  it('is told as the bands are placed, up to every row, during the call', async () => {
    const { bytes, height } = picture('rgb24', 300, 700);
    const told = [];
    await readPreview(bytes, { onProgress: (rows, of) => told.push([rows, of]) });
    assert.ok(told.length > 1, `${told.length} calls`);
    assert.deepEqual(told.at(-1), [height, height]);
    assert.ok(told.every(([rows], i) => i === 0 || rows > told[i - 1][0]), 'rows placed go down');
  });

  it("an error thrown by the caller's function comes back from the call", async () => {
    const thrown = new Error('stop');
    await assert.rejects(readPreview(picture('pal1', 8, 4).bytes, { onProgress: () => { throw thrown; } }), (e) => e === thrown);
    await assert.rejects(readPreview(picture('pal1', 8, 4).bytes, { onProgress: 'often' }), TypeError);
  });
});

describe('calls that overlap', () => {
  it('each gets its own picture, and results stay intact after later calls', async () => {
    const cases = Object.keys(forms).map((form, i) => picture(form, 13 + i, 6 + i));
    const bad = picture('pal8', 30, 12, { truncateRows: 5 }).bytes;
    const settled = await Promise.allSettled([...cases.map((c) => readPreview(c.bytes)), readPreview(bad)]);
    const results = settled.slice(0, -1).map((outcome) => outcome.value);
    assert.equal(settled.at(-1).reason.message, 'its preview ends early: 5 of 12 rows arrived');
    const kept = results.map((r) => r.rgba.slice());
    cases.forEach((expected, i) => assertPicture(results[i], expected));
    // More calls, some of them failing, then the first results once more.
    await Promise.allSettled([...cases.map((c) => readPreview(c.bytes)), readPreview(bad), readPreview(bad)]);
    results.forEach((result, i) => {
      assert.equal(firstDifference(result.rgba, kept[i], result.width), null);
      assert.equal(result.rgba.buffer.byteLength, result.rgba.length, 'rgba has a buffer of its own');
    });
    assert.notEqual(results[0].rgba.buffer, (await readPreview(cases[0].bytes)).rgba.buffer);
  });
});

describe('a 6000 x 4000 preview', () => {
  it("decodes with the heap holding no more than the picture's output and the reader's window", () => {
    // In a process of its own, so that the heap starts as the module makes it.
    const script = `
      import { readPreview, heapBytes } from ${JSON.stringify(pathToFileURL(join(build, 'cdrreader.mjs')).href)};
      import { largeRgb24, largeRgb24Difference } from ${JSON.stringify(new URL('./drawings.mjs', import.meta.url).href)};
      const bytes = largeRgb24(6000, 4000);
      const start = await heapBytes();
      const p = await readPreview(bytes);
      const end = await heapBytes();
      console.log(JSON.stringify({ start, end, drawing: bytes.length, output: p.rgba.length,
        form: [p.width, p.height, p.bitsPerPixel, p.compression], difference: largeRgb24Difference(p.rgba, 6000, 4000) }));
    `;
    const said = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' }));
    assert.deepEqual(said.form, [6000, 4000, 24, 'none']);
    assert.equal(said.difference, null);
    const grown = said.end - said.start;
    // The reader's window is about 20 KiB; 64 KiB leaves it room.
    const window = 64 * 1024;
    assert.ok(grown <= said.output + window, `the heap grew by ${grown} bytes`);
    assert.ok(grown < said.drawing, `the heap grew by ${grown} bytes, as much as the drawing`);
  });
});

describe('the shared corpus', { skip: !existsSync(join(shared, 'bmpsuite/MANIFEST.tsv')) && 'no ../shared/bmpsuite' }, () => {
  const corpus = join(shared, 'bmpsuite');
  const lines = existsSync(join(corpus, 'MANIFEST.tsv'))
    ? readFileSync(join(corpus, 'MANIFEST.tsv'), 'utf8').trim().split('\n').slice(1) : [];
  const entries = lines.map((line) => line.split('\t')).map(([file, expect, reference]) => ({ file, expect, reference }));
  const bytesOf = (file) => readFileSync(join(corpus, file));

  it('rows: every picture equals its reference', async () => {
    for (const { file, reference } of entries.filter((e) => e.expect === 'rows')) {
      const result = await readPreview(bytesOf(file));
      const want = readPpm(bytesOf(reference));
      assert.deepEqual([result.width, result.height], [want.width, want.height], file);
      assert.equal(firstDifference(result.rgba, want.rgba, want.width), null, file);
    }
  });

  it("prefix: the rows up to the end code equal the reference's, the rest palette entry 0", async () => {
    for (const { file, reference } of entries.filter((e) => e.expect === 'prefix')) {
      const bytes = bytesOf(file);
      const result = await readPreview(bytes);
      const want = readPpm(bytesOf(reference));
      const rowBytes = want.width * 4;
      const row = (rgba, y) => rgba.subarray(y * rowBytes, (y + 1) * rowBytes);
      // Entry 0 of the stored palette (blue, green, red) after the header.
      const palette = prefixBytes + new DataView(bytes.buffer, bytes.byteOffset).getUint32(prefixBytes, true);
      const blank = [bytes[palette + 2], bytes[palette + 1], bytes[palette], 255];
      let y = want.height - 1;
      while (y >= 0 && firstDifference(row(result.rgba, y), row(want.rgba, y), want.width) === null) y--;
      assert.ok(y < want.height - 1, `${file}: no row equals the reference`);
      for (; y >= 0; y--) {
        const got = row(result.rgba, y);
        for (let x = 0; x < want.width; x++) {
          assert.deepEqual([...got.subarray(x * 4, x * 4 + 4)], blank, `${file}: row ${y}, pixel ${x}`);
        }
      }
    }
  });

  it('b/badpalettesize.cdr ends early, as in every other integration', async () => {
    assert.equal(await reasonFor(bytesOf('b/badpalettesize.cdr')), 'its preview ends early: 0 of 64 rows arrived');
  });

  it('refused and no-rows: reject with a reason', async () => {
    for (const { file } of entries.filter((e) => e.expect === 'refused' || e.expect === 'no-rows')) {
      const said = await reasonFor(bytesOf(file));
      assert.doesNotMatch(said, /^resolved/, file);
      assert.ok(said.length > 10, `${file}: "${said}"`);
    }
  });

  it('safe: resolve with a whole picture or reject with a reason, never trap', async () => {
    for (const { file } of entries.filter((e) => e.expect === 'safe')) {
      try {
        const result = await readPreview(bytesOf(file));
        assert.equal(result.rgba.length, result.width * result.height * 4, file);
      } catch (error) {
        assert.ok(!(error instanceof WebAssembly.RuntimeError) && !/reader stopped/.test(error.message),
          `${file}: ${error.message}`);
        assert.ok(error.message.length > 10, file);
      }
    }
  });
});
