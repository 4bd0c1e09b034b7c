/* What enkripsi.h takes from <stdlib.h>, for a host built without a C runtime. */
#pragma once
#include <stddef.h>
void __cdecl free(void* block);
