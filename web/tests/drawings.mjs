// Drawings made in memory for what the shared fixtures do not hold (the
// page's cases, the options, overlapping calls, a large picture), each with
// the picture it must decode to: a 22-byte RIFF start, "DISP" at bytes 22
// to 25, the preview's DIB at byte 34, then a little drawing data. Pictures
// come from a pattern and are encoded into each stored form here,
// independently of the reader.

const ascii = (text) => [...text].map((c) => c.charCodeAt(0));
const u16 = (v) => [v & 255, (v >>> 8) & 255];
const u32 = (v) => [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, (v >>> 24) & 255];

export const prefixBytes = 34;

// The DIB header: 40 bytes, or the 12-byte core form.
function dibHeader({ headerSize = 40, width, height, bits, compression = 0, coloursUsed = 0 }) {
  if (headerSize === 12) return [...u32(12), ...u16(width), ...u16(height), ...u16(1), ...u16(bits)];
  const header = [...u32(headerSize), ...u32(width), ...u32(height), ...u16(1), ...u16(bits), ...u32(compression),
    ...u32(0), ...u32(3780), ...u32(3780), ...u32(coloursUsed), ...u32(0)];
  while (header.length < headerSize) header.push(0);
  return header;
}

// A drawing whose preview's DIB is dib (an array of bytes).
function drawing(dib, { tail = true } = {}) {
  const body = [...dib];
  const disp = [...u32(body.length), ...body];
  const bytes = [...ascii('RIFF'), ...u32(0), ...ascii('CDR9'), ...ascii('vrsn'), ...u32(2), ...u16(900),
    ...ascii('DISP'), ...u32(disp.length), ...disp];
  if (tail) bytes.push(...ascii('LIST'), ...u32(8), ...ascii('doc '), ...u32(0));
  return Uint8Array.from(bytes);
}

// A palette of n colours (red, green, blue) with entry 0 a dark blue.
function paletteOf(n) {
  return Array.from({ length: n }, (_, i) => [(i * 37 + 11) & 255, (255 - i * 13) & 255, (i * 71 + 90) & 255]);
}

const storedPalette = (colours, entryBytes = 4) =>
  colours.flatMap(([r, g, b]) => (entryBytes === 4 ? [b, g, r, 0] : [b, g, r]));

const padTo4 = (row) => {
  while (row.length % 4) row.push(0);
  return row;
};

// One row of indices packed at bits per pixel, the leftmost pixel highest.
function packRow(indices, bits) {
  const out = [];
  const perByte = 8 / bits;
  for (let x = 0; x < indices.length; x += perByte) {
    let byte = 0;
    for (let k = 0; k < perByte; k++) byte |= (indices[x + k] ?? 0) << (8 - bits * (k + 1));
    out.push(byte);
  }
  return padTo4(out);
}

// Run-length encoders of the published forms, for stored rows (bottom row
// first) of indices. Each row ends with 0,0, the picture with 0,1 unless
// endAfter says after which stored row it ends early.
function encodeRunLength(rows, bits, { endAfter = null, jumpAt = null } = {}) {
  const out = [];
  const pairByte = (c) => (bits === 8 ? c : (c << 4) | c);
  const literal = (values) => {
    const bytes = bits === 8 ? [...values] : packRow(values, 4).slice(0, Math.ceil(values.length / 2));
    out.push(0, values.length, ...bytes);
    if (bytes.length % 2) out.push(0);
  };
  rows.forEach((row, y) => {
    if (y === jumpAt) out.push(0, 2, 1, 1);
    let x = 0;
    while (x < row.length) {
      let run = 1;
      while (x + run < row.length && run < 255 && row[x + run] === row[x]) run++;
      if (run >= 3) {
        out.push(run, pairByte(row[x]));
        x += run;
        continue;
      }
      let end = x + 1;
      while (end < row.length && end - x < 255 && row[end] !== row[end - 1]) end++;
      if (end - x >= 3) literal(row.slice(x, end));
      else for (let i = x; i < end; i++) out.push(1, pairByte(row[i]));
      x = end;
    }
    if (y === endAfter) out.push(0, 1);
    else out.push(0, 0);
  });
  if (endAfter === null) out.push(0, 1);
  return out;
}

// The pattern's index at (x, y), counted from the top: runs and changes.
const patternIndex = (x, y, n) => (x % 7 === 3 ? (x * y + 1) % n : ((x >> 2) + y) % n);
const patternRgb = (x, y) => [(x * 5 + y) & 255, (y * 9 + 40) & 255, (x ^ (y * 3)) & 255];

// Top-down rows of indices for a width x height picture.
const indexRows = (width, height, n) =>
  Array.from({ length: height }, (_, y) => Array.from({ length: width }, (_, x) => patternIndex(x, y, n)));

function rgbaOfIndices(rows, colours) {
  const rgba = [];
  for (const row of rows) for (const i of row) rgba.push(...colours[i], 255);
  return Uint8ClampedArray.from(rgba);
}

// The stored forms: bits, compression name, and how the DIB is made.
export const forms = {
  pal1: { bits: 1, compression: 'none' },
  pal4: { bits: 4, compression: 'none' },
  pal8: { bits: 8, compression: 'none' },
  pal8core: { bits: 8, compression: 'none', headerSize: 12 },
  rgb24: { bits: 24, compression: 'none' },
  rgb565: { bits: 16, compression: 'bitfields' },
  rle8: { bits: 8, compression: 'rle8' },
  rle4: { bits: 4, compression: 'rle4' },
};

const compressionCode = { none: 0, rle8: 1, rle4: 2, bitfields: 3 };

// A drawing of form, width x height, with its expected picture. For the
// run-length forms, endAfter ends the rows early with the picture's end
// code (rows after it are palette entry 0) and jumpAt puts a jump before a
// stored row; truncateRows keeps only that many whole stored rows of an
// uncompressed form.
export function picture(formName, width, height, options = {}) {
  const form = forms[formName];
  const { bits, headerSize = 40 } = form;
  const compression = compressionCode[form.compression];
  const header = dibHeader({ headerSize, width, height, bits, compression });
  let between = [];
  let pixels;
  let rgba;
  let colours = null;
  if (bits <= 8) {
    colours = paletteOf(1 << bits);
    between = storedPalette(colours, headerSize === 12 ? 3 : 4);
    const rows = indexRows(width, height, colours.length);
    const stored = [...rows].reverse();
    if (compression === 0) {
      pixels = stored.flatMap((row) => packRow(row, bits));
    } else {
      pixels = encodeRunLength(stored, bits, options);
      if (options.endAfter !== undefined) {
        for (let y = options.endAfter + 1; y < height; y++) stored[y] = stored[y].map(() => 0);
        rows.splice(0, rows.length, ...[...stored].reverse());
      }
    }
    rgba = rgbaOfIndices(rows, colours);
  } else {
    const expected = [];
    const stored = [];
    for (let y = height - 1; y >= 0; y--) {
      const row = [];
      for (let x = 0; x < width; x++) {
        const [r, g, b] = patternRgb(x, y);
        if (bits === 24) row.push(b, g, r);
        else row.push(...u16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
      }
      stored.push(...padTo4(row));
    }
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const [r, g, b] = patternRgb(x, y);
        if (bits === 24) expected.push(r, g, b, 255);
        else expected.push(Math.trunc(((r >> 3) * 255) / 31), Math.trunc(((g >> 2) * 255) / 63),
          Math.trunc(((b >> 3) * 255) / 31), 255);
      }
    }
    if (bits === 16) between = [...u32(0xf800), ...u32(0x07e0), ...u32(0x001f)];
    pixels = stored;
    rgba = Uint8ClampedArray.from(expected);
  }
  let tail = true;
  if (options.truncateRows !== undefined) {
    const rowBytes = pixels.length / height;
    // Whole rows, and half of the next one.
    pixels = pixels.slice(0, options.truncateRows * rowBytes + Math.floor(rowBytes / 2));
    tail = false;
  }
  const bytes = drawing([...header, ...between, ...pixels], { tail });
  return { bytes, width, height, bits, compression: form.compression, rgba, colours };
}

// A large uncompressed 24-bit drawing, made straight into one array: stored
// row s (the bottom row first) holds blue x, green s, red x + s.
export function largeRgb24(width, height) {
  const rowBytes = (width * 3 + 3) & ~3;
  const dibBytes = 40 + rowBytes * height;
  const bytes = new Uint8Array(prefixBytes + dibBytes);
  bytes.set(drawing([]).subarray(0, prefixBytes - 8));
  const view = new DataView(bytes.buffer);
  view.setUint32(prefixBytes - 8, dibBytes + 4, true);
  view.setUint32(prefixBytes - 4, dibBytes, true);
  bytes.set(dibHeader({ width, height, bits: 24 }), prefixBytes);
  for (let s = 0; s < height; s++) {
    const row = bytes.subarray(prefixBytes + 40 + s * rowBytes);
    for (let x = 0; x < width; x++) {
      row[x * 3] = x & 255;
      row[x * 3 + 1] = s & 255;
      row[x * 3 + 2] = (x + s) & 255;
    }
  }
  return bytes;
}

// Where a decoded largeRgb24 picture first differs from it, or null.
export function largeRgb24Difference(rgba, width, height) {
  if (rgba.length !== width * height * 4) return `${rgba.length} bytes`;
  for (let y = 0; y < height; y++) {
    const s = height - 1 - y;
    for (let x = 0, at = y * width * 4; x < width; x++, at += 4) {
      if (rgba[at] !== ((x + s) & 255) || rgba[at + 1] !== (s & 255) || rgba[at + 2] !== (x & 255) || rgba[at + 3] !== 255) {
        return `pixel (${x}, ${y}) is ${[...rgba.subarray(at, at + 4)]}`;
      }
    }
  }
  return null;
}

// A drawing around a header with the given fields and nothing after it but
// extra bytes.
export function bareHeader(fields, extra = []) {
  return drawing([...dibHeader(fields), ...extra], { tail: false });
}

// Reads a binary PPM (P6, maxval 255) into RGBA.
export function readPpm(data) {
  const isSpace = (b) => b === 32 || (b >= 9 && b <= 13);
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (isSpace(data[at])) at++;
    if (data[at] === 35) {
      while (data[at] !== 10) at++;
      continue;
    }
    const start = at;
    while (!isSpace(data[at])) at++;
    fields.push(String.fromCharCode(...data.subarray(start, at)));
  }
  at++;
  const [magic, width, height, maxval] = [fields[0], +fields[1], +fields[2], +fields[3]];
  if (magic !== 'P6' || maxval !== 255) throw new Error(`not a P6 picture of maxval 255 (${magic}, ${maxval})`);
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgba.set(data.subarray(at + i * 3, at + i * 3 + 3), i * 4);
    rgba[i * 4 + 3] = 255;
  }
  return { width, height, rgba };
}

// Where two pictures first differ, or null when they are equal.
export function firstDifference(actual, expected, width) {
  if (actual.length !== expected.length) return `${actual.length} bytes, expected ${expected.length}`;
  for (let i = 0; i < actual.length; i++) {
    if (actual[i] !== expected[i]) {
      const pixel = i >> 2;
      const at = (p) => [...actual.subarray(p * 4, p * 4 + 4)];
      const want = (p) => [...expected.subarray(p * 4, p * 4 + 4)];
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}) is ${at(pixel)}, expected ${want(pixel)}`;
    }
  }
  return null;
}
