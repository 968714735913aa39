/** How the preview is stored in the drawing. */
export type Compression = 'none' | 'rle8' | 'rle4' | 'bitfields';

/** What a drawing's header says of its preview. */
export interface Description {
  /** Pixels a row. */
  width: number;
  /** Rows; never negative (see topDown). */
  height: number;
  /** Whether the rows are stored top row first (such a preview is not delivered). */
  topDown: boolean;
  /** Bits per pixel as stored: 1, 4, 8, 16 or 24. */
  bitsPerPixel: number;
  compression: Compression;
  /** The compression in words: "no compression", "RLE8", "RLE4" or "bit fields". */
  compressionName: string;
}

/** A drawing's preview picture. */
export interface Preview extends Description {
  /**
   * width x height x 4 bytes: red, green, blue, alpha (always 255) a pixel,
   * top row first; ready for `new ImageData(rgba, width, height)`. Its
   * buffer is an ArrayBuffer of its own (the form ImageData takes; the
   * type parameter needs TypeScript 5.7 or later).
   */
  rgba: Uint8ClampedArray<ArrayBuffer>;
}

/** The picture library's reasons for giving no picture. */
export type PreviewErrorCode =
  | 'ENDED_EARLY' | 'RUN_LENGTH_JUMP' | 'NO_PREVIEW' | 'HEADER_CUT_SHORT' | 'NOT_A_BITMAP' | 'FORM_NOT_TAKEN'
  | 'TOO_WIDE' | 'DAMAGED' | 'NO_PIXELS' | 'TOP_DOWN' | 'READ_FAILED' | 'NO_MEMORY' | 'BAD_ARGUMENT'
  | 'TOO_SHORT' | 'NOT_RIFF' | 'OTHER_RIFF' | 'TOO_LARGE';

/** Why a drawing gave no picture; the message is the reason in one line. */
export class PreviewError extends Error {
  readonly name: 'PreviewError';
  readonly code: PreviewErrorCode;
  /** The preview as its header describes it, when the drawing opened; else null. */
  readonly preview: Description | null;
  /** Rows that arrived before the rows stopped (ENDED_EARLY, RUN_LENGTH_JUMP). */
  readonly rowsArrived: number;
}

export interface ReadOptions {
  /**
   * The largest picture taken, in pixels (width x height as the header
   * gives them); over it the call rejects with TOO_LARGE. Left out: the
   * library's limit, 89,478,485 pixels. Infinity: no limit.
   */
  maxPixels?: number;
  /** Called, during the call, as bands of rows are placed: rows placed of height. */
  onProgress?: (rows: number, height: number) => void;
}

/**
 * Decodes the preview of a CDR drawing held whole in `bytes`. Rejects with
 * a PreviewError whose message says in one line why there is no picture.
 */
export function readPreview(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, options?: ReadOptions): Promise<Preview>;

/** Bytes of WebAssembly memory the reader holds now (it is loaded if no call has yet). */
export function heapBytes(): Promise<number>;
