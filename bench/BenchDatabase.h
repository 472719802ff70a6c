#pragma once
// The benchmarks' database: made by the program's own schema scripts in a
// folder of the benchmark, filled without forced writes (only to build
// faster), then measured with forced writes as the program runs.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "BenchTable.h"
#include "core/DBManager.h"
#include "core/Session.h"
#include "core/base/AppPath.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/ScriptRunner.h"

namespace bench {

// The benchmark's private folder, removed at its end: the embedded engine
// keeps its lock and temporary files there, and its TEMPLATES/ (made empty)
// is the program folder's.
class Folder {
 public:
  Folder() {
    qputenv("FIREBIRD_LOCK", (path() + QStringLiteral("/lock")).toLocal8Bit());
    qputenv("FIREBIRD_TMP", path().toLocal8Bit());
    QDir().mkpath(templates());
  }
  QString path() const { return dir_.path(); }
  QString templates() const { return path() + QStringLiteral("/TEMPLATES/"); }

 private:
  QTemporaryDir dir_;
};

// Connects the data module to DbName (with the server's password, if one);
// False with the reason printed.
inline bool Connect(TdmDB& Dm, const QString& DbName, const QString& Password = QString()) {
  Dm.IBDatabaseMain.setDatabaseName(DbName);
  if (!Password.isEmpty()) Dm.SetDBAdminPassword(Password);
  if (Dm.ConnectDB()) return true;
  std::fprintf(stderr, "%s\n", qPrintable(Dm.GetLastError()));
  return false;
}

// Runs a script (";"-separated statements, SET TERM allowed) and commits it.
inline void RunScript(qyv::fb::Database& Db, const QString& Text) {
  qyv::fb::Transaction t(QString(), &Db);
  qyv::fb::ScriptRunner run(QString(), &Db, &t);
  run.setScriptText(Text);
  run.execute();
  if (t.active()) t.commit();
}

// Creates the database at Path with the tables, procedures, keys, triggers
// and the FIN catalog of db/UPDATE, lets Fill add the benchmark's rows, and
// leaves it with forced writes.
inline void BuildDatabase(const QString& Path, const std::function<void(qyv::fb::Database&)>& Fill) {
  auto forcedWrites = [&Path](const char* mode) {
    QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QString::fromLatin1(mode), Path});
  };
  {
    qyv::fb::Database db;
    db.setDatabaseName(Path);
    db.createDatabase();
  }
  forcedWrites("async");
  {
    qyv::fb::Database db;
    db.setDatabaseName(Path);
    db.open();
    for (const char* s : {"DBO_TABLES.SQL", "DBO_GENERATORS.SQL", "DBO_PROCEDURES.SQL", "DBO_FOREIGNKEYS.SQL",
                          "DBO_TRIGGERS.SQL", "TBL_FIN.SQL"}) {
      QFile f(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/") + QString::fromLatin1(s));
      f.open(QIODevice::ReadOnly);
      RunScript(db, qyv::fb::fromCp1251(f.readAll()));
    }
    if (Fill) Fill(db);
    db.close();
  }
  forcedWrites("sync");
}

// The entry window's session over a benchmark's folder (the program folder
// whose TEMPLATES/ hold its templates): institution 1, report set 1, March
// 2024; the rows of both that a database built above needs.
const char* const kEntryRows =
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000100000000', 'Bench', 2);"
    "INSERT INTO REPORTSETS (ID, CATELNAME) VALUES (1, 'Bench');";
inline void EntrySession(TSession& S, const QString& Dir) {
  gAppExeName = Dir + QStringLiteral("/qyv");
  S.TemplatesDir = QStringLiteral("TEMPLATES/");
  S.OrganizationId = 1;
  S.ReportSetId = 1;
  S.MonthStr = QStringLiteral("03");
  S.YearStr = QStringLiteral("2024");
  gSession = &S;
}

}  // namespace bench
