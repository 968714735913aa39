// readPreview: the preview picture a CDR drawing carries, as RGBA pixels,
// decoded by the reader compiled to WebAssembly. Works in browsers and in
// Node. The drawing stays in JavaScript memory: the reader copies it into
// its heap a slice at a time and hands the picture back in bands of rows.
import createCore from './cdrreader-core.mjs';

const compressions = ['none', 'rle8', 'rle4', 'bitfields'];

// The largest picture handed back, in pixels: the most a browser's canvas
// takes (16384 x 16384), and 1 GiB of RGBA.
const mostPixels = 16384 * 16384;

// The calls under way, by the number the WebAssembly side is given.
const calls = new Map();
let lastCall = 0;
let core = null;

async function wasmBinary() {
  const url = new URL('./cdrreader-core.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url.href}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The hooks cdrweb.c calls, on the module object. They never throw into
// the module: a thrown error would skip its clean-up.
const hooks = {
  cdrwebFill(call, position, dest, count) {
    try {
      const slice = calls.get(call).bytes.subarray(position, position + count);
      this.HEAPU8.set(slice, dest);
      return slice.length;
    } catch {
      return -1;
    }
  },
  cdrwebBegin(call, width, height, bits, compression) {
    const state = calls.get(call);
    Object.assign(state, { width, height, bitsPerPixel: bits, compression: compressions[compression] });
    if (width * height > mostPixels) {
      state.message = `its preview is too large to show here (${width} x ${height} pixels)`;
      return 0;
    }
    try {
      state.rgba = new Uint8ClampedArray(width * height * 4);
      return 1;
    } catch {
      state.message = `there is no memory for its preview (${width} x ${height} pixels)`;
      return 0;
    }
  },
  cdrwebBand(call, top, rows, pixels) {
    const { rgba, width } = calls.get(call);
    const bytes = rows * width * 4;
    rgba.set(this.HEAPU8.subarray(pixels, pixels + bytes), top * width * 4);
  },
  cdrwebFail(call, status, message) {
    calls.get(call).message = message;
  },
};

// One module instance for every call, started by the first.
function loadCore() {
  core ??= wasmBinary()
    .then((binary) => createCore({ ...hooks, wasmBinary: binary }))
    .catch((error) => {
      core = null;
      throw error;
    });
  return core;
}

function asBytes(bytes) {
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('readPreview takes the drawing as a Uint8Array');
}

/**
 * Decodes the preview of a CDR drawing.
 * @param {Uint8Array} bytes the whole drawing (an ArrayBuffer or any typed array view is taken too)
 * @returns {Promise<{width: number, height: number, bitsPerPixel: number, compression: string,
 *   rgba: Uint8ClampedArray}>} the picture, top row first, alpha 255
 */
export async function readPreview(bytes) {
  const drawing = asBytes(bytes);
  const module = await loadCore();
  lastCall = (lastCall % 0x7fffffff) + 1;
  const call = lastCall;
  const state = { bytes: drawing, rgba: null, message: null };
  calls.set(call, state);
  try {
    module._cdrweb_read_preview(call, drawing.length);
  } catch (error) {
    // A trap leaves the instance in no known state: the next call starts a
    // new one.
    if (core && error instanceof WebAssembly.RuntimeError) core = null;
    throw new Error(`the reader stopped on this drawing (${error.message})`, { cause: error });
  } finally {
    calls.delete(call);
  }
  if (state.message !== null) throw new Error(state.message);
  const { width, height, bitsPerPixel, compression, rgba } = state;
  return { width, height, bitsPerPixel, compression, rgba };
}

/**
 * Bytes of WebAssembly memory the reader holds now (loading it when no call
 * has yet): what decoding costs the heap.
 * @returns {Promise<number>}
 */
export async function heapBytes() {
  return (await loadCore()).HEAPU8.length;
}
