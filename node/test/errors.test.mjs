// SPDX-License-Identifier: BSD-2-Clause
// What is refused, and how it is said: strings where bytes belong, other wrong types, texts that
// are not canonical Base64 (named by their place in a batch), and a call that needs the
// library's setting when none is there.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { decrypt, decryptMany, encrypt, encryptMany, keyMatches, rekeyMany } from 'enkripsi';
import { packageDir, runNode, vector } from './support.mjs';

const example = Buffer.from('example');
const hello = vector('example', Buffer.from('Hello, enkripsi'));

const isTypeError = (pattern) => (error) => {
  assert.ok(error instanceof TypeError, `${error.name}: ${error.message}`);
  assert.match(error.message, pattern);
  return true;
};
// The advice for a string: encode it first, naming how for a Windows host's texts.
const encodeFirst = (name) =>
  new RegExp(`^${name.replace(/[[\]]/g, '\\$&')} must be .*not a string: encode it first.*` +
    `Buffer\\.from\\(.*'latin1'\\)`);

describe('strings and other wrong types', () => {
  test('a string as data or key text is a TypeError that says to encode it', async () => {
    assert.throws(() => encrypt('Hello', example), isTypeError(encodeFirst('data')));
    assert.throws(() => encrypt(hello.data, 'example'), isTypeError(encodeFirst('keyText')));
    assert.throws(() => decrypt(hello.text, 'example'), isTypeError(encodeFirst('keyText')));
    await assert.rejects(
      encryptMany([hello.data, 'x'], example),
      isTypeError(encodeFirst('items[1]')),
    );
    await assert.rejects(encryptMany([hello.data], 'example'), isTypeError(encodeFirst('keyText')));
    await assert.rejects(
      rekeyMany([hello.text], example, example, { verify: [[hello.text, 'Hello, enkripsi']] }),
      isTypeError(encodeFirst('verify[0][1]')),
    );
    await assert.rejects(
      rekeyMany([hello.text], 'old', example, { verify: [] }),
      isTypeError(encodeFirst('oldKeyText')),
    );
    await assert.rejects(
      rekeyMany([hello.text], example, 'new', { verify: [] }),
      isTypeError(encodeFirst('newKeyText')),
    );
  });

  test('other types are TypeErrors naming the argument, and the batch calls reject', async () => {
    const cases = [
      [() => encrypt(123, example), /^data must be a Buffer or Uint8Array, not a number/],
      [() => encrypt(new Uint16Array(4), example), /^data must be a Buffer or Uint8Array/],
      [() => encrypt(hello.data, undefined), /^keyText must be .* or null .*not undefined/],
      [() => encrypt(hello.data), /^keyText must be/],
      [() => decrypt(42, example), /^text must be a string, a Buffer or a Uint8Array/],
      [() => keyMatches(hello.text, 'x', example), encodeFirst('value')],
      [() => encryptMany('abc', example), /^items must be an array, not a string/],
      [() => encryptMany(hello.data, example), /^items must be an array, not a Buffer/],
      [() => encryptMany(7, example), /^items must be an array or another iterable/],
      [() => decryptMany([hello.text, null], example), /^items\[1\] must be a string, a Buffer/],
      [() => rekeyMany([], example, example, { verify: ['x'] }), /^verify\[0\] must be a pair/],
      [
        () => rekeyMany([], example, example, { verify: [[hello.text]] }),
        /^verify\[0\] must be a pair/,
      ],
    ];
    for (const [call, pattern] of cases) {
      let result;
      try {
        result = call();
      } catch (error) {
        // Only the one-text calls throw; a batch call always answers with its promise.
        assert.ok(!call.toString().includes('Many'), `${call} threw instead of rejecting`);
        isTypeError(pattern)(error);
        continue;
      }
      assert.ok(result instanceof Promise, `${call} neither threw nor returned a promise`);
      await assert.rejects(result, isTypeError(pattern), call.toString());
    }
  });
});

describe('an item that is no bytes, wherever it stands', () => {
  test('encryptMany rejects naming it: first, last, either side of a chunk', async () => {
    const items = Array.from({ length: 40_000 }, (_, i) => Buffer.of(i & 0xff));
    const kinds = [
      [null, /must be a Buffer or Uint8Array, not null/],
      ['text', /must be a Buffer or Uint8Array, not a string: encode it first/],
      [new Uint16Array(2), /must be a Buffer or Uint8Array, not an object/],
    ];
    for (const k of [0, 16_383, 16_384, 39_999]) {
      for (const [bad, pattern] of kinds) {
        const batch = items.slice();
        batch[k] = bad;
        await assert.rejects(encryptMany(batch, example), (error) => {
          assert.ok(error instanceof TypeError, String(error));
          assert.ok(error.message.startsWith(`items[${k}] `), error.message);
          assert.match(error.message, pattern);
          return true;
        });
      }
    }
    // Nothing is left waiting: the next batch of the same items runs as ever.
    const texts = await encryptMany(items, example);
    assert.equal(texts[39_999], encrypt(items[39_999], example));
  });
});

describe('texts that are not Base64', () => {
  // Each is refused as the tool refuses it: not whole quads of the standard alphabet with "="
  // only at the end. The last two are characters beyond ASCII whose low bytes would read as a
  // Base64 text ("Aw==", "QQ=="), were the string cut to one byte a character.
  const bad = ['Y2A', 'Yw=', 'Y===', 'Yw==Yw==', 'Y2A=\n', ' Yw==', 'Yw-_', 'Y2A*'];
  bad.push('Łw==', 'ŁŁ==');

  test('decrypt names the text', () => {
    for (const text of bad) {
      assert.throws(() => decrypt(text, example), (error) => {
        assert.equal(error.code, 'ENKRIPSI_NOT_BASE64', JSON.stringify(text));
        assert.equal(error.message, 'text: not a Base64 text');
        assert.equal(error.index, undefined);
        return true;
      });
      assert.throws(() => decrypt(Buffer.from(text), example), { code: 'ENKRIPSI_NOT_BASE64' });
    }
  });

  test('decryptMany and rekeyMany name the item by its index', async () => {
    for (const [k, text] of bad.entries()) {
      const items = [hello.text, ...Array(k).fill('Yw=='), text, 'Yw==', 'also bad'];
      const message = `items[${k + 1}]: not a Base64 text`;
      const named = { code: 'ENKRIPSI_NOT_BASE64', index: k + 1, message };
      await assert.rejects(decryptMany(items, example), named, JSON.stringify(text));
      await assert.rejects(rekeyMany(items, example, example, { verify: [] }), named);
    }
  });
});

describe("the library's setting (keyText null)", () => {
  const folders = [];
  after(() => folders.forEach((f) => rmSync(f, { recursive: true, force: true })));
  // A copy of the installed package in a folder of its own, so that an enkripsi.ini can be put
  // beside its addon; returns the copy's entry file and the addon's folder.
  const packageCopy = () => {
    // A short path: the library's messages are cut at 255 bytes, and the one of no key text
    // names two files.
    const root = mkdtempSync(path.join(tmpdir(), 'ek-'));
    folders.push(root);
    const copy = path.join(root, 'e');
    const filter = (f) => path.basename(f) !== 'enkripsi.ini';
    cpSync(packageDir, copy, { recursive: true, filter });
    // The addon lib/binding.cjs loads: the one built here first, else the prebuilt one.
    const built = path.join(copy, 'build', 'Release');
    const addonDir = existsSync(path.join(built, 'enkripsi.node'))
      ? built
      : path.join(copy, 'prebuilds', `${process.platform}-${process.arch}`);
    return { entry: path.join(copy, 'lib', 'index.cjs'), addonDir, root };
  };
  const show = `
    const e = require(entry);
    const out = (x) => console.log(JSON.stringify(x));
    (async () => {
      const text = e.encrypt(Buffer.from('Hello, enkripsi'), null);
      out(text);
      out(await e.encryptMany([Buffer.from('Hello, enkripsi')], null));
      out((await e.decryptMany([text], null))[0].toString('latin1'));
    })().catch((error) => { console.log(JSON.stringify([error.code, error.message])); });`;

  test('without any source every call fails, naming the sources', async () => {
    const { entry, addonDir, root } = packageCopy();
    const run = await runNode(
      `const e = require(entry);
       try { e.encrypt(Buffer.from('x'), null); } catch (error) {
         console.log(JSON.stringify([error.code, error.message])); }
       e.encryptMany([Buffer.from('x')], null).catch((error) =>
         console.log(JSON.stringify([error.code, error.message])));`,
      { entry, cwd: root },
    );
    assert.equal(run.code, 0, run.stderr);
    const lines = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(lines.length, 2);
    for (const [code, message] of lines) {
      assert.equal(code, 'ENKRIPSI_NO_KEY_TEXT');
      assert.match(message, /^KeyText is not configured: /);
      assert.ok(message.includes('ENKRIPSI_KEY_TEXT') && message.includes('ENKRIPSI_KEY_FILE'));
      assert.ok(message.includes(path.join(addonDir, 'enkripsi.ini')), message);
      // The system's, where the Debian packages keep it.
      assert.ok(message.includes(' /etc/enkripsi/enkripsi.ini'), message);
    }
    // A key text given as an argument needs no setting.
    const given = await runNode(
      "console.log(require(entry).encrypt(Buffer.from('Hello, enkripsi'), Buffer.from('example')))",
      { entry },
    );
    assert.equal(given.stdout.trim(), hello.text);
  });

  test('the sources in order: the environment, a key file, enkripsi.ini by the addon', async () => {
    const { entry, addonDir, root } = packageCopy();
    const rahasia = vector('Rahasia!', hello.data);
    const expect = (text) => [text, [text], 'Hello, enkripsi'].map((x) => JSON.stringify(x));
    writeFileSync(path.join(addonDir, 'enkripsi.ini'), '[enkripsi]\r\nKeyText = Rahasia!\r\n');
    let run = await runNode(show, { entry, cwd: root });
    assert.deepEqual(run.stdout.trim().split('\n'), expect(rahasia.text), run.stderr);
    const keyFile = path.join(root, 'key.txt');
    writeFileSync(keyFile, 'example\r\n');
    run = await runNode(show, { entry, cwd: root, env: { ENKRIPSI_KEY_FILE: keyFile } });
    assert.deepEqual(run.stdout.trim().split('\n'), expect(hello.text), run.stderr);
    const env = { ENKRIPSI_KEY_TEXT: 'example', ENKRIPSI_KEY_FILE: '/nonexistent' };
    run = await runNode(show, { entry, cwd: root, env });
    assert.deepEqual(run.stdout.trim().split('\n'), expect(hello.text), run.stderr);
    // A source that is there but cannot be used is named, and the ones after it are not read.
    rmSync(path.join(addonDir, 'enkripsi.ini'));
    mkdirSync(path.join(addonDir, 'enkripsi.ini'));
    run = await runNode(show, { entry, cwd: root });
    const [code, message] = JSON.parse(run.stdout.trim().split('\n')[0]);
    assert.equal(code, 'ENKRIPSI_KEY_UNUSABLE');
    assert.ok(message.includes(path.join(addonDir, 'enkripsi.ini')), message);
  });
});
