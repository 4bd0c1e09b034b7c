// SPDX-License-Identifier: BSD-2-Clause
// The ES module face of the package: the same functions as the CommonJS entry, one addon.
import enkripsi from './index.cjs';

export const { encrypt, decrypt, encryptMany, decryptMany, rekeyMany, keyMatches, version } =
  enkripsi;
export default enkripsi;
