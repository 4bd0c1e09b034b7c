// SPDX-License-Identifier: BSD-2-Clause
// The types of enkripsi's ES module: the same functions as the CommonJS entry (index.d.ts).
import enkripsi from './index.js';

export type Bytes = enkripsi.Bytes;
export type KeyText = enkripsi.KeyText;
export type Text = enkripsi.Text;
export type KnownText = enkripsi.KnownText;
export type RekeyOptions = enkripsi.RekeyOptions;
export type EnkripsiError = enkripsi.EnkripsiError;

export declare const encrypt: typeof enkripsi.encrypt;
export declare const decrypt: typeof enkripsi.decrypt;
export declare const encryptMany: typeof enkripsi.encryptMany;
export declare const decryptMany: typeof enkripsi.decryptMany;
export declare const rekeyMany: typeof enkripsi.rekeyMany;
export declare const keyMatches: typeof enkripsi.keyMatches;
export declare const version: typeof enkripsi.version;
export default enkripsi;
