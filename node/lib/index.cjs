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

// The intrinsics that packing reads items through, as they were when the package loaded.
const { isUint8Array } = require('node:util').types;
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const byteLengthOf = Object.getOwnPropertyDescriptor(typedArray, 'byteLength').get;
const setBytes = typedArray.set;
const fillBytes = typedArray.fill;
const subarrayOf = typedArray.subarray;

const PACKED_LIMIT = 2 ** 31;
const PACKED_START = 2 ** 26;

// The values of a batch one after the other in one array of bytes, with where each ends: the
// addon then copies them without a Node-API call per item, which costs more than the cipher's
// work on a short value. Null when an item is no Uint8Array (a Buffer is one), which the addon
// then names in its error.
function packValues(list) {
  const n = list.length;
  const ends = new Float64Array(n);
  // One pass, each item read once as the addon reads it; the room grows by doubling, and a
  // block given up is overwritten first.
  let all = new Uint8Array(Math.max(64, Math.min(n * 16, PACKED_START)));
  let total = 0;
  for (let i = 0; i < n; i++) {
    const item = list[i];
    const size = isUint8Array(item) ? byteLengthOf.call(item) : -1;
    // An item that is no Uint8Array, or a batch larger than one array holds: the addon copies
    // the items one by one.
    if (size < 0 || total + size > PACKED_LIMIT) {
      fillBytes.call(all, 0);
      return null;
    }
    if (total + size > all.length) {
      const grown = new Uint8Array(Math.min(Math.max(2 * all.length, total + size), PACKED_LIMIT));
      setBytes.call(grown, subarrayOf.call(all, 0, total));
      fillBytes.call(all, 0);
      all = grown;
    }
    setBytes.call(all, item, total);
    total += size;
    ends[i] = total;
  }
  return { bytes: subarrayOf.call(all, 0, total), all, ends };
}

async function encryptMany(items, keyText) {
  const list = listArg(items, 'items');
  const packed = packValues(list);
  if (packed === null) return native.encryptMany(list, keyText);
  try {
    return native.encryptPacked(packed.bytes, packed.ends, keyText);
  } finally {
    // The values' copy here is overwritten once the addon has its own.
    fillBytes.call(packed.all, 0);
  }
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
