// The public header for C++ tests that also see the library's namespace. The header declares the
// export enkripsi at global scope, where a namespace of that name cannot also be, so it is taken
// in here inside a namespace of its own, host: a C-linkage declaration names the same function
// from whichever namespace it stands in, so host::enkripsi is the export itself. The header's
// own includes come first, so that they stay at global scope.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <setjmp.h>
#include <windows.h>
#endif

#ifdef ENKRIPSI_H
#error "enkripsi.h was included at global scope before tests/support/public_header.h"
#endif

namespace host {
#include "enkripsi.h"  // IWYU pragma: export
}  // namespace host

// The header's macros name the record unqualified (ENKRIPSI_TEXT_STORAGE).
using host::enkripsi_text_record;
