/* SPDX-License-Identifier: BSD-2-Clause
 * enkripsi_helpers.h: opt-in, header-only helpers for C and C++ hosts of the enkripsi library.
 *
 * enkripsi.h, which this header includes, is the boundary: the entry points, the counted-text
 * record with its accessors (enkripsi_const_text, enkripsi_text_length, enkripsi_record_of),
 * the error codes and messages. It needs only <stddef.h> and <stdint.h>. What is here needs the
 * C runtime or the operating system, so a host takes it in only when it wants it:
 *
 *   enkripsi_release_text(&variable)
 *       frees the library's text held in a variable through the C runtime the library
 *       allocated it from, and empties the variable;
 *   enkripsi_call(fn, &output, input, &message)
 *       calls the entry point fn and returns 0, or the error code of its failure with its
 *       message; on Windows it catches the failure's structured exception, which otherwise
 *       ends a C host;
 *   enkripsi_checked(fn, &output, input)
 *       the same without the message (POSIX systems).
 *
 * What it includes: on POSIX systems <errno.h> and <stdlib.h>; on Windows <windows.h>, and on
 * 32-bit Windows with GCC (MinGW), which has no __try, <setjmp.h> as well. There the catch keeps
 * its state per thread, in storage spelled the way the compiler knows: thread_local (C++11),
 * _Thread_local (C11), __declspec(thread) (MSVC), else GCC's __thread. On 64-bit Windows with
 * GCC the catch is a frame of its own in the unwind tables, written in assembly below: no state
 * outside the call. */
#ifndef ENKRIPSI_HELPERS_H
#define ENKRIPSI_HELPERS_H

#include "enkripsi.h"

#if defined(_WIN32)
#if !defined(_MSC_VER) && !defined(_WIN64)
#include <setjmp.h>
#endif
#include <windows.h>
#else
#include <errno.h>
#include <stdlib.h>
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ENKRIPSI_THREAD_LOCAL thread_local
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ENKRIPSI_THREAD_LOCAL _Thread_local
#elif defined(_MSC_VER)
#define ENKRIPSI_THREAD_LOCAL __declspec(thread)
#else
#define ENKRIPSI_THREAD_LOCAL __thread
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Releasing a text ----
 * The rule: pass the variable back as the output of a later call with a non-empty input, which
 * releases the text it held. A host that is done with a variable releases its text with
 * enkripsi_release_text instead; nothing else may free or resize a library text (a Free Pascal
 * host with cmem first in its uses clause is the exception: its runtime releases them). */

#if defined(_WIN32)
/* enkripsi.dll (32- and 64-bit) allocates its texts from the heap of msvcrt.dll, Windows' own C
 * runtime. A host built against another C runtime (MSVC's UCRT, say) must free them there too:
 * free is looked up in msvcrt.dll, which the DLL has loaded, at run time. */
typedef void(__cdecl* enkripsi_free_fn)(void*);
static inline void enkripsi_free_block(void* block) {
  static enkripsi_free_fn crt_free; /* found once per translation unit */
  if (!crt_free) {
    HMODULE crt = GetModuleHandleA("msvcrt.dll");
    if (crt) crt_free = (enkripsi_free_fn)(void (*)(void))GetProcAddress(crt, "free");
  }
  if (crt_free) crt_free(block);
}
#else
static inline void enkripsi_free_block(void* block) { free(block); }
#endif

/* Releases the library's text held in *variable and sets the variable to the empty text (NULL).
 * Only for a text the library stored there that the host holds in this one variable (reference
 * count 1); the empty text, a constant or a shared text is left as it is, the variable too.
 * Afterwards the library may still have a record of the text's address (enkripsi.h, "Stale
 * records"): texts the host makes with enkripsi_const_text are constants, which it never
 * releases. */
static inline void enkripsi_release_text(char** variable) {
  char* text = *variable;
  if (!text || enkripsi_record_of(text)->ref_count != 1) return;
  *variable = NULL;
  /* The allocation starts one pointer-sized word before the record (cmem's layout). */
  enkripsi_free_block(text - sizeof(enkripsi_text_record) - sizeof(void*));
}

/* ---- Calling with the failure as a result ----
 * enkripsi_call calls fn (the enkripsi entry point, looked up or linked) and returns 0, or the
 * error code of its failure; *message (when message is not NULL) gets the failure's message, ""
 * on success. On POSIX systems the code comes from errno (errno is left as it was) and the
 * message is enkripsi_error_message's. On Windows the failure's structured exception is caught
 * here, so that it does not end the host ("Unhandled exception 0xe0454e4b"), and the message is
 * the exception's, which may say more (which enkripsi.ini could not be used and why); it stays
 * valid for the life of the process. Any other exception passes on to the host's handlers. */
#if defined(_WIN32) && defined(_MSC_VER)
static inline int enkripsi_failure_filter(const EXCEPTION_POINTERS* info, int* code,
                                          const char** message) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != ENKRIPSI_EXCEPTION_CODE || r->NumberParameters != 3) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  *code = (int)r->ExceptionInformation[0];
  *message = (const char*)r->ExceptionInformation[1];
  return EXCEPTION_EXECUTE_HANDLER;
}

/* __try is how structured exceptions are caught in C: an extension by nature, which clang's
 * -pedantic would report to the host. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wlanguage-extension-token"
#endif
static inline int enkripsi_call(enkripsi_fn fn, char** output, char* input, const char** message) {
  int code = 0;
  const char* text = "";
  __try {
    fn(output, input);
  } __except (enkripsi_failure_filter(GetExceptionInformation(), &code, &text)) {
  }
  if (message) *message = text;
  return code;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#elif defined(_WIN64)
/* GCC (MinGW-w64) has no __try. On 64-bit Windows a structured exception is dispatched through
 * the frames of the stack, each found in the unwind tables with the handler its function names,
 * and a handler that takes the exception has the system unwind every frame above its own
 * (RtlUnwindEx): each frame's registers are restored and its cleanup runs, as for __try. The
 * catch is such a frame, enkripsi_guarded_call below: it calls fn, and its handler takes only
 * the library's exception and resumes the frame right after that call. A jump out of a
 * vectored handler, as on 32-bit, would leave the dispatcher's frames and its bookkeeping of
 * the handler list behind; here the system's own unwind reaches the catch instead, and no
 * handler is added or removed.
 *
 * enkripsi_guarded_call(fn, output, input, c) keeps c in its frame (32 bytes above the stack
 * pointer of its body, the frame the system hands to its handler) and calls fn(output, input);
 * its handler jumps to c->handler, which finds where to resume in the handler data (.rva). Both
 * are COMDAT sections, so every translation unit may hold them and one copy is linked. The
 * state is the caller's c alone, so calls on several threads at once need nothing more. */
typedef struct enkripsi_failure_catch enkripsi_failure_catch;
typedef EXCEPTION_DISPOSITION (*enkripsi_frame_handler)(EXCEPTION_RECORD* record, void* frame,
                                                        CONTEXT* context, void* dispatch);
struct enkripsi_failure_catch {
  enkripsi_frame_handler handler; /* first: the frame's handler jumps through it */
  int code;
  const char* message;
};

void enkripsi_guarded_call(enkripsi_fn fn, char** output, char* input, enkripsi_failure_catch* c);
__asm__(
    /* Once per assembly: a link-time optimiser puts the translation units' copies into one. */
    "\t.ifndef enkripsi_guarded_call\n"
    /* The frame's handler, a leaf without a frame of its own: rdx is the frame of
     * enkripsi_guarded_call, with c at 32(rdx). Each of the two in a COMDAT section of its own,
     * at its start, as the compiler places an inline function. */
    "\t.section .text$enkripsi_guard_handler,\"x\"\n"
    "\t.linkonce discard\n"
    "\t.globl enkripsi_guard_handler\n"
    "\t.def enkripsi_guard_handler; .scl 2; .type 32; .endef\n"
    "enkripsi_guard_handler:\n"
    "\tmovq 32(%rdx), %rax\n"
    "\tjmpq *(%rax)\n"
    "\t.section .text$enkripsi_guarded_call,\"x\"\n"
    "\t.linkonce discard\n"
    "\t.globl enkripsi_guarded_call\n"
    "\t.def enkripsi_guarded_call; .scl 2; .type 32; .endef\n"
    "\t.seh_proc enkripsi_guarded_call\n"
    "enkripsi_guarded_call:\n"
    "\tsubq $40, %rsp\n" /* the callee's 32 bytes of home space, c above them */
    "\t.seh_stackalloc 40\n"
    "\t.seh_endprologue\n"
    "\tmovq %r9, 32(%rsp)\n"
    "\tmovq %rcx, %rax\n"
    "\tmovq %rdx, %rcx\n"
    "\tmovq %r8, %rdx\n"
    "\tcallq *%rax\n"
    /* Where the unwind resumes; the nop keeps the return address out of the epilogue, which
     * the unwinder would otherwise take the frame to be leaving. */
    ".Lenkripsi_guarded_resume:\n"
    "\tnop\n"
    "\taddq $40, %rsp\n"
    "\tretq\n"
    "\t.seh_handler enkripsi_guard_handler, @except\n"
    "\t.seh_handlerdata\n"
    "\t.rva .Lenkripsi_guarded_resume\n"
    "\t.section .text$enkripsi_guarded_call,\"x\"\n"
    "\t.seh_endproc\n"
    "\t.text\n"
    "\t.endif\n");

static EXCEPTION_DISPOSITION enkripsi_catch_failure(EXCEPTION_RECORD* r, void* frame,
                                                    CONTEXT* context, void* dispatch) {
  enkripsi_failure_catch* c = *(enkripsi_failure_catch**)((char*)frame + 32);
  const DISPATCHER_CONTEXT* d = (const DISPATCHER_CONTEXT*)dispatch;
  /* Unwinding (ours included) and every other exception pass through. */
  if ((r->ExceptionFlags & EXCEPTION_UNWIND) || r->ExceptionCode != ENKRIPSI_EXCEPTION_CODE ||
      r->NumberParameters != 3) {
    return ExceptionContinueSearch;
  }
  c->code = (int)r->ExceptionInformation[0];
  c->message = (const char*)r->ExceptionInformation[1];
  RtlUnwindEx(frame, (void*)(d->ImageBase + *(const ULONG*)d->HandlerData), r, NULL, context,
              d->HistoryTable);
  return ExceptionContinueSearch; /* not reached: the unwind resumes enkripsi_guarded_call */
}

static inline int enkripsi_call(enkripsi_fn fn, char** output, char* input, const char** message) {
  enkripsi_failure_catch c;
  c.handler = enkripsi_catch_failure;
  c.code = 0;
  c.message = "";
  enkripsi_guarded_call(fn, output, input, &c);
  if (message) *message = c.message;
  return c.code;
}
#elif defined(_WIN32)
/* GCC (MinGW) has no __try: a vectored handler, first in line while the call runs, takes the
 * library's exception and jumps back into enkripsi_call. Its state is per thread, since several
 * threads may call at once. */
typedef struct enkripsi_failure_catch {
  jmp_buf back;
  int code;
  const char* message;
} enkripsi_failure_catch;
static ENKRIPSI_THREAD_LOCAL enkripsi_failure_catch* enkripsi_catching;

static LONG CALLBACK enkripsi_catch_failure(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  enkripsi_failure_catch* c = enkripsi_catching;
  if (!c || r->ExceptionCode != ENKRIPSI_EXCEPTION_CODE || r->NumberParameters != 3) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  c->code = (int)r->ExceptionInformation[0];
  c->message = (const char*)r->ExceptionInformation[1];
  longjmp(c->back, 1);
}

static inline int enkripsi_call(enkripsi_fn fn, char** output, char* input, const char** message) {
  static ENKRIPSI_THREAD_LOCAL enkripsi_failure_catch c; /* static: untouched by the jump back */
  PVOID handler = AddVectoredExceptionHandler(1, enkripsi_catch_failure);
  c.code = 0;
  c.message = "";
  enkripsi_catching = &c;
  if (setjmp(c.back) == 0) fn(output, input);
  enkripsi_catching = NULL;
  if (handler) RemoveVectoredExceptionHandler(handler);
  if (message) *message = c.message;
  return c.code;
}
#else
static inline int enkripsi_call(enkripsi_fn fn, char** output, char* input, const char** message) {
  int saved = errno, code;
  errno = 0;
  fn(output, input);
  code = errno;
  errno = saved;
  if (message) *message = enkripsi_error_message(code);
  return code;
}

/* The same without the message (POSIX only, kept for existing hosts). */
static inline int enkripsi_checked(enkripsi_fn fn, char** output, char* input) {
  return enkripsi_call(fn, output, input, NULL);
}
#endif

#ifdef __cplusplus
}
#endif

#endif /* ENKRIPSI_HELPERS_H */
