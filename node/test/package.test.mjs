// SPDX-License-Identifier: BSD-2-Clause
// The package as a user gets it: its metadata (the tree's version, the licence and its text),
// both entry points with the same functions, and the types a TypeScript checker sees.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import * as esm from 'enkripsi';
import { dataDir, packageDir } from './support.mjs';

const require = createRequire(import.meta.url);
const manifest = require('enkripsi/package.json');

test('metadata: the tree version, the BSD-2-Clause licence and its text', () => {
  const cmake = readFileSync(path.join(dataDir, '..', '..', 'CMakeLists.txt'), 'utf8');
  const version = /^project\(enkripsi VERSION ([0-9.]+)/m.exec(cmake)[1];
  assert.equal(manifest.version, version);
  assert.equal(manifest.license, 'BSD-2-Clause');
  const licence = readFileSync(path.join(packageDir, 'LICENSE'), 'utf8');
  assert.match(licence, /^Copyright .*\n\nRedistribution/);
  assert.equal(esm.version, version);
});

test('require and import give the same functions', () => {
  const cjs = require('enkripsi');
  const names = ['encrypt', 'decrypt', 'encryptMany', 'decryptMany', 'rekeyMany', 'keyMatches'];
  for (const name of names) {
    assert.equal(typeof cjs[name], 'function', name);
    assert.equal(esm[name], cjs[name], name);
  }
  assert.equal(esm.default, cjs);
});

test('the types: what a strict checker accepts and the one call it refuses', (t) => {
  const tsc = spawnSync('tsc', ['--version'], { encoding: 'utf8' });
  if (tsc.error) {
    if (process.env.ENKRIPSI_REQUIRE_TSC === '1') assert.fail('tsc not found');
    t.skip('no tsc (Debian package node-typescript)');
    return;
  }
  const dir = mkdtempSync(path.join(tmpdir(), 'enkripsi-types-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  mkdirSync(path.join(dir, 'node_modules'));
  symlinkSync(packageDir, path.join(dir, 'node_modules', 'enkripsi'), 'dir');
  // What @types/node declares of Buffer, as far as the use below goes.
  writeFileSync(
    path.join(dir, 'buffer.d.ts'),
    'interface Buffer extends Uint8Array {}\ndeclare const Buffer: { from(s: string): Buffer };\n',
  );
  const use = (importLine) => `${importLine}
const key: Uint8Array | null = Buffer.from('k');
const a: string = e.encrypt(Buffer.from('x'), key);
const b: Buffer = e.decrypt(a, null);
async function f(): Promise<void> {
  const c: string[] = await e.encryptMany([Buffer.from('x'), new Uint8Array(2)], key);
  const d: Buffer[] = await e.decryptMany(new Set(c), key);
  const r: string[] = await e.rekeyMany(c, key, null, { verify: [[c[0], d[0]]] });
  const m: boolean = e.keyMatches(r[0], b, key);
  void m;
}
void f;
e.encrypt('x', key);
`;
  writeFileSync(path.join(dir, 'use.mts'), use("import * as e from 'enkripsi';"));
  writeFileSync(path.join(dir, 'use.cts'), use("import e = require('enkripsi');"));
  writeFileSync(
    path.join(dir, 'tsconfig.json'),
    JSON.stringify({
      compilerOptions: {
        strict: true,
        noEmit: true,
        module: 'node16',
        moduleResolution: 'node16',
        types: [],
      },
      files: ['buffer.d.ts', 'use.mts', 'use.cts'],
    }),
  );
  const done = spawnSync('tsc', ['-p', dir], { encoding: 'utf8' });
  const errors = done.stdout.split('\n').filter((line) => line.includes('error TS'));
  assert.equal(errors.length, 2, done.stdout);
  for (const file of ['use.mts', 'use.cts']) {
    const at = `${file}(13,11): error TS2345:`;
    assert.ok(errors.some((line) => line.includes(at)), done.stdout);
  }
  assert.ok(existsSync(path.join(packageDir, 'index.d.mts')));
});
