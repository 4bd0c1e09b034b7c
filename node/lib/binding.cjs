// SPDX-License-Identifier: BSD-2-Clause
// Loads the compiled addon: one built here from the sources (npm run build, or the install
// script where no prebuilt one fits) comes first, then the prebuilt one for this platform.
// Node-API keeps one binary good for every Node version from 16 on.
'use strict';

const path = require('node:path');

const root = path.join(__dirname, '..');
const candidates = [
  path.join(root, 'build', 'Release', 'enkripsi.node'),
  path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, 'enkripsi.node'),
];

function load() {
  const failures = [];
  for (const file of candidates) {
    try {
      return require(file);
    } catch (error) {
      // A missing file passes on to the next; one that is there but cannot be loaded is named.
      if (error.code !== 'MODULE_NOT_FOUND') failures.push(`${file}: ${error.message}`);
    }
  }
  const why = failures.length ? `\n${failures.join('\n')}` : '';
  throw new Error(
    `enkripsi: no addon for ${process.platform}-${process.arch} could be loaded` +
      ` (run \`npm rebuild enkripsi\` to build one; it needs cmake and a C++20 compiler)${why}`,
  );
}

module.exports = load();
