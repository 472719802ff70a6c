#pragma once
// The program part of the installer: the update of the program from the
// update server.
#include <QString>

// The update server's program version: line 1 of its file
// "update/prgversion". False when no line came back (the server client's
// GetLastError says why).
bool ReadServerPrgVersion(QString& Version);
