#pragma once
// The executable's version numbers, compiled in from the project version.
#ifndef QYV_VERSION_MAJOR
#define QYV_VERSION_MAJOR 1
#define QYV_VERSION_MINOR 0
#define QYV_VERSION_BUILD 0
#endif
