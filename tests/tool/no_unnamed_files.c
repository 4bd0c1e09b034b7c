// SPDX-License-Identifier: BSD-2-Clause
// Preloaded into the tool, makes every folder look like one on a file system without unnamed
// files (O_TMPFILE fails with EOPNOTSUPP, as on NFS or FAT), so that the tool's named
// temporary, and what removes it, can be tested on any machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int WantsMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int Forward(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  void* symbol = dlsym(RTLD_NEXT, name);
  if (!symbol) {
    errno = ENOSYS;
    return -1;
  }
  OpenAt next;  // copied, since ISO C has no cast from an object pointer to a function's
  memcpy(&next, &symbol, sizeof next);
  return next(folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (WantsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  return Forward("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (WantsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  return Forward("openat64", folder, path, flags, mode);
}
