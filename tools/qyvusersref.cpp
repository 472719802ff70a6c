// Writes the users reference of the update folder ("TBL_USERS.SQL") from the
// users table of a database, scrambled as the start-up's integrity test
// reads it. For whoever deploys the program where the program folder is
// closed to the program itself, and for the other workstations of a
// database on a server.
//
//   qyvusersref DB [OUT]   DB: a file (embedded engine) or "host:/path";
//                          OUT: the reference file, else the standard output
//
// The password of the database's administrator, when a server asks for one,
// is taken from ISC_PASSWORD.
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "core/DBManager.h"
#include "core/Scrambler.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args.size() > 2 || args[0].startsWith(QLatin1Char('-'))) {
    std::fprintf(stderr, "usage: qyvusersref DB [OUT]\n");
    return 2;
  }
  TdmDB dm;
  dmDB = &dm;
  dm.IBDatabaseMain.setDatabaseName(args[0]);
  dm.SetDBAdminPassword(QString::fromLocal8Bit(qgetenv("ISC_PASSWORD")));
  if (!dm.ConnectDB()) {
    std::fprintf(stderr, "qyvusersref: cannot open %s: %s\n", qPrintable(args[0]), qPrintable(dm.GetLastError()));
    return 1;
  }
  bool ok = false;
  if (args.size() == 2) {
    ok = dm.Users_WriteReference(args[1]);
  } else {
    QString table;
    ok = dm.Users_ReferenceText(table);
    if (ok) {
      const QByteArray line = ScrambledFileLine(table);
      ok = std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout) == std::size_t(line.size());
    }
  }
  if (!ok) std::fprintf(stderr, "qyvusersref: %s\n", qPrintable(dm.GetLastError()));
  dm.DisconnectDB();
  dmDB = nullptr;
  return ok ? 0 : 1;
}
