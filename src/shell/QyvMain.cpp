// Entry of the main program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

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
#include "shell/MainWindow.h"
#include "shell/Organizations.h"
#include "shell/OrganizationsDialog.h"
#include "shell/OtchManager.h"
#include "shell/Owned.h"
#include "shell/ReportConfig.h"
#include "shell/ReportVersionDialog.h"
#include "shell/RunningInstance.h"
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

// The data module and the windows that live for the whole run, made in this
// order; members go in the reverse order, each window before the main window
// that is its parent, the data module last.
struct TRunObjects {
  TRunObjects() {
    dm.Make(dmDB);
    dmDB->OnReconnectFailed = &TAppControl::AskReconnect;
    // before the start-up's update scripts can name them
    RegisterReportMethods();
    shellData.Make(gShellData);
    main.Make(frmMain);
    qyv::setMainForm(frmMain);
    catalog.Make(frmCatalog, frmMain);
    catalogDialog.Make(frmCatalogDialog, frmMain);
    users.Make(frmUsers, frmMain);
    usersDialog.Make(frmUsersDialog, frmMain);
    reportConfig.Make(frmReportConfig, frmMain);
    reportVersionDialog.Make(frmReportVersionDialog, frmMain);
    combinations.Make(frmCombinations, frmMain);
    combinationsDialog.Make(frmCombinationsDialog, frmMain);
    organizations.Make(frmOrganizations, frmMain);
    organizationsDialog.Make(frmOrganizationsDialog, frmMain);
    selectionDialog.Make(frmSelectionDialog, frmMain);
    selection2Dialog.Make(frmSelection2Dialog, frmMain);
    selection3Dialog.Make(frmSelection3Dialog, frmMain);
    confirm.Make(frmConfirm, frmMain);
    otchManager.Make(frmOtchManager, frmMain);
    logi.Make(frmLogi, frmMain);
  }

  TOwned<TdmDB> dm;
  TOwned<TDmShellData, TShellData> shellData;
  TOwned<TfrmMain> main;
  TOwned<TfrmCatalog> catalog;
  TOwned<TfrmCatalogDialog> catalogDialog;
  TOwned<TfrmUsers> users;
  TOwned<TfrmUsersDialog> usersDialog;
  TOwned<TfrmReportConfig> reportConfig;
  TOwned<TfrmReportVersionDialog> reportVersionDialog;
  TOwned<TfrmCombinations> combinations;
  TOwned<TfrmCombinationsDialog> combinationsDialog;
  TOwned<TfrmOrganizations> organizations;
  TOwned<TfrmOrganizationsDialog> organizationsDialog;
  TOwned<TfrmSelectionDialog> selectionDialog;
  TOwned<TfrmSelection2Dialog> selection2Dialog;
  TOwned<TfrmSelection3Dialog> selection3Dialog;
  TOwned<TfrmConfirm> confirm;
  TOwned<TfrmOtchManager> otchManager;
  TOwned<TfrmLogi> logi;
};

}  // namespace

// The end signals are blocked before the libraries' own start code runs (the
// executable's pre-initialisation comes first), so that no thread of a
// library takes them and one sent during the start waits for the program.
extern "C" void qyvBlockEndSignals(int, char**, char**) { qyv::BlockEndSignals(); }
__attribute__((section(".preinit_array"), used)) void (*const qyvPreinit)(int, char**, char**) = qyvBlockEndSignals;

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
  // Ended while its message was shown.
  if (qyv::ending()) return 0;

  // A second start of the same executable brings the first forward and ends.
  qyv::SingleInstance instance(QFileInfo(gAppExeName).canonicalFilePath());
  if (!TakeSingleInstance(instance)) return 0;

  // The application's title; no display name, which would be appended to
  // every window's caption.
  QApplication::setApplicationName(QStringLiteral("QYV"));
  SetUpApplicationResources(app);

  // Freed before the single-instance lock is given up.
  auto objects = std::make_unique<TRunObjects>();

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
  // An end asked for before the loop runs is not lost when it starts.
  const int rc = qyv::ending() ? 0 : app.exec();
  // An end without the question runs the close actions here, once every
  // window's loop has returned: unsaved edits are dropped (their questions
  // are answered "Нет"), the database is detached.
  if (qyv::ending() && frmMain && !frmMain->Deinitialized) frmMain->CloseActions();

  objects.reset();
  return rc;
}
