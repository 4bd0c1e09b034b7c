// SPDX-License-Identifier: BSD-2-Clause
// enkripsi for Node.js: the texts of the library's `enkripsi` export, made by the library's own
// code through its C API. encrypt and decrypt run on the calling thread; the batch calls check
// and copy their arguments on it, then do the work on the libuv thread pool, so the event loop
// keeps running. index.d.ts describes every function.
'use strict';

const native = require('./binding.cjs');

// An argument that is a list of things, named in a message. An array is taken as it is, any
// other iterable is read into one; a string, a Buffer or a typed array is refused: each is
// iterable, but of characters or numbers, never of the items a batch wants.
function listArg(value, name) {
  if (Array.isArray(value)) return value;
  if (typeof value === 'string' || ArrayBuffer.isView(value)) {
    const what = describe(value);
    throw new TypeError(`${name} must be an array, not ${what}: one item goes in a list of one`);
  }
  if (value != null && typeof value[Symbol.iterator] === 'function') return Array.from(value);
  throw new TypeError(`${name} must be an array or another iterable, not ${describe(value)}`);
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'string') return 'a string';
  if (ArrayBuffer.isView(value)) return `a ${value.constructor.name}`;
  if (typeof value === 'object') return `an object (${value.constructor?.name ?? 'Object'})`;
  return typeof value;
}

const VERIFY_NEEDED =
  'rekeyMany needs { verify }: pairs [stored, value] of texts known to hold those values under ' +
  'the old key text, e.g. { verify: [[rowText, rowValue]] }; { verify: [] } re-keys without ' +
  'that check';

function encrypt(data, keyText) {
  return native.encrypt(data, keyText);
}

function decrypt(text, keyText) {
  return native.decrypt(text, keyText);
}

async function encryptMany(items, keyText) {
  return native.encryptMany(listArg(items, 'items'), keyText);
}

async function decryptMany(items, keyText) {
  return native.decryptMany(listArg(items, 'items'), keyText);
}

async function rekeyMany(items, oldKeyText, newKeyText, options) {
  const verify = options == null ? undefined : options.verify;
  if (verify == null) throw new TypeError(VERIFY_NEEDED);
  const pairs = listArg(verify, 'verify').map((pair, index) => {
    if (Array.isArray(pair)) return pair;
    if (typeof pair === 'string' || ArrayBuffer.isView(pair) || pair?.[Symbol.iterator] == null) {
      throw new TypeError(`verify[${index}] must be a pair [stored, value], not ${describe(pair)}`);
    }
    return Array.from(pair);
  });
  return native.rekeyMany(listArg(items, 'items'), oldKeyText, newKeyText, pairs);
}

function keyMatches(stored, value, keyText) {
  return native.keyMatches(stored, value, keyText);
}

module.exports = {
  encrypt,
  decrypt,
  encryptMany,
  decryptMany,
  rekeyMany,
  keyMatches,
  version: native.version,
};
