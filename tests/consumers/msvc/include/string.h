/* What enkripsi.h takes from <string.h>, for a host built without a C runtime (msvc_host.c
 * defines them). */
#pragma once
#include <stddef.h>
void* memset(void* to, int c, size_t n);
void* memcpy(void* to, const void* from, size_t n);
