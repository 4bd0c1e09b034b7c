// SPDX-License-Identifier: BSD-2-Clause
// What the tests share: the known answers of tests/data/enkripsi.vec (computed by
// tests/gen/enkripsi_vectors.py from independent references), read here with a parser of our
// own, and the running of a script in a Node process of its own.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The tree's tests/data, or the folder ENKRIPSI_TEST_DATA names (a copy of the tests run
// outside the tree, against an installed package).
export const dataDir =
  process.env.ENKRIPSI_TEST_DATA ??
  path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'data');

// The records of the [Enkripsi] section: { keyText, data, text }, key text and data as Buffers.
// The format: "# " comment lines, "[Section]" headers, then records of "Name = HEX" lines
// separated by blank lines; an empty value is the empty key text.
export function readVectors(file = path.join(dataDir, 'enkripsi.vec')) {
  const records = [];
  let section = null;
  let record = {};
  const flush = () => {
    if (section === 'Enkripsi' && Object.keys(record).length) {
      for (const field of ['KeyText', 'Input', 'Output']) {
        if (!(field in record)) throw new Error(`${file}: a record without ${field}`);
      }
      records.push({
        keyText: Buffer.from(record.KeyText, 'hex'),
        data: Buffer.from(record.Input, 'hex'),
        text: record.Output,
      });
    }
    record = {};
  };
  for (const raw of readFileSync(file, 'latin1').split('\n')) {
    const line = raw.replace(/\r$/, '');
    if (line.startsWith('#')) continue;
    if (line.trim() === '') {
      flush();
      continue;
    }
    const header = /^\[(.+)\]$/.exec(line);
    if (header) {
      flush();
      section = header[1];
      continue;
    }
    const field = /^(\w+) = ?(.*)$/.exec(line);
    if (!field) throw new Error(`${file}: cannot read the line ${JSON.stringify(line)}`);
    record[field[1]] = field[2].trim();
  }
  flush();
  if (records.length === 0) throw new Error(`${file}: no [Enkripsi] records`);
  return records;
}

export const vectors = readVectors();

// The one record of that key text and data.
export function vector(keyText, data) {
  const found = vectors.find((v) => v.keyText.equals(Buffer.from(keyText)) && v.data.equals(data));
  if (!found) throw new Error(`no vector for ${keyText} / ${data.toString('hex')}`);
  return found;
}

// The package's CommonJS entry file, for code that runs outside this module (a worker, a child).
export const entryFile = createRequire(import.meta.url).resolve('enkripsi');
// The package's folder.
export const packageDir = path.dirname(path.dirname(entryFile));

// What a child process keeps of this one's environment: the search path, and the settings of
// a run under the sanitizers.
const kept = ['PATH', 'LD_PRELOAD', 'ASAN_OPTIONS', 'UBSAN_OPTIONS'];

// Runs a CommonJS script in a new Node process under exactly env (plus the kept variables),
// from cwd; the script finds the package's entry as `entry`. Resolves with { code, stdout,
// stderr }.
export function runNode(script, { env = {}, cwd, entry = entryFile } = {}) {
  const preamble = `const entry = ${JSON.stringify(entry)};\n`;
  const base = Object.fromEntries(
    kept.filter((k) => k in process.env).map((k) => [k, process.env[k]]),
  );
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e', preamble + script], {
      cwd,
      env: { ...base, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}
