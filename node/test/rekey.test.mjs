// SPDX-License-Identifier: BSD-2-Clause
// rekeyMany and its guard: the known answers of the new key text when the guard holds, nothing
// re-keyed when it does not (a wrong old key text, a second run), the guard left out refused
// and an empty one honoured; keyMatches, the check of one pair.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { keyMatches, rekeyMany } from 'enkripsi';
import { vectors } from './support.mjs';

const example = Buffer.from('example');
const rahasia = Buffer.from('Rahasia!');
// The data that the vectors hold under both key texts, with their texts under each.
const pairs = vectors
  .filter((v) => v.keyText.equals(example))
  .map((old) => [old, vectors.find((v) => v.keyText.equals(rahasia) && v.data.equals(old.data))])
  .filter(([, fresh]) => fresh);
const oldTexts = pairs.map(([old]) => old.text);
const newTexts = pairs.map(([, fresh]) => fresh.text);
const known = (record) => [record.text, record.data];

describe('rekeyMany', () => {
  test('the guard holds: the new key text known answers, in input order', async () => {
    assert.ok(pairs.length >= 5);
    const guard = [known(pairs[0][0]), [Buffer.from(pairs[1][0].text), pairs[1][0].data]];
    assert.deepEqual(await rekeyMany(oldTexts, example, rahasia, { verify: guard }), newTexts);
    // Reversed, and from Buffers: the same texts the other way round.
    const back = await rekeyMany(newTexts.map((t) => Buffer.from(t)).reverse(), rahasia, example, {
      verify: [known(pairs[2][1])],
    });
    assert.deepEqual(back, [...oldTexts].reverse());
    assert.deepEqual(await rekeyMany([], example, rahasia, { verify: guard }), []);
  });

  test('the guard fails: a wrong old key text, a second run, one wrong pair', async () => {
    const mismatch = (index) => ({
      code: 'ENKRIPSI_KEY_MISMATCH',
      index,
      message:
        'the old key text does not match the stored texts: the value of ' +
        `verify[${index}] does not encrypt to its stored text under it`,
    });
    const guard = [known(pairs[0][0])];
    await assert.rejects(rekeyMany(oldTexts, rahasia, example, { verify: guard }), mismatch(0));
    // A second run: the known row, read again from the store, now holds the new key's text.
    const once = await rekeyMany(oldTexts, example, rahasia, { verify: guard });
    const again = [[once[0], pairs[0][0].data]];
    await assert.rejects(rekeyMany(once, example, rahasia, { verify: again }), mismatch(0));
    const third = [known(pairs[0][0]), known(pairs[1][0]), [pairs[2][0].text, pairs[3][0].data]];
    await assert.rejects(rekeyMany(oldTexts, example, rahasia, { verify: third }), mismatch(2));
    // A stored text that is not Base64 matches no value.
    await assert.rejects(
      rekeyMany(oldTexts, example, rahasia, { verify: [['Yw=', Buffer.from('A')]] }),
      mismatch(0),
    );
  });

  test('the guard is required; an empty one re-keys unchecked', async () => {
    const needed = (error) => {
      assert.ok(error instanceof TypeError);
      assert.match(error.message, /^rekeyMany needs \{ verify \}.*\{ verify: \[\] \}/);
      return true;
    };
    for (const options of [undefined, null, {}, { verify: undefined }, { verify: null }]) {
      await assert.rejects(rekeyMany(oldTexts, example, rahasia, options), needed);
    }
    // Unchecked with the wrong old key text: texts of garbage, each as long as its old one.
    const wrong = await rekeyMany(oldTexts, rahasia, example, { verify: [] });
    assert.deepEqual(wrong.map((t) => t.length), oldTexts.map((t) => t.length));
    assert.notDeepEqual(wrong, newTexts);
    assert.deepEqual(await rekeyMany(oldTexts, example, rahasia, { verify: new Set() }), newTexts);
  });
});

describe('keyMatches', () => {
  test('true for the pair of a key text, false otherwise', () => {
    const [old, fresh] = pairs[0];
    assert.equal(keyMatches(old.text, old.data, example), true);
    assert.equal(keyMatches(Buffer.from(old.text), old.data, example), true);
    assert.equal(keyMatches(old.text, old.data, rahasia), false);
    assert.equal(keyMatches(fresh.text, old.data, example), false);
    assert.equal(keyMatches(old.text, pairs[1][0].data, example), false);
    assert.equal(keyMatches('Yw=', Buffer.from('A'), example), false);
  });
});
