/* What the exported entry points call. Plain C on purpose: the exports are named like the
 * library's C++ namespace, so the file that defines them sees none of the C++ inside. */
#ifndef ENKRIPSI_ENTRY_BRIDGE_H
#define ENKRIPSI_ENTRY_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EntryFailure {
  int code; /* ENKRIPSI_ERR_*, 0 for none */
  const char* message;
} EntryFailure;

/* The whole work of each entry point; they catch everything and report it as the result. */
EntryFailure EntryEncrypt(char** output, const char* input);
EntryFailure EntryMsgAll(const char* text, const char* caption, int32_t icon, int32_t style,
                         int32_t buttons, int32_t* result);
/* Hands a failure to the host (raises on Windows: does not return there). */
void EntryRaise(EntryFailure failure);

#ifdef __cplusplus
}
#endif

#endif
