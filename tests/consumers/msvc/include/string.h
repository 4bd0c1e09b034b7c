/* The two functions of <string.h> that enkripsi.h uses, for a host built without a C runtime. */
#pragma once
#include <stddef.h>
void* memset(void* to, int c, size_t n);
void* memcpy(void* to, const void* from, size_t n);
