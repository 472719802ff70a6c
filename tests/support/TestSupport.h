#pragma once
// Shared helpers of the test suites.
#include <QString>
#include <QByteArray>

namespace qyvtest {

// A private folder that lives for the whole test process (removed at exit).
QString processTempRoot();

// A fresh, empty folder under processTempRoot() for one test.
QString freshDir(const QString& hint = QStringLiteral("t"));

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

// Runs a program with arguments (no shell); returns its exit code, -1 if it
// could not start. Output goes to *out when given.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               const QString& workDir = QString(), int timeoutMs = 120000);

}  // namespace qyvtest
