#pragma once
#include <QString>

// Full path of the running executable, set first thing by each program.
extern QString gAppExeName;

namespace qyv {
// Sets gAppExeName from /proc/self/exe (argv0 as the fallback).
void initAppExeName(const char* argv0);
// Folder of the running executable, ending in "/".
QString appDir();
}  // namespace qyv
