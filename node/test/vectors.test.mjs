// SPDX-License-Identifier: BSD-2-Clause
// The texts are the library's: every known answer of tests/data/enkripsi.vec, one at a time and
// in batches, every byte value, ragged batches, and the kinds of bytes a caller hands over.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { decrypt, decryptMany, encrypt, encryptMany } from 'enkripsi';
import { vector, vectors } from './support.mjs';

const example = Buffer.from('example');
// The vector of the bytes 00..FF under "example", and that of one zero byte.
const allBytes = vector('example', Buffer.from(Array.from({ length: 256 }, (_, i) => i)));
const zero = vector('example', Buffer.of(0));
// In 8-bit CFB the first byte of every text is its first plain byte XOR the first key stream
// byte, which depends on the key text alone: the text of one zero byte is that key stream byte.
const firstKeyByte = Buffer.from(zero.text, 'base64')[0];
// In 8-bit CFB each text byte depends only on the plain bytes before it: the text of a prefix
// is the prefix of the text.
const prefixText = (record, n) =>
  Buffer.from(record.text, 'base64').subarray(0, n).toString('base64');
// The longest data of the vectors, some 1 KiB.
const longest = vectors.reduce((a, b) => (b.data.length > a.data.length ? b : a));

describe('known answers', () => {
  test('encrypt and decrypt give every vector, under every key text', () => {
    for (const v of vectors) {
      assert.equal(encrypt(v.data, v.keyText), v.text, `encrypt ${v.data.toString('hex')}`);
      assert.deepEqual(decrypt(v.text, v.keyText), v.data, `decrypt ${v.text}`);
      assert.deepEqual(decrypt(Buffer.from(v.text), v.keyText), v.data);
    }
  });

  test('encryptMany and decryptMany give every vector of a key text in one batch', async () => {
    const keys = [...new Set(vectors.map((v) => v.keyText.toString('hex')))];
    assert.ok(keys.includes(''), 'the vectors hold the empty key text');
    for (const hex of keys) {
      const key = Buffer.from(hex, 'hex');
      const mine = vectors.filter((v) => v.keyText.equals(key));
      assert.deepEqual(await encryptMany(mine.map((v) => v.data), key), mine.map((v) => v.text));
      const back = await decryptMany(mine.map((v) => v.text), key);
      assert.deepEqual(back, mine.map((v) => v.data));
      assert.ok(back.every(Buffer.isBuffer));
    }
  });

  test('every byte value, one byte at a time, both ways', async () => {
    const values = Array.from({ length: 256 }, (_, b) => Buffer.of(b));
    const texts = values.map((b) => Buffer.of(b[0] ^ firstKeyByte).toString('base64'));
    assert.deepEqual(values.map((b) => encrypt(b, example)), texts);
    assert.deepEqual(await encryptMany(values, example), texts);
    // And back: each text's byte, whatever its value, decrypts through the same key stream.
    assert.deepEqual(await decryptMany(texts, example), values);
    assert.equal(encrypt(allBytes.data, example), allBytes.text);
  });
});

describe('ragged batches', () => {
  test('no items, empty items', async () => {
    assert.deepEqual(await encryptMany([], example), []);
    assert.deepEqual(await decryptMany([], example), []);
    assert.deepEqual(await encryptMany([Buffer.alloc(0)], example), ['']);
    assert.deepEqual(await decryptMany([''], example), [Buffer.alloc(0)]);
    assert.equal(encrypt(Buffer.alloc(0), example), '');
    assert.deepEqual(decrypt('', example), Buffer.alloc(0));
  });

  test('every length from 0 to 256 and the long vector, empty items between', async () => {
    const items = [];
    const texts = [];
    for (let n = 0; n <= 256; ++n) {
      items.push(allBytes.data.subarray(0, n), Buffer.alloc(0));
      texts.push(prefixText(allBytes, n), '');
    }
    for (const n of [longest.data.length, longest.data.length - 1, 1000, 17]) {
      items.push(longest.data.subarray(0, n));
      texts.push(prefixText(longest, n));
    }
    assert.deepEqual(await encryptMany(items, longest.keyText), texts);
    assert.deepEqual(await decryptMany(texts, longest.keyText), items.map((b) => Buffer.from(b)));
  });

  test('known answers across many blocks and chunks, in input order', async () => {
    // Items of every size from 0 to 256 in turn, 50,000 of them: results are handed over in
    // blocks of a thousand or so and worked in chunks of some ten thousand, so every boundary
    // between them falls on items of many sizes; each text is its vector's prefix.
    const sizes = Array.from({ length: 50_000 }, (_, i) => (i * 37) % 257);
    const items = sizes.map((n) => allBytes.data.subarray(0, n));
    const texts = await encryptMany(items, example);
    assert.equal(texts.length, items.length);
    const wrong = sizes.findIndex((n, i) => texts[i] !== prefixText(allBytes, n));
    assert.equal(wrong, -1, `item ${wrong} of ${sizes[wrong]} bytes`);
  });

  test('a long item among short ones', async () => {
    // A MiB of the long vector's data again and again, beside one-byte items: the long one
    // decrypts to itself and the short ones keep their known texts, whichever way they are
    // grouped inside.
    const big = Buffer.alloc(1 << 20);
    for (let at = 0; at < big.length; at += longest.data.length) longest.data.copy(big, at);
    const items = [Buffer.of(1), big, Buffer.of(2), Buffer.alloc(0), Buffer.of(3)];
    const texts = await encryptMany(items, longest.keyText);
    assert.equal(texts[1].slice(0, 64), longest.text.slice(0, 64));
    assert.equal(texts[1].length, 4 * Math.ceil(big.length / 3));
    for (const i of [0, 2, 4]) {
      assert.equal(texts[i], Buffer.of(items[i][0] ^ firstKeyByte).toString('base64'));
    }
    assert.equal(texts[3], '');
    assert.deepEqual((await decryptMany([texts[1]], longest.keyText))[0], big);
  });
});

describe('the bytes a caller hands over', () => {
  test('a Uint8Array, and a view into the middle of a larger buffer', async () => {
    const hello = vector('example', Buffer.from('Hello, enkripsi'));
    const plain = new Uint8Array(hello.data);
    assert.equal(encrypt(plain, new Uint8Array(example)), hello.text);
    // The view's own bytes, not those at the start of its memory.
    const backing = Buffer.concat([Buffer.from('xxxx'), hello.data, Buffer.from('yy')]);
    const view = new Uint8Array(backing.buffer, backing.byteOffset + 4, hello.data.length);
    const keyView = Buffer.from('--example--').subarray(2, 9);
    assert.equal(encrypt(view, keyView), hello.text);
    assert.deepEqual(await encryptMany([view, backing.subarray(4, 4 + 15)], keyView), [
      hello.text,
      hello.text,
    ]);
    const textView = Buffer.from(`..${hello.text}..`).subarray(2, 2 + hello.text.length);
    assert.deepEqual(decrypt(textView, keyView), hello.data);
    assert.deepEqual(await decryptMany([textView], keyView), [hello.data]);
  });

  test('any iterable of items', async () => {
    const records = vectors.filter((v) => v.keyText.equals(example)).slice(0, 4);
    function* datas() {
      for (const v of records) yield v.data;
    }
    assert.deepEqual(await encryptMany(datas(), example), records.map((v) => v.text));
    const texts = new Set(records.map((v) => v.text));
    assert.deepEqual(await decryptMany(texts, example), records.map((v) => v.data));
  });

  test('the work reads the bytes as they were at the call', async () => {
    const hello = vector('example', Buffer.from('Hello, enkripsi'));
    const data = Buffer.from(hello.data);
    const key = Buffer.from(example);
    const pending = encryptMany([data], key);
    data.fill(0);
    key.fill(0);
    assert.deepEqual(await pending, [hello.text]);
    // Memory taken away from under the call (transferred, so detached here) is no matter either.
    const moved = new Uint8Array(hello.data);
    const texts = decryptMany([new Uint8Array(Buffer.from(hello.text))], example);
    const encrypted = encryptMany([moved], example);
    structuredClone(moved.buffer, { transfer: [moved.buffer] });
    assert.equal(moved.byteLength, 0);
    assert.deepEqual(await encrypted, [hello.text]);
    assert.deepEqual(await texts, [hello.data]);
  });
});
