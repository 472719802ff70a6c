// Entry of the main program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "core/Confirm.h"
#include "core/DBManager.h"
#include "core/Logi.h"
#include "core/SelectionDialog.h"
#include "reports/SelectionPanes.h"
#include "core/base/AppPath.h"
#include "core/base/PatchList.h"
#include "platform/DialogService.h"
#include "platform/instance/EndSignals.h"
#include "platform/instance/SingleInstance.h"
#include "platform/instance/WindowMessages.h"
#include "reports/Conversions.h"
#include "shell/AppControl.h"
#include "shell/AppResources.h"
#include "shell/DmShellData.h"
#include "shell/Catalog.h"
#include "shell/CatalogDialog.h"
#include "shell/Combinations.h"
#include "shell/CombinationsDialog.h"
#include "shell/Main.h"
#include "shell/Organizations.h"
#include "shell/OrganizationsDialog.h"
#include "shell/OtchManager.h"
#include "shell/ReportConfig.h"
#include "shell/ReportVersionDialog.h"
#include "shell/Startup.h"
#include "shell/Users.h"
#include "shell/UsersDialog.h"

namespace {

// An exception nobody handled ends in the standard box and the question.
class TQyvApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      if (TfrmMain::AppException(QString::fromLocal8Bit(e.what()))) QCoreApplication::exit(1);
    } catch (...) {
      if (TfrmMain::AppException(QStringLiteral("Неизвестная ошибка"))) QCoreApplication::exit(1);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qyv::initAppExeName(argc > 0 ? argv[0] : nullptr);
  // Taken before the application object removes its own options from them
  // ("-platform", "-style", ...): a restart after an update passes on every
  // argument as it came.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
  SetProgramArguments(args);
  TQyvApplication app(argc, argv);
  // The system's request to end (logout, shutdown, kill) ends the program as
  // "Завершение работы" does, without the question.
  qyv::EndSignals endSignals;
  QObject::connect(&endSignals, &qyv::EndSignals::received, [] { TAppControl::EndWithoutAsking(); });
  // An update of the program folder cut short is undone before anything else.
  RecoverInterruptedUpdate(qyv::appDir());

  // A second start of the same executable brings the first forward and ends.
  qyv::SingleInstance instance(QFileInfo(gAppExeName).canonicalFilePath());
  if (!instance.start()) return 0;

  // The application's title; no display name, which would be appended to
  // every window's caption.
  QApplication::setApplicationName(QStringLiteral("QYV"));
  SetUpApplicationResources(app);

  dmDB = new TdmDB;
  dmDB->OnReconnectFailed = &TAppControl::AskReconnect;
  // before the start-up's update scripts can name them
  RegisterReportMethods();
  TDmShellData data;
  gShellData = &data;
  frmMain = new TfrmMain;
  qyv::setMainForm(frmMain);
  frmCatalog = new TfrmCatalog(frmMain);
  frmCatalogDialog = new TfrmCatalogDialog(frmMain);
  frmUsers = new TfrmUsers(frmMain);
  frmUsersDialog = new TfrmUsersDialog(frmMain);
  frmReportConfig = new TfrmReportConfig(frmMain);
  frmReportVersionDialog = new TfrmReportVersionDialog(frmMain);
  frmCombinations = new TfrmCombinations(frmMain);
  frmCombinationsDialog = new TfrmCombinationsDialog(frmMain);
  frmOrganizations = new TfrmOrganizations(frmMain);
  frmOrganizationsDialog = new TfrmOrganizationsDialog(frmMain);
  frmSelectionDialog = new TfrmSelectionDialog(frmMain);
  frmSelection2Dialog = new TfrmSelection2Dialog(frmMain);
  frmSelection3Dialog = new TfrmSelection3Dialog(frmMain);
  frmConfirm = new TfrmConfirm(frmMain);
  frmOtchManager = new TfrmOtchManager(frmMain);
  frmLogi = new TfrmLogi(frmMain);

  QObject::connect(&instance, &qyv::SingleInstance::restoreRequested,
                   [] { qyv::postWindowMessage(frmMain, qyv::WM_RESTOREINSTANCE, 0, 0); });
  QObject::connect(&instance, &qyv::SingleInstance::closeRequested, [] {
    if (frmMain) frmMain->CloseActions();
    QCoreApplication::exit(0);
  });
  // Ends nested loops too, so that an open modal window cannot hold the update.
  QObject::connect(&instance, &qyv::SingleInstance::quitRequested, [] { QCoreApplication::exit(0); });
  instance.setStateProvider([] {
    if (!frmMain) return QStringLiteral("normal");
    if (frmMain->isMinimized()) return QStringLiteral("minimized");
    if (frmMain->isMaximized()) return QStringLiteral("maximized");
    return QStringLiteral("normal");
  });

  frmMain->ApplyWindowSwitches(ProgramArguments());
  // The window state the restart-and-patch program hands over, read once so
  // that later starts from this program do not inherit it.
  const QByteArray shown = qgetenv(qyv::kShowStateVariable);
  qunsetenv(qyv::kShowStateVariable);
  if (shown == "maximized") {
    frmMain->setWindowState(frmMain->windowState() | Qt::WindowMaximized);
  } else if (shown == "minimized") {
    frmMain->setAttribute(Qt::WA_ShowWithoutActivating);
    frmMain->setWindowState(frmMain->windowState() | Qt::WindowMinimized);
  }
  frmMain->show();
  const int rc = app.exec();
  // An end without the question runs the close actions here, once every
  // window's loop has returned: unsaved edits are dropped (their questions
  // are answered "Нет"), the database is detached.
  if (qyv::ending() && frmMain && !frmMain->Deinitialized) frmMain->CloseActions();

  delete frmSelectionDialog;
  for (QWidget* w : std::initializer_list<QWidget*>{frmLogi, frmOtchManager, frmConfirm, frmOrganizationsDialog, frmOrganizations,
                                                    frmCombinationsDialog, frmCombinations, frmReportVersionDialog,
                                                    frmReportConfig, frmUsersDialog, frmUsers, frmCatalogDialog,
                                                    frmCatalog})
    delete w;
  delete frmMain;
  gShellData = nullptr;
  delete dmDB;
  dmDB = nullptr;
  return rc;
}
