/*
 * Runs isql-fb against the test databases as a separate client. A script passes through a file in
 * a fresh folder and the output comes back as text, from which results() picks the RESULT values.
 * extractMetadata gives the metadata listing, and copyUpdateFolder gives a private copy of the
 * update files.
 */
#include "SchemaSql.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "TestSupport.h"

namespace schematest {

QString isql(const QString& database, const QString& script) {
  const QString file = qyvtest::freshDir("isql") + "/in.sql";
  qyvtest::writeFile(file, script.toUtf8());
  QByteArray out;
  qyvtest::runProgram("isql-fb", {"-q", "-ch", "UTF8", "-user", "SYSDBA", "-i", file, database}, &out);
  return QString::fromUtf8(out);
}

QStringList results(const QString& output) {
  QStringList values;
  // Multiline makes ^ and $ match at each line, and the capture is trimmed: "RESULT   42 " yields
  // "42".
  static const QRegularExpression re(QStringLiteral("^RESULT +(.*)$"), QRegularExpression::MultilineOption);
  auto it = re.globalMatch(output);
  while (it.hasNext()) values << it.next().captured(1).trimmed();
  return values;
}

QString extractMetadata(const QString& database) {
  QByteArray out;
  qyvtest::runProgram("isql-fb", {"-x", "-ch", "UTF8", "-user", "SYSDBA", database}, &out);
  return QString::fromUtf8(out);
}

QString copyUpdateFolder(const QString& hint) {
  const QString dir = qyvtest::freshDir(hint);
  QDir src(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE"));
  for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), dir + "/" + f);
  return dir;
}

}  // namespace schematest
