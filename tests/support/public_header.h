// The public headers for C++ tests that also see the library's namespace. The headers declare
// the export enkripsi at global scope, where a namespace of that name cannot also be, so they
// are taken in here inside a namespace of their own, host: a C-linkage declaration names the
// same function from whichever namespace it stands in, so host::enkripsi is the export itself.
// The helpers' own includes come first, so that they stay at global scope (enkripsi.h needs
// only <stddef.h> and <stdint.h>; enkripsi_helpers.h adds the C runtime's or Windows' headers).
#pragma once

#include <stddef.h>
#include <stdint.h>
#if defined(_WIN32)
#include <setjmp.h>
#include <windows.h>
#else
#include <errno.h>
#include <stdlib.h>
#endif

#if defined(ENKRIPSI_H) || defined(ENKRIPSI_HELPERS_H)
#error "enkripsi.h was included at global scope before tests/support/public_header.h"
#endif

namespace host {
#include "enkripsi_helpers.h"  // IWYU pragma: export
}  // namespace host

// The header's macros name the record unqualified (ENKRIPSI_TEXT_STORAGE).
using host::enkripsi_text_record;
