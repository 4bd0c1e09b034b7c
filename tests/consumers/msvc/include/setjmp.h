/* enkripsi.h includes <setjmp.h> for its MinGW helper; the MSVC one uses __try instead. */
#pragma once
