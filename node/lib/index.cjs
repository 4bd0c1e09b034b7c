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

// The largest chunk of values packed in one array, and the room a packer starts with.
const PACKED_LIMIT = 2 ** 30;
const PACKED_START = 2 ** 16;

// The addon asks for the values of a batch a chunk at a time, to copy each chunk while the
// thread pool already works on the ones before: pack(first, count) puts the values of items
// first .. first + count - 1 one after the other in one array of bytes, and where each ends, so
// that the addon copies them without a Node-API call per item, which costs more than the
// cipher's work on a short value. Each item is read once, as the addon reads it; the arrays are
// used again for the next chunk, growing by doubling (a block given up is overwritten first).
// null for a chunk with an item that is no Uint8Array (a Buffer is one), which the addon then
// reads item by item and names in its error, or one too large to pack.
function valuePacker(list) {
  let bytes = new Uint8Array(PACKED_START);
  let ends = new Float64Array(0);
  const pack = (first, count) => {
    if (ends.length < count) ends = new Float64Array(count);
    let total = 0;
    for (let i = 0; i < count; i++) {
      const item = list[first + i];
      const size = isUint8Array(item) ? byteLengthOf.call(item) : -1;
      if (size < 0 || total + size > PACKED_LIMIT) return null;
      if (total + size > bytes.length) {
        const room = Math.min(Math.max(2 * bytes.length, total + size), PACKED_LIMIT);
        const grown = new Uint8Array(room);
        setBytes.call(grown, subarrayOf.call(bytes, 0, total));
        fillBytes.call(bytes, 0);
        bytes = grown;
      }
      setBytes.call(bytes, item, total);
      total += size;
      ends[i] = total;
    }
    return [subarrayOf.call(bytes, 0, total), subarrayOf.call(ends, 0, count)];
  };
  // The values' copy here is overwritten once the addon has its own.
  const wipe = () => fillBytes.call(bytes, 0);
  return { pack, wipe };
}

const stringSlice = String.prototype.slice;

async function encryptMany(items, keyText) {
  const list = listArg(items, 'items');
  const texts = [];
  // The addon hands the texts over a block at a time, end to end in one string, with where
  // each ends.
  let received = 0;
  const receive = (block, ends) => {
    let at = 0;
    for (let i = 0; i < ends.length; i++) {
      const end = ends[i];
      texts[received++] = stringSlice.call(block, at, end);
      at = end;
    }
  };
  const { pack, wipe } = valuePacker(list);
  let done;
  try {
    done = native.encryptMany(list, keyText, pack, receive);
  } finally {
    wipe();
  }
  await done;
  return texts;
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
