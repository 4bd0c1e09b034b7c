// SPDX-License-Identifier: BSD-2-Clause
// The types of enkripsi (the CommonJS entry; index.d.mts says the same for the ES module).

declare namespace enkripsi {
  /** Bytes: a Buffer or any other Uint8Array. */
  type Bytes = Uint8Array;
  /** A key text as bytes, or null for the library's setting (see the README, "The key text"). */
  type KeyText = Uint8Array | null;
  /** A Base64 text: a string, or its ASCII bytes. */
  type Text = string | Uint8Array;
  /** A stored text and the value it is known to hold: one pair of rekeyMany's guard. */
  type KnownText = readonly [stored: Text, value: Uint8Array];

  interface RekeyOptions {
    /**
     * Pairs [stored, value]: each value must encrypt to exactly its stored text under the old
     * key text, or nothing is re-keyed. Required; `[]` re-keys without that check.
     */
    verify: Iterable<KnownText>;
  }

  /**
   * An Error of the library. `code` is one of the ENKRIPSI_ codes; `index` is the item of a batch
   * (or the pair of rekeyMany's guard) it names, absent when it names none.
   */
  interface EnkripsiError extends Error {
    code:
      | 'ENKRIPSI_NOT_BASE64'
      | 'ENKRIPSI_KEY_MISMATCH'
      | 'ENKRIPSI_NO_KEY_TEXT'
      | 'ENKRIPSI_KEY_UNUSABLE'
      | 'ENKRIPSI_INVALID_ARGUMENT'
      | 'ENKRIPSI_NO_MEMORY'
      | 'ENKRIPSI_FAILED';
    index?: number;
  }

  /** The Base64 text of data under keyText, as the library's `enkripsi` export makes it. */
  function encrypt(data: Bytes, keyText: KeyText): string;
  /** The bytes of a Base64 text; throws ENKRIPSI_NOT_BASE64 unless it is canonical Base64. */
  function decrypt(text: Text, keyText: KeyText): Buffer;
  /** Every item's text, in input order, made on the libuv thread pool. */
  function encryptMany(items: Iterable<Bytes>, keyText: KeyText): Promise<string[]>;
  /** Every text's bytes, in input order; rejects with ENKRIPSI_NOT_BASE64 naming the item. */
  function decryptMany(items: Iterable<Text>, keyText: KeyText): Promise<Buffer[]>;
  /** The texts of the same values under newKeyText, in input order, behind the guard. */
  function rekeyMany(
    items: Iterable<Text>,
    oldKeyText: KeyText,
    newKeyText: KeyText,
    options: RekeyOptions,
  ): Promise<string[]>;
  /** Whether value encrypts to exactly stored under keyText (false for a text not Base64). */
  function keyMatches(stored: Text, value: Bytes, keyText: KeyText): boolean;
  /** The library's version, "MAJOR.MINOR.PATCH". */
  const version: string;
}

export = enkripsi;
