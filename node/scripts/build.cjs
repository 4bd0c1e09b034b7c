// SPDX-License-Identifier: BSD-2-Clause
// Builds the addon from this package's sources into build/Release/enkripsi.node, where
// lib/binding.cjs looks first: CMake on CMakeLists.txt, with the headers of the Node that runs
// this script (its include/node folder). Nothing is downloaded. Needs cmake (3.25 or later) and
// a C++20 compiler. ENKRIPSI_BUILD_JOBS sets the parallel jobs (default: one per core).
'use strict';

const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const build = path.join(root, 'build');
const headers = path.join(path.dirname(process.execPath), '..', 'include', 'node');
const cores = os.availableParallelism?.() ?? os.cpus().length;
const jobs = process.env.ENKRIPSI_BUILD_JOBS || String(cores);

function run(command, args) {
  const done = spawnSync(command, args, { stdio: 'inherit' });
  if (done.error) {
    const why = done.error.code === 'ENOENT' ? `${command} not found` : done.error.message;
    throw new Error(`enkripsi: cannot build the addon: ${why}`);
  }
  if (done.status !== 0) {
    throw new Error(`enkripsi: ${command} ${args[0]} failed (${done.status ?? done.signal})`);
  }
}

function buildAddon() {
  run('cmake', [
    '-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=Release',
    // The layout of the packages, whose configuration folder is /etc: the system's
    // enkripsi.ini is /etc/enkripsi/enkripsi.ini for the addon too.
    '-DCMAKE_INSTALL_PREFIX=/usr',
    `-DNODE_EXECUTABLE=${process.execPath}`, `-DNODE_API_INCLUDE_DIR=${headers}`,
  ]);
  run('cmake', ['--build', build, '--target', 'enkripsi_node', '-j', jobs]);
  return path.join(build, 'Release', 'enkripsi.node');
}

module.exports = { buildAddon };

if (require.main === module) {
  try {
    console.log(`enkripsi: built ${buildAddon()}`);
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
