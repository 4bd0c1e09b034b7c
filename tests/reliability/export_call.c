/* The export called as a C host calls it; kept apart because C++ code of the library's own
 * namespace cannot also see a global function of the same name. */
#include "enkripsi.h"

void reliability_call_enkripsi(char** output, char* input) { enkripsi(output, input); }
