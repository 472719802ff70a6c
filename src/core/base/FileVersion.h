#pragma once
// Version numbers of our executables. Each program carries its version
// (from the build's project version) as a marked block inside its file, so
// the version of any of our executables can be read from the file itself.
#include <QString>

namespace qyv {
struct VersionNumbers {
  int major = 0, minor = 0, release = 0, build = 0;
};
// The version this program was built with.
VersionNumbers compiledVersion();
}  // namespace qyv

// The four numbers of the file's version block. False, with *error
// "Can't get file version information for " + FileName, when the file has none.
bool GetFileVersionNumbers(const QString& FileName, int& Major, int& Minor, int& Release, int& Build,
                           QString* error = nullptr);
