// SPDX-License-Identifier: BSD-2-Clause
// The README's Node.js column migration, run as it stands against a stand-in for the database
// client that keeps the table in memory and answers the statements the code sends: the
// migration, a second run, a wrong old key text, and a row that is not Base64 in a later batch,
// each failure leaving every row as it was.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { decryptMany, encryptMany } from 'enkripsi';
import { dataDir, entryFile, vector } from './support.mjs';

// The js block of the README's section "Node.js", its functions exported, its imports pointed
// at the package under test, the lines that would connect to a server left out.
function readmeCode() {
  const readme = readFileSync(path.join(dataDir, '..', '..', 'README.md'), 'utf8');
  const section = readme.split(/^## /m).find((s) => s.startsWith('Node.js\n'));
  const block = /```js\n([\s\S]*?)```/.exec(section)[1];
  const code = block.slice(0, block.indexOf('const client = new pg.Client()'));
  const esm = pathToFileURL(path.join(path.dirname(entryFile), 'index.mjs')).href;
  return (
    code.replace(/^import pg from 'pg';\n/m, '').replace("from 'enkripsi'", `from '${esm}'`) +
    'export { phones, rekeyPhones };\n'
  );
}

// Rows { id, phone } (phone null for NULL), ids as node-postgres gives a bigint: a string.
class Client {
  constructor(rows) {
    this.rows = rows.map((row) => ({ ...row, id: String(row.id) }));
    this.saved = null;
  }
  async query(sql, params = []) {
    const rows = (list) => ({ rows: list.map((row) => ({ ...row })) });
    if (sql === 'BEGIN') this.saved = structuredClone(this.rows);
    else if (sql === 'COMMIT') this.saved = null;
    else if (sql === 'ROLLBACK') [this.rows, this.saved] = [this.saved, null];
    else if (sql.startsWith('LOCK TABLE customers ')) assert.ok(this.saved, 'LOCK outside BEGIN');
    else if (sql === 'SELECT phone FROM customers WHERE id = $1') {
      const found = this.rows.filter((r) => r.id === String(params[0]));
      return rows(found.map(({ phone }) => ({ phone })));
    } else if (sql.startsWith('SELECT id, phone FROM customers WHERE id = ANY($1)')) {
      const ids = params[0].map(String);
      return rows(this.rows.filter((r) => ids.includes(r.id) && r.phone !== null));
    } else if (sql.startsWith('SELECT id, phone FROM customers WHERE phone IS NOT NULL AND ($1')) {
      const [afterId] = params;
      assert.match(sql, /ORDER BY id LIMIT (\d+)$/);
      const limit = Number(/LIMIT (\d+)$/.exec(sql)[1]);
      // The rows are kept in id order.
      const next = this.rows.filter(
        (r) => r.phone !== null && (afterId === null || BigInt(r.id) > BigInt(afterId)),
      );
      return rows(next.slice(0, limit));
    } else if (sql.startsWith('UPDATE customers AS c SET phone = u.phone FROM unnest($1')) {
      assert.ok(this.saved, 'UPDATE outside a transaction');
      const [ids, texts] = params;
      const byId = new Map(this.rows.map((r) => [r.id, r]));
      ids.forEach((id, i) => (byId.get(id).phone = texts[i]));
    } else {
      throw new Error(`the stand-in does not know ${sql}`);
    }
    return { rows: [] };
  }
}

describe("the README's migration", () => {
  const example = Buffer.from('example');
  const rahasia = Buffer.from('Rahasia!');
  const hello = vector('example', Buffer.from('Hello, enkripsi'));
  const helloNew = vector('Rahasia!', hello.data);
  let folder;
  let readme;
  let values;
  let table;

  before(async () => {
    folder = mkdtempSync(path.join(tmpdir(), 'enkripsi-readme-'));
    writeFileSync(path.join(folder, 'readme.mjs'), readmeCode());
    readme = await import(pathToFileURL(path.join(folder, 'readme.mjs')).href);
    // 25,000 phones, three of the code's batches; row 1 holds the known value, row 7 NULL.
    values = Array.from({ length: 25_000 }, (_, i) => Buffer.from(`+62 21 ${1_000_000 + i}`));
    values[0] = hello.data;
    const texts = await encryptMany(values, example);
    table = texts.map((phone, i) => ({ id: i + 1, phone: i === 6 ? null : phone }));
  });
  after(() => rmSync(folder, { recursive: true, force: true }));

  test('moves every row to the new key text, NULL rows left as they are', async () => {
    const client = new Client(table);
    assert.equal(await readme.rekeyPhones(client, example, rahasia, 1, hello.data), 24_999);
    assert.equal(client.rows[0].phone, helloNew.text);
    assert.equal(client.rows[6].phone, null);
    const stored = client.rows.filter((r) => r.phone !== null).map((r) => r.phone);
    const back = await decryptMany(stored, rahasia);
    assert.deepEqual(back, values.filter((_, i) => i !== 6));
    const read = await readme.phones(client, rahasia, ['1', '2', '7']);
    assert.deepEqual(read, [
      { id: '1', phone: 'Hello, enkripsi' },
      { id: '2', phone: '+62 21 1000001' },
    ]);
    // A second run finds the known row under the new key text: refused, nothing changed.
    const once = structuredClone(client.rows);
    await assert.rejects(readme.rekeyPhones(client, example, rahasia, 1, hello.data), {
      code: 'ENKRIPSI_KEY_MISMATCH',
    });
    assert.deepEqual(client.rows, once);
  });

  test('a wrong old key text, or a row not Base64, leaves every row as it was', async () => {
    const client = new Client(table);
    const before = structuredClone(client.rows);
    await assert.rejects(readme.rekeyPhones(client, rahasia, example, 1, hello.data), {
      code: 'ENKRIPSI_KEY_MISMATCH',
    });
    assert.deepEqual(client.rows, before);
    // In the third batch, after two batches were written inside the transaction.
    client.rows[21_233].phone = 'not Base64';
    const broken = structuredClone(client.rows);
    await assert.rejects(readme.rekeyPhones(client, example, rahasia, 1, hello.data), {
      message: 'customers.phone of id 21234: not a Base64 text',
    });
    assert.deepEqual(client.rows, broken);
  });
});
