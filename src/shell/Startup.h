#pragma once
// Helpers of the start-up sequence that need no window.
#include <QString>

// Compares program versions ("1.0.324") number by number, so that 1.10.000
// comes after 1.9.000; a missing or unreadable number counts as 0.
int CompareProgramVersions(const QString& a, const QString& b);
// A version text read as an integer, 0 when it is not one.
int VersionNumber(const QString& text);
// Line 1 of a text file of the update folder, read as its scripts are
// (Windows-1251, or UTF-8 after a byte-order mark, which is dropped); false
// when the file is missing or has no line.
bool ReadFirstLine(const QString& path, QString* line);

// Before anything else at start: a program update that was cut short is
// undone (or finished, when it had succeeded), and the user told once.
void RecoverInterruptedUpdate(const QString& programDir);
