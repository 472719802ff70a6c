// A program the upgrade suite starts and kills: it runs the database upgrade
// (or one backup) of the program on a database and ends itself with SIGKILL
// at a chosen point, as a crash or a kill would.
//   qyvupgradechild upgrade <database> <update folder> <backup folder> <points file>
//   qyvupgradechild backup <database> <backup folder>
// The upgrade is killed at the first point it passes (a step recorded, a
// statement run, a statement committed) that the points file does not list
// yet, the point being added to the file first; it runs to its end when it
// passes none. The backup is killed once its file has some of its bytes.
#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/UpdInst.h"
#include "platform/DialogService.h"

namespace {

class StoppingUpdInst : public TUpdInst {
 public:
  explicit StoppingUpdInst(const QString& pointsFile) : file_(pointsFile) {
    QFile f(file_);
    if (f.open(QIODevice::ReadOnly)) passed_ = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

 protected:
  void UpgradeStepDone(const QString& Step) override {
    std::fprintf(stderr, "%s (%lld ms)\n", Step.toUtf8().constData(), clock_.elapsed());
    if (passed_.contains(Step)) return;
    QFile f(file_);
    if (!f.open(QIODevice::Append) || f.write((Step + QLatin1Char('\n')).toUtf8()) < 0 || !f.flush()) return;
    f.close();
    ::raise(SIGKILL);
  }

 private:
  QString file_;
  QStringList passed_;
  QElapsedTimer clock_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 3) return 2;
  qyv::ScriptedDialogService dialogs;
  TSession session;
  gSession = &session;
  TdmDB dm;
  dmDB = &dm;
  dm.IBDatabaseMain.setDatabaseName(args.at(1));
  if (!dm.ConnectDB()) {
    std::fprintf(stderr, "%s\n", dm.GetLastError().toUtf8().constData());
    return 3;
  }
  bool ok = false;
  QString error;
  if (args.at(0) == QLatin1String("upgrade") && args.size() >= 5) {
    session.UpdateDir = args.at(2) + QLatin1Char('/');
    session.BackupDir = args.at(3) + QLatin1Char('/');
    StoppingUpdInst u(args.at(4));
    ok = u.UpdateDB(false, true, false);
    error = u.GetLastError();
  } else if (args.at(0) == QLatin1String("backup")) {
    session.BackupDir = args.at(2) + QLatin1Char('/');
    // The service's answers let events run: there the backup is cut.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (const QFileInfo& f : QDir(args.at(2)).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.size() > 0) ::raise(SIGKILL);
    });
    watch.start(0);
    TUpdInst u;
    ok = u.BackupDB(QStringLiteral("cut"), 0);
    error = u.GetLastError();
  }
  if (!ok) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
  dm.DisconnectDB();
  dmDB = nullptr;
  gSession = nullptr;
  return ok ? 0 : 1;
}
