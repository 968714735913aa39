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
   * top row first; ready for `new ImageData(rgba, width, height)`.
   */
  rgba: Uint8ClampedArray;
}

/**
 * Decodes the preview of a CDR drawing held whole in `bytes`. Rejects with
 * an Error whose message says in one line why there is no picture.
 */
export function readPreview(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): Promise<Preview>;

/** Bytes of WebAssembly memory the reader holds now (0 before the first call). */
export function heapBytes(): Promise<number>;
