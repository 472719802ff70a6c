#include "SchemaFixture.h"

#include <QFile>

#include "SchemaSql.h"
#include "TestSupport.h"
#include "core/UpdInst.h"

namespace schematest {

namespace {
QString gError;

QString scriptText(const QString& folder, const QString& name) {
  QString text, error;
  if (!UpdFiles::ReadText(folder + "/" + name, text, &error)) gError += error + "\n";
  return text;
}

QString create() {
  const QString dir = qyvtest::freshDir("shared");
  const QString db = dir + "/qyv.fdb";
  const QString upd = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
  const QString createFile = dir + "/createdb.sql";
  qyvtest::writeFile(createFile, QString("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1251;\n").arg(db).toUtf8());
  QByteArray out;
  qyvtest::runProgram("isql-fb", {"-q", "-i", createFile}, &out);
  // test data need no forced writes, and the scripts run much faster without
  qyvtest::runProgram("gfix", {"-write", "async", "-user", "SYSDBA", db}, &out);
  QString script;
  for (const char* k : {"TABLES", "GENERATORS", "PROCEDURES"}) script += scriptText(upd, QString("DBO_%1.SQL").arg(k));
  script += "COMMIT;\n" + scriptText(upd, "TBL_SYSPARAMS.SQL") + scriptText(upd, "TBL_FIN.SQL");
  script += "INSERT INTO USERS (ID, USERNAME, USERPASSWORD, MODE) VALUES (1, 'admin', '', 0);\nCOMMIT;\n";
  script += "EXECUTE PROCEDURE GENERATOR_RESET('GEN_FIN_ID');\nEXECUTE PROCEDURE GENERATOR_RESET('GEN_USERS_ID');\n";
  script += "EXECUTE PROCEDURE DBVERSION_SET('1');\nCOMMIT;\n";
  for (const char* k : {"FOREIGNKEYS", "TRIGGERS"}) script += scriptText(upd, QString("DBO_%1.SQL").arg(k));
  script += "COMMIT;\n";
  const QString file = dir + "/create.sql";
  qyvtest::writeFile(file, script.toUtf8());
  qyvtest::runProgram("isql-fb", {"-q", "-ch", "UTF8", "-user", "SYSDBA", "-i", file, db}, &out);
  if (out.contains("SQLSTATE") || out.contains("Statement failed")) gError += QString::fromUtf8(out);
  if (!QFile::exists(db) || !gError.isEmpty()) return QString();
  return db;
}
}  // namespace

QString sharedDatabase() {
  static const QString db = create();
  return db;
}

QString sharedDatabaseError() { return gError; }

}  // namespace schematest
