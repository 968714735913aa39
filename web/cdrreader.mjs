// readPreview: the preview picture a CDR drawing carries, as RGBA pixels,
// decoded by the reader compiled to WebAssembly. Works in browsers and in
// Node. The drawing stays in JavaScript memory: the reader copies it into
// its heap a slice at a time and hands the picture back in bands of rows.
import createCore from './cdrreader-core.mjs';

/** Why a drawing gave no picture: the picture library's status and reason. */
export class PreviewError extends Error {
  constructor(message, { code, preview = null, rowsArrived = 0 }) {
    super(message);
    this.name = 'PreviewError';
    this.code = code;
    this.preview = preview;
    this.rowsArrived = rowsArrived;
  }
}

// The calls under way, by the number the WebAssembly side is given.
const calls = new Map();
let lastCall = 0;
let core = null;

async function wasmBinary() {
  const url = new URL('./cdrreader-core.wasm', import.meta.url);
  if (url.protocol === 'file:' && globalThis.process?.versions?.node) {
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
  // The compression comes as the library's token and in its words.
  cdrwebDescribe(call, width, height, topDown, bits, compression, compressionName) {
    calls.get(call).preview = { width, height, topDown: topDown !== 0, bitsPerPixel: bits, compression, compressionName };
  },
  cdrwebBand(call, top, rows, pixels) {
    const state = calls.get(call);
    const { width, height } = state.preview;
    try {
      // Made once the first rows have arrived, not on the header's word.
      state.rgba ??= new Uint8ClampedArray(width * height * 4);
    } catch {
      return 0;
    }
    const bytes = rows * width * 4;
    state.rgba.set(this.HEAPU8.subarray(pixels, pixels + bytes), top * width * 4);
    return 1;
  },
  cdrwebProgress(call, done) {
    const state = calls.get(call);
    if (!state.onProgress || state.progressError) return;
    try {
      state.onProgress(done, state.preview.height);
    } catch (error) {
      state.progressError = { error };
    }
  },
  // code is the library's status token, "TOO_SHORT" ... "TOO_LARGE".
  cdrwebFail(call, code, message, rowsArrived) {
    const state = calls.get(call);
    state.failure = new PreviewError(message, { code, preview: state.preview, rowsArrived });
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

// The limit as the C side takes it: 0 for the library's own, -1 for none.
function pixelLimit(maxPixels) {
  if (maxPixels === undefined) return 0;
  if (maxPixels === Infinity) return -1;
  if (!Number.isSafeInteger(maxPixels) || maxPixels < 1) {
    throw new RangeError('maxPixels is a whole number of pixels above 0, or Infinity for no limit');
  }
  return maxPixels;
}

/**
 * Decodes the preview of a CDR drawing.
 * @param {Uint8Array} bytes the whole drawing (an ArrayBuffer or any typed array view is taken too)
 * @param {{maxPixels?: number, onProgress?: (rows: number, height: number) => void}} [options]
 *   maxPixels: the largest picture taken (width x height), the library's limit when left out,
 *   Infinity for none; onProgress: called as bands of rows are placed
 * @returns {Promise<{width: number, height: number, topDown: boolean, bitsPerPixel: number,
 *   compression: string, compressionName: string, rgba: Uint8ClampedArray}>} the picture, top row
 *   first, alpha 255; rejects with a PreviewError
 */
export async function readPreview(bytes, { maxPixels, onProgress } = {}) {
  const drawing = asBytes(bytes);
  const limit = pixelLimit(maxPixels);
  if (onProgress !== undefined && typeof onProgress !== 'function') throw new TypeError('onProgress is a function');
  const module = await loadCore();
  lastCall = (lastCall % 0x7fffffff) + 1;
  const call = lastCall;
  const state = { bytes: drawing, onProgress, preview: null, rgba: null, failure: null, progressError: null };
  calls.set(call, state);
  try {
    module._cdrweb_read_preview(call, drawing.length, limit);
  } catch (error) {
    // A trap leaves the instance in no known state: the next call starts a
    // new one.
    if (core && error instanceof WebAssembly.RuntimeError) core = null;
    throw new Error(`the reader stopped on this drawing (${error.message})`, { cause: error });
  } finally {
    calls.delete(call);
  }
  if (state.progressError) throw state.progressError.error;
  if (state.failure) throw state.failure;
  return { ...state.preview, rgba: state.rgba };
}

/**
 * Bytes of WebAssembly memory the reader holds now (loading it when no call
 * has yet): what decoding costs the heap.
 * @returns {Promise<number>}
 */
export async function heapBytes() {
  return (await loadCore()).HEAPU8.length;
}
