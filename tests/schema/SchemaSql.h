#pragma once
// isql-fb as an independent client of the test databases.
#include <QString>
#include <QStringList>

namespace schematest {

// Runs the script against the database (embedded, WIN1251); returns the
// output, errors included.
QString isql(const QString& database, const QString& script);

// The RESULT values of a list-mode output, in order.
QStringList results(const QString& output);

// Metadata of the database as isql -x extracts it.
QString extractMetadata(const QString& database);

// Copy of the shipped update folder into a fresh folder; returns it.
QString copyUpdateFolder(const QString& hint);

}  // namespace schematest
