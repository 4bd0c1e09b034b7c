// SPDX-License-Identifier: BSD-2-Clause
// The three standard descriptors as the program was started with them. One that the caller closed
// (`<&-`, `2>&-`) would otherwise be the number the next open file gets: the temporary of the
// output file would be read as standard input, or the progress bar drawn into the output.
#pragma once

#include <string>

namespace enk::platform {

// First thing in main, before anything is opened: each of descriptors 0, 1 and 2 that is closed
// gets the null device, so that no file the program opens can take its number. The null device is
// opened so that the stream still behaves as a closed one where it matters: reading a closed
// standard input and writing a closed standard output fail with EBADF, as they would have; what
// goes to a closed standard error is lost.
void ReserveStandardDescriptors();

// Whether path names a standard descriptor that was closed (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0, or a symbolic link to one). Opened by that name it would now be the null
// device, read as an empty text or written into nothing, where the closed stream is an error.
bool NamesClosedDescriptor(const std::string& path);

}  // namespace enk::platform
