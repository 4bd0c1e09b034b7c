/* SPDX-License-Identifier: BSD-2-Clause
 * A C host that forks while its threads call enkripsi, as a server that forks workers does: the
 * forked child has only the thread that forked, whatever the others held at that moment, and its
 * first call must still work.
 *
 *   fork_calls_host LIBRARY threads FORKS
 *     THREADS_COUNT threads call enkripsi in a loop from the start; meanwhile FORKS children are
 *     forked one after the other, each calls enkripsi once on the known input, checks the answer
 *     and ends. A child that has not ended after 10 s is killed and counted as hung.
 *   fork_calls_host LIBRARY unconfigured FORKS
 *     the same in a process without a key text: every call of the threads fails for want of
 *     one (so the fork's preparation looks for it in vain too), and each child, given
 *     ENKRIPSI_KEY_TEXT=example after the fork, gets the known answer at its first call;
 *   fork_calls_host LIBRARY unload
 *     one call, the library unloaded, then a fork: nothing of the library may run in it then.
 * Except in the unconfigured mode, the process is configured with ENKRIPSI_KEY_TEXT=example.
 * Exits 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "enkripsi.h"

enum { kThreads = 8 };
/* How long a child may take before it counts as hung: far beyond one call, even under valgrind
 * or a sanitizer on a loaded machine. */
static const long kChildLimitMs = 10000;

/* From tests/data/enkripsi.vec: "Hello, enkripsi" under the key text "example". */
static const char kKnownInput[] = "Hello, enkripsi";
static const char kKnownOutput[] = "atVS0o5yFqUwjPRsPCEd";

static enkripsi_fn encrypt_fn;
static atomic_int stop;
static atomic_long thread_failures;
/* No key text in the process: the threads' calls must fail with ENKRIPSI_ERR_NO_KEY_TEXT. */
static int unconfigured;

/* One call into *out; 1 when it gave the known answer (on POSIX systems a failure sets errno). */
static int call_gives_known_answer(char** out, char* input) {
  errno = 0;
  encrypt_fn(out, input);
  return errno == 0 && *out != NULL && strcmp(*out, kKnownOutput) == 0;
}

/* One call with a fresh output variable. Its text stays with the caller, a child that ends. */
static int known_answer_holds(void) {
  _Alignas(8) unsigned char storage[ENKRIPSI_TEXT_STORAGE(sizeof kKnownInput)];
  char* out = NULL;
  return call_gives_known_answer(&out,
                                 enkripsi_const_text(storage, kKnownInput, sizeof kKnownInput - 1));
}

/* Calls without pause, the output variable passed back each time, so that the library's record
 * of its texts is busy whenever the main thread forks (each call releases the text before). */
static void* call_in_a_loop(void* arg) {
  _Alignas(8) unsigned char storage[ENKRIPSI_TEXT_STORAGE(sizeof kKnownInput)];
  char* input = enkripsi_const_text(storage, kKnownInput, sizeof kKnownInput - 1);
  char* out = NULL;
  (void)arg;
  while (!atomic_load(&stop)) {
    const int known = call_gives_known_answer(&out, input);
    if (unconfigured ? known || errno != ENKRIPSI_ERR_NO_KEY_TEXT : !known) {
      atomic_fetch_add(&thread_failures, 1);
    }
  }
  /* The last text stays with the thread, as a host's last result does. */
  return NULL;
}

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

/* Waits for the child at most kChildLimitMs; returns its status, or -1 when it had to be killed. */
static int wait_bounded(pid_t child) {
  for (long waited = 0;; ++waited) {
    int status = 0;
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child) return status;
    if (got < 0 && errno != EINTR) {
      perror("waitpid");
      return -2;
    }
    if (waited >= kChildLimitMs) break;
    sleep_ms(1);
  }
  kill(child, SIGKILL);
  while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

/* Forks once; the child does child_work and ends with its result. 0 when it ended with 0. */
static int fork_and_check(int (*child_work)(void), long index, int* hung) {
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) _exit(child_work());
  const int status = wait_bounded(child);
  if (status == -1) {
    fprintf(stderr, "child %ld: no answer after %ld ms, killed\n", index, kChildLimitMs);
    ++*hung;
    return 1;
  }
  if (status < 0) return 1;
  if (WIFSIGNALED(status)) {
    fprintf(stderr, "child %ld: ended by signal %d\n", index, WTERMSIG(status));
    return 1;
  }
  if (WEXITSTATUS(status) != 0) {
    fprintf(stderr, "child %ld: wrong answer or failed call\n", index);
    return 1;
  }
  return 0;
}

static int child_calls_once(void) { return known_answer_holds() ? 0 : 1; }
static int child_does_nothing(void) { return 0; }
/* A look-up that failed before the fork is not kept: the child's own setting counts. */
static int child_configures_then_calls(void) {
  if (setenv("ENKRIPSI_KEY_TEXT", "example", 1) != 0) return 1;
  return known_answer_holds() ? 0 : 1;
}

static int forks_during_calls(long forks) {
  pthread_t threads[kThreads];
  int failed = 0, hung = 0;
  for (int t = 0; t < kThreads; ++t) {
    if (pthread_create(&threads[t], NULL, call_in_a_loop, NULL) != 0) {
      fprintf(stderr, "pthread_create failed\n");
      return 2;
    }
  }
  for (long i = 0; i < forks; ++i) {
    failed +=
        fork_and_check(unconfigured ? child_configures_then_calls : child_calls_once, i, &hung);
  }
  atomic_store(&stop, 1);
  for (int t = 0; t < kThreads; ++t) pthread_join(threads[t], NULL);
  if (atomic_load(&thread_failures)) {
    fprintf(stderr, "%ld calls of the threads failed\n", atomic_load(&thread_failures));
    ++failed;
  }
  if (failed) fprintf(stderr, "%d of %ld children failed, %d of them hung\n", failed, forks, hung);
  return failed ? 1 : 0;
}

static int fork_after_unload(void* library, const char* path) {
  int hung = 0;
  if (!known_answer_holds()) {
    fprintf(stderr, "the call before the unload failed\n");
    return 1;
  }
  if (dlclose(library) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 1;
  }
  /* Otherwise the fork below would not show anything about an unloaded library. */
  if (dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    fprintf(stderr, "the library is still loaded after dlclose\n");
    return 1;
  }
  return fork_and_check(child_does_nothing, 0, &hung);
}

int main(int argc, char** argv) {
  void* library;
  if (argc < 3) {
    fprintf(stderr,
            "usage: fork_calls_host LIBRARY threads|unconfigured FORKS | fork_calls_host LIBRARY "
            "unload\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  *(void**)(&encrypt_fn) = dlsym(library, "enkripsi");
  if (!encrypt_fn) {
    fprintf(stderr, "no enkripsi export\n");
    return 2;
  }
  if (strcmp(argv[2], "threads") == 0 && argc == 4) {
    return forks_during_calls(strtol(argv[3], NULL, 10));
  }
  if (strcmp(argv[2], "unconfigured") == 0 && argc == 4) {
    unconfigured = 1;
    return forks_during_calls(strtol(argv[3], NULL, 10));
  }
  if (strcmp(argv[2], "unload") == 0) return fork_after_unload(library, argv[1]);
  fprintf(stderr, "unknown mode %s\n", argv[2]);
  return 2;
}
