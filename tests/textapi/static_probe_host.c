/* SPDX-License-Identifier: BSD-2-Clause
 * static_probe_host MODULE: loads the probe module and asks it for the known answer. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  void* module;
  int (*check)(void);
  if (argc != 2 || !(module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL))) {
    fprintf(stderr, "static_probe_host: %s\n", argc == 2 ? dlerror() : "usage: MODULE");
    return 2;
  }
  *(void**)&check = dlsym(module, "static_probe_check");
  if (!check || !check()) {
    fprintf(stderr, "static_probe_host: the module's known answer is wrong\n");
    return 1;
  }
  dlclose(module);
  return 0;
}
