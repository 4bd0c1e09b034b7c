// SPDX-License-Identifier: BSD-2-Clause
// The batch calls work off the event loop: it keeps ticking while a large batch runs, several
// batches run at once, worker threads load the addon of their own and may end mid-batch, and
// memory stays flat over many calls.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { Worker } from 'node:worker_threads';

import { decrypt, decryptMany, encrypt, encryptMany, rekeyMany } from 'enkripsi';
import { entryFile, vector, vectors } from './support.mjs';

const example = Buffer.from('example');
const hello = vector('example', Buffer.from('Hello, enkripsi'));

describe('off the event loop', () => {
  test('the event loop ticks while a batch of 200,000 items runs', async () => {
    // 200,000 texts of 64 bytes: some 13 million cipher steps on the pool.
    const items = Array.from({ length: 200_000 }, (_, i) => {
      const item = Buffer.alloc(64, i % 251);
      item.writeUInt32LE(i, 0);
      return item;
    });
    let ticks = 0;
    const pending = encryptMany(items, example);
    const timer = setInterval(() => ++ticks, 1);
    let texts;
    try {
      texts = await pending;
    } finally {
      clearInterval(timer);
    }
    // Work done on the calling thread would settle the promise before any timer could fire.
    assert.ok(ticks > 0, 'no timer fired while the batch ran');
    assert.equal(texts.length, items.length);
    for (const i of [0, 1, 99_999, 199_999]) assert.equal(texts[i], encrypt(items[i], example));
    const back = await decryptMany(texts, example);
    assert.ok(back.every((b, i) => b.equals(items[i])));
  });

  test('several batches at once, each with its own key text', async () => {
    const keys = [...new Set(vectors.map((v) => v.keyText.toString('hex')))].map((h) =>
      Buffer.from(h, 'hex'),
    );
    const rounds = [];
    for (let round = 0; round < 8; ++round) {
      for (const key of keys) {
        const mine = vectors.filter((v) => v.keyText.equals(key));
        rounds.push(
          encryptMany(mine.map((v) => v.data), key).then((texts) =>
            assert.deepEqual(texts, mine.map((v) => v.text)),
          ),
          decryptMany(mine.map((v) => v.text), key).then((datas) =>
            assert.deepEqual(datas, mine.map((v) => v.data)),
          ),
        );
      }
    }
    await Promise.all(rounds);
  });
});

describe('worker threads', () => {
  // A worker that loads the package and answers with what it made.
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const e = require(${JSON.stringify(entryFile)});
    const key = Buffer.from('example');
    (async () => {
      const items = Array.from({ length: workerData.n }, () => Buffer.from('Hello, enkripsi'));
      const texts = await e.encryptMany(items, key);
      const back = await e.decryptMany(texts.slice(0, 3), key);
      parentPort.postMessage({ one: e.encrypt(items[0], key), texts: [...new Set(texts)],
                               back: back.map((b) => b.toString()) });
    })();`;
  const run = (n) =>
    new Promise((resolve, reject) => {
      const worker = new Worker(script, { eval: true, workerData: { n } });
      worker.once('message', resolve);
      worker.once('error', reject);
    });

  test('workers and the main thread call the addon at once', async () => {
    const main = encryptMany(Array(20_000).fill(hello.data), example);
    const sizes = [20_000, 1, 5_000];
    const answers = await Promise.all(sizes.map(run));
    for (const [i, answer] of answers.entries()) {
      const back = Array(Math.min(3, sizes[i])).fill('Hello, enkripsi');
      assert.deepEqual(answer, { one: hello.text, texts: [hello.text], back });
    }
    assert.deepEqual([...new Set(await main)], [hello.text]);
  });

  test('a worker ended in the middle of a batch takes nothing down with it', async () => {
    for (let i = 0; i < 4; ++i) {
      const worker = new Worker(script, { eval: true, workerData: { n: 300_000 } });
      await new Promise((resolve) => setTimeout(resolve, 20 * i));
      await worker.terminate();
    }
    assert.deepEqual(decrypt(hello.text, example), hello.data);
  });
});

describe('memory', () => {
  test('stays flat over many calls', async () => {
    setFlagsFromString('--expose-gc');
    const gc = runInNewContext('gc');
    const items = Array.from({ length: 3_000 }, (_, i) => Buffer.from(`item ${i} of many`));
    const texts = await encryptMany(items, example);
    const guard = { verify: [[hello.text, hello.data]] };
    const calls = async (n) => {
      for (let i = 0; i < n; ++i) {
        await encryptMany(items, example);
        await decryptMany(texts, example);
        await rekeyMany(texts, example, example, guard);
        await decryptMany(['Yw==', 'bad'], example).catch(() => {});
        encrypt(hello.data, example);
        decrypt(hello.text, example);
      }
      gc();
      await new Promise((resolve) => setImmediate(resolve));
      gc();
      return process.memoryUsage().rss;
    };
    // The warm-up lets every thread of the pool grow its allocator's arena, which it does
    // once, in steps of some MB. Then two stretches of calls: memory that calls keep grows in
    // both alike, where an arena's late step shows in one at most.
    const warm = await calls(40);
    const middle = await calls(50);
    const last = await calls(50);
    const grown = [middle - warm, last - middle].map((bytes) => bytes / 2 ** 20);
    // A round moves some 0.5 MB through the addon in 9,000 results: keeping the results or the
    // copied items of its calls would grow each stretch by tens of MB.
    assert.ok(
      Math.min(...grown) < 12,
      `resident memory grew by ${grown.map((g) => g.toFixed(1)).join(' and ')} MiB`,
    );
  });
});
