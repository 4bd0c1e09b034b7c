/* SPDX-License-Identifier: BSD-2-Clause
 * The few Win32 declarations that enkripsi_helpers.h and the MSVC-style host use, for a build
 * without the Windows SDK; written from the Win32 API documentation. */
#pragma once
#include <stdint.h>

/* Restates part of the Win32 binary interface: Windows fills the structures and kernel32 exports
   the functions, so a wrong field order, width or calling convention would still compile but
   corrupt data at run time. */
typedef void* HMODULE;
/* 32 bits on 64-bit Windows too, where long does not grow with pointers. */
typedef unsigned long DWORD;
typedef void* PVOID;
typedef uintptr_t ULONG_PTR;
typedef int(__stdcall* FARPROC)(void);

#define EXCEPTION_MAXIMUM_PARAMETERS 15
typedef struct _EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  struct _EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  /* Only the first NumberParameters entries hold values. */
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTION_RECORD;
typedef struct _EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;
} EXCEPTION_POINTERS;
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
/* A compiler intrinsic, valid only inside an __except filter expression; the macro below gives its
   untyped result the structure's type. */
void* __cdecl _exception_info(void);
#define GetExceptionInformation() ((EXCEPTION_POINTERS*)_exception_info())

__declspec(dllimport) HMODULE __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, DWORD size,
                                              DWORD* written, void* overlapped);
/* Returns 0 for an unset variable, and the size needed when the buffer is too small. */
__declspec(dllimport) DWORD
    __stdcall GetEnvironmentVariableA(const char* name, char* value, DWORD size);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
