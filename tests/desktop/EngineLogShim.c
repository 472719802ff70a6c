// Preloaded into the programs of the desktop tests: the database engine's
// log, shared by every program of the machine, is written instead into the
// file QYV_ENGINE_LOG names, so that a test reads what its own programs'
// engine wrote and nothing else.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* redirected(const char* path) {
  const char* own = getenv("QYV_ENGINE_LOG");
  if (!own || !path || strncmp(path, "/var/log/firebird/", 18) != 0) return path;
  const size_t n = strlen(path);
  return n > 4 && strcmp(path + n - 4, ".log") == 0 ? own : path;
}

FILE* fopen64(const char* path, const char* mode) {
  static FILE* (*next)(const char*, const char*) = NULL;
  if (!next) next = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64");
  return next(redirected(path), mode);
}

FILE* fopen(const char* path, const char* mode) {
  static FILE* (*next)(const char*, const char*) = NULL;
  if (!next) next = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
  return next(redirected(path), mode);
}
