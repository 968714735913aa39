// The page's module worker: decodes one drawing a message, off the page's
// thread, so that the page stays responsive whatever a drawing claims.
// Takes {id, file}; answers {id, progress} while the rows are placed (at
// most about ten times a second), then {id, preview, bitmap} with the
// picture ready to draw (made smaller when it is large), then {id, png} (a Blob, or null when none could be
// made); or {id, error} instead of the last two.
import { readPreview } from './cdrreader.mjs';

const progressEveryMs = 100;
// Pictures larger than this a side are shown from a copy made smaller here:
// drawing and painting the whole of a large picture would hold up the page.
// The PNG keeps every pixel.
const shownSide = 2048;

self.addEventListener('message', async ({ data: { id, file } }) => {
  let canvas;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let last = performance.now();
    const onProgress = (rows, height) => {
      const now = performance.now();
      if (now - last < progressEveryMs) return;
      last = now;
      self.postMessage({ id, progress: rows / height });
    };
    const { rgba, ...preview } = await readPreview(bytes, { onProgress });
    canvas = new OffscreenCanvas(preview.width, preview.height);
    canvas.getContext('2d').putImageData(new ImageData(rgba, preview.width, preview.height), 0, 0);
    const scale = Math.min(1, shownSide / Math.max(preview.width, preview.height));
    const bitmap = await createImageBitmap(canvas, scale === 1 ? {} : {
      resizeWidth: Math.max(1, Math.round(preview.width * scale)),
      resizeHeight: Math.max(1, Math.round(preview.height * scale)),
      resizeQuality: 'high',
    });
    self.postMessage({ id, preview, bitmap }, [bitmap]);
  } catch (error) {
    self.postMessage({ id, error: { message: error.message, code: error.code ?? null, preview: error.preview ?? null } });
    return;
  }
  const png = await canvas.convertToBlob({ type: 'image/png' }).catch(() => null);
  self.postMessage({ id, png });
});
