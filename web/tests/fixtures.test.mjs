// readPreview over the shared fixtures (the folder in CDR_FIXTURES: each
// NAME.cdr, its expected picture NAME.ppm and its row in manifest.tsv):
// every drawing gives the manifest's status, reason and description, and a
// delivered picture equals NAME.ppm; the same whether the bytes come as a
// Uint8Array, an ArrayBuffer or a view into a larger buffer. The hostile
// claims (rows named hostile-*) are asserted once more on their own: each
// call ends with its outcome and leaves the next call unharmed.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { firstDifference, readPpm } from './drawings.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.CDR_WEB_BUILD ?? join(root, 'build/web');
const fixtures = process.env.CDR_FIXTURES;
const manifest = fixtures && join(fixtures, 'manifest.tsv');
const skip = !fixtures ? 'CDR_FIXTURES is not set (scripts/legs/lib/fixtures.sh makes the folder)'
  : !existsSync(manifest) && `no manifest.tsv in ${fixtures}`;
const { readPreview, PreviewError } = await import(pathToFileURL(join(build, 'cdrreader.mjs')).href);

// The picture library delivers a picture for these; readPreview resolves
// only for OK and refuses the rest, rows that stopped early being no
// picture to show.
const delivered = new Set(['CDRP_OK', 'CDRP_ENDED_EARLY', 'CDRP_RUN_LENGTH_JUMP']);

function rows() {
  if (skip) return [];
  const [columns, ...lines] = readFileSync(manifest, 'utf8').split('\n').filter((line) => line !== '');
  const names = columns.split('\t');
  return lines.map((line) => Object.fromEntries(line.split('\t').map((field, i) => [names[i], field])));
}

// What a call came to, in the manifest's terms.
async function outcome(bytes) {
  try {
    const p = await readPreview(bytes);
    return { status: 'CDRP_OK', message: '', width: p.width, height: p.height, topDown: p.topDown, rgba: p.rgba };
  } catch (error) {
    assert.ok(error instanceof PreviewError, `not a PreviewError: ${error.stack}`);
    const d = error.preview;
    return {
      status: `CDRP_${error.code}`, message: error.message, width: d?.width ?? '-', height: d?.height ?? '-',
      topDown: d ? d.topDown : null, rowsArrived: error.rowsArrived,
    };
  }
}

function expected(row) {
  const described = row.width !== '-';
  return {
    status: row.status, message: row.message,
    width: described ? Number(row.width) : '-', height: described ? Number(row.height) : '-',
    topDown: described ? row.top_down === '1' : null,
  };
}

const brief = ({ status, message, width, height }) => ({ status, message, width, height });

function assertOutcome(got, row) {
  const { rgba, rowsArrived, ...said } = got;
  assert.deepEqual(said, expected(row), row.name);
  if (row.status === 'CDRP_ENDED_EARLY' || row.status === 'CDRP_RUN_LENGTH_JUMP') {
    assert.equal(rowsArrived, Number(row.rows_arrived), `${row.name}: rows arrived`);
  }
  if (row.status === 'CDRP_OK') {
    const want = readPpm(readFileSync(join(fixtures, `${row.name}.ppm`)));
    assert.deepEqual([want.width, want.height], [got.width, got.height], `${row.name}: the PPM's size`);
    assert.equal(firstDifference(rgba, want.rgba, want.width), null, `${row.name}: pixels`);
  }
}

// The same bytes as readPreview takes them: a Uint8Array, an ArrayBuffer of
// their own, and a view into the middle of a larger buffer.
function forms(bytes) {
  const padded = new Uint8Array(bytes.length + 9).fill(0xa5);
  padded.set(bytes, 4);
  return [
    ['Uint8Array', new Uint8Array(bytes)],
    ['ArrayBuffer', new Uint8Array(bytes).buffer],
    ['a DataView inside a larger buffer', new DataView(padded.buffer, 4, bytes.length)],
  ];
}

describe('the shared fixtures', { skip }, () => {
  const table = rows();

  it('the manifest lists drawings, hostile claims among them', () => {
    assert.ok(table.length > 10, `${table.length} rows`);
    assert.ok(table.some((row) => row.name.startsWith('hostile-')), 'no hostile-* rows');
    for (const row of table) {
      if (delivered.has(row.status)) assert.ok(existsSync(join(fixtures, `${row.name}.ppm`)), `${row.name}.ppm`);
    }
  });

  it("every drawing: the manifest's status, reason and description, and NAME.ppm's pixels", async () => {
    for (const row of table) assertOutcome(await outcome(readFileSync(join(fixtures, `${row.name}.cdr`))), row);
  });

  it('every drawing: the same outcome whatever form its bytes come in', async () => {
    for (const row of table) {
      for (const [form, bytes] of forms(readFileSync(join(fixtures, `${row.name}.cdr`)))) {
        assert.deepEqual(brief(await outcome(bytes)), brief(expected(row)), `${row.name} as ${form}`);
      }
    }
  });
});

describe('hostile claims', { skip }, () => {
  const hostile = rows().filter((row) => row.name.startsWith('hostile-'));
  const sample = readFileSync(join(root, 'examples/sample.cdr'));
  // Without a limit, the claim itself no longer refuses: what is spent then
  // follows the bytes. Each ends with the rows that arrived, or finds no
  // memory for an output its arrived rows would need; none resolves.
  const unbounded = new Set(['ENDED_EARLY', 'RUN_LENGTH_JUMP', 'NO_MEMORY']);
  for (const row of hostile) {
    it(`${row.name}: ${row.status.replace(/^CDRP_/, '')}; without a limit, ends on what arrived`, async () => {
      const bytes = readFileSync(join(fixtures, `${row.name}.cdr`));
      assertOutcome(await outcome(bytes), row);
      const error = await readPreview(bytes, { maxPixels: Infinity }).then(() => null, (e) => e);
      assert.ok(error instanceof PreviewError && unbounded.has(error.code), `${row.name}: ${error?.code}: ${error?.message}`);
      const after = await readPreview(sample);
      assert.deepEqual([after.width, after.height, after.rgba.length], [320, 240, 320 * 240 * 4]);
    });
  }

  it('leave this process below 512 MB at its peak', () => {
    // Every claim here is of gigabytes at least; the fixtures' largest
    // genuine picture is 300 x 200.
    const peak = process.resourceUsage().maxRSS * 1024;
    assert.ok(peak < 512 * 1024 * 1024, `peak resident memory ${Math.round(peak / 1048576)} MB`);
  });
});
