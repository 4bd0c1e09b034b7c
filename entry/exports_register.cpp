// SPDX-License-Identifier: BSD-2-Clause
// The exports in Object Pascal's register convention, for the DLL's second flavour: the first
// three arguments in EAX, EDX and ECX, the rest pushed left to right and removed by the callee,
// the result in EAX. GCC's regparm(3) takes the first three the same way, and with stdcall the
// callee removes the rest; since C pushes right to left, the stack arguments are declared in
// reverse order (msgAll: buttons, then style). Each entry calls the stdcall export, so texts,
// results and failures (the structured exception included) are that export's, and this file
// needs nothing but the public header.
#include "enkripsi.h"

#if !defined(_WIN32) || defined(_WIN64)
#error "the register convention's flavour exists for 32-bit Windows only"
#endif

#define ENKRIPSI_REGISTER_CALL __attribute__((regparm(3), stdcall))

extern "C" {

// The .def file exports these as enkripsi and msgAll.
ENKRIPSI_REGISTER_CALL void enkripsi_register(char** output, char* input) {
  enkripsi(output, input);
}

ENKRIPSI_REGISTER_CALL int32_t msgAll_register(char* text, char* caption, int32_t icon,
                                               int32_t buttons, int32_t style) {
  return msgAll(text, caption, icon, style, buttons);
}

}  // extern "C"
