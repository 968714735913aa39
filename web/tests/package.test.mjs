// The npm package of the module: what `npm pack` puts in it, and the packed
// package installed into a project, imported by its name and type-checked
// against its .d.ts (when CDR_WEB_TEST_MODULES holds typescript).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.CDR_WEB_BUILD ?? join(root, 'build/web');
const modules = process.env.CDR_WEB_TEST_MODULES ?? join(root, 'build/web-test');
const tsc = join(modules, 'node_modules/typescript/bin/tsc');
const work = mkdtempSync(join(tmpdir(), 'cdr-package-'));
const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--offline'], { cwd, encoding: 'utf8' });

const projectVersion = readFileSync(join(root, 'VERSION'), 'utf8').trim();

describe('the npm package', () => {
  after(() => rmSync(work, { recursive: true, force: true }));
  let tarball;

  it("holds the module, the compiled reader, the types, the README and the licence, at the project's version", () => {
    const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], build));
    assert.equal(packed.name, 'cdrreader');
    assert.equal(packed.version, projectVersion);
    assert.deepEqual(packed.files.map((f) => f.path).sort(),
      ['LICENSE', 'README.md', 'cdrreader-core.mjs', 'cdrreader-core.wasm', 'cdrreader.d.ts', 'cdrreader.mjs', 'package.json']);
    assert.equal(JSON.parse(readFileSync(join(build, 'package.json'), 'utf8')).license, 'MIT');
    assert.equal(readFileSync(join(build, 'LICENSE'), 'utf8'), readFileSync(join(root, 'LICENSE'), 'utf8'));
    tarball = join(work, packed.filename);
  });

  it('installs into a project that imports it by name and reads the sample', () => {
    const project = join(work, 'project');
    mkdirSync(project, { recursive: true });
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
    npm(['install', tarball], project);
    writeFileSync(join(project, 'read.mjs'), `
      import { readFileSync } from 'node:fs';
      import { readPreview } from 'cdrreader';
      const p = await readPreview(readFileSync(process.argv[2]));
      console.log([p.width, p.height, p.bitsPerPixel, p.compression, p.rgba.length].join(' '));
    `);
    const said = execFileSync(process.execPath, ['read.mjs', join(root, 'examples/sample.cdr')], { cwd: project, encoding: 'utf8' });
    assert.equal(said.trim(), `320 240 8 none ${320 * 240 * 4}`);
  });

  it('types: a right use compiles, a wrong one does not', { skip: !existsSync(tsc) && 'no typescript in CDR_WEB_TEST_MODULES' }, () => {
    const project = join(work, 'project');
    const compile = (source) => {
      writeFileSync(join(project, 'use.ts'), source);
      try {
        execFileSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext',
          '--target', 'es2022', '--lib', 'es2022,dom', 'use.ts'], { cwd: project, encoding: 'utf8' });
        return '';
      } catch (error) {
        return error.stdout;
      }
    };
    assert.equal(compile(`
      import { readPreview, PreviewError, type Preview, type Compression } from 'cdrreader';
      export async function show(bytes: Uint8Array): Promise<ImageData | string> {
        let p: Preview;
        try {
          p = await readPreview(bytes, { maxPixels: 1 << 24, onProgress: (rows: number, of: number) => rows / of });
        } catch (error) {
          if (error instanceof PreviewError && error.code === 'TOO_LARGE') return \`\${error.preview?.width}\`;
          throw error;
        }
        const c: Compression = p.compression;
        const down: boolean = p.topDown;
        const n: number = p.width * p.height * p.bitsPerPixel + c.length;
        return new ImageData(p.rgba, p.width, n > 0 && !down ? p.height : 1);
      }
    `), '');
    const wrong = compile(`
      import { readPreview } from 'cdrreader';
      export async function show(bytes: Uint8Array): Promise<string> {
        const p = await readPreview(bytes);
        return p.width;
      }
    `);
    assert.match(wrong, /error TS2322/);
  });
});
