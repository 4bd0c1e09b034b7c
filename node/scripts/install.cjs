// SPDX-License-Identifier: BSD-2-Clause
// npm's install step: the prebuilt addon for this platform when there is one and it loads in
// this Node, else one built from the package's sources (scripts/build.cjs), offline either way.
// ENKRIPSI_BUILD_FROM_SOURCE=1 builds from the sources even where a prebuilt addon fits.
'use strict';

const { existsSync } = require('node:fs');
const path = require('node:path');
const { buildAddon } = require('./build.cjs');

const root = path.join(__dirname, '..');
const platform = `${process.platform}-${process.arch}`;
const prebuilt = path.join(root, 'prebuilds', platform, 'enkripsi.node');

function loads(file) {
  try {
    require(file);
    return true;
  } catch (error) {
    console.error(`enkripsi: ${file} does not load here (${error.message}); building it`);
    return false;
  }
}

const fromSource = process.env.ENKRIPSI_BUILD_FROM_SOURCE === '1';
if (!fromSource && existsSync(prebuilt) && loads(prebuilt)) process.exit(0);
try {
  buildAddon();
} catch (error) {
  console.error(error.message);
  console.error(
    "enkripsi: building needs cmake (3.25 or later), a C++20 compiler and Node's headers",
  );
  process.exit(1);
}
