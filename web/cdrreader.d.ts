/** How the preview is stored in the drawing. */
export type Compression = 'none' | 'rle8' | 'rle4' | 'bitfields';

/** A drawing's preview picture. */
export interface Preview {
  /** Pixels a row. */
  width: number;
  /** Rows. */
  height: number;
  /** Bits per pixel as stored: 1, 4, 8, 16 or 24. */
  bitsPerPixel: number;
  compression: Compression;
  /**
   * width x height x 4 bytes: red, green, blue, alpha (always 255) a pixel,
   * top row first; ready for `new ImageData(rgba, width, height)`. Its
   * buffer is an ArrayBuffer of its own (the form ImageData takes; the
   * type parameter needs TypeScript 5.7 or later).
   */
  rgba: Uint8ClampedArray<ArrayBuffer>;
}

/**
 * Decodes the preview of a CDR drawing held whole in `bytes`. Rejects with
 * an Error whose message says in one line why there is no picture.
 */
export function readPreview(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): Promise<Preview>;

/** Bytes of WebAssembly memory the reader holds now (it is loaded if no call has yet). */
export function heapBytes(): Promise<number>;
