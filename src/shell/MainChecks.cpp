// The main window's periodic checks against the exchange and update server,
// the window messages that carry their results, the balloon notices and
// the fitting of the MDI children.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/ThdTimer.h"
#include "core/Utils.h"
#include "exchange/HTTPManager.h"
#include "exchange/ImportControl.h"
#include "platform/Balloon.h"
#include "platform/instance/WindowMessages.h"
#include "shell/MainWindow.h"
#include "shell/ShellData.h"
#include "shell/Startup.h"
#include "shell/UpdInstPrg.h"

// ---- starting and stopping ----

void TfrmMain::StartCheckUpdateOtch() {
  delete FUpdateOtchTimer;
  FUpdateOtchTimer = new TThreadedTimer(this);
  FUpdateOtchTimer->SetInterval(500);
  FUpdateOtchTimer->SetOnTimer([this](QObject*) { CheckUpdateOtch(); });
  FUpdateOtchTimer->SetEnabled(true);
}

void TfrmMain::StopCheckUpdateOtch() {
  delete FUpdateOtchTimer;
  FUpdateOtchTimer = nullptr;
  HideBalloon(tlbtnImportMode);
}

void TfrmMain::StartCheckUpdatePrg() {
  if (FNoAutoUpd) gSession->UpdatePrgInterval = 0;
  delete FUpdatePrgTimer;
  FUpdatePrgTimer = new TThreadedTimer(this);
  FUpdatePrgTimer->SetInterval(CheckInterval(gSession->UpdatePrgInterval));
  FUpdatePrgTimer->SetOnTimer([this](QObject*) { CheckUpdatePrg(); });
  FUpdatePrgTimer->SetEnabled(true);
}

void TfrmMain::StopCheckUpdatePrg() {
  delete FUpdatePrgTimer;
  FUpdatePrgTimer = nullptr;
  HideBalloon(tlbtnUpdatePrg);
  ShowUpdateButton(false);
}

// ---- the checks ----

// A check that fires inside the message pumping of a transfer or of a batch
// write would reuse the one server client or the open transaction: it
// skips its turn, and its timer ticks again after its interval.
bool TfrmMain::ChecksMustWait() const {
  return (gHTTPManager && gHTTPManager->IsBusy()) || (gShellData && gShellData->WriteInProgress());
}

void TfrmMain::CheckUpdateOtch() {
  // The listing names the folder by the institution's code and the test of
  // each file reads its headers: no database, no check.
  if (Deinitialized || !gSession || !gHTTPManager || !dmDB || ChecksMustWait()) return;
  // One run at a time; the next one follows the full interval after it. The
  // timer may be stopped while a prompt of the server client is open.
  QPointer<TThreadedTimer> timer = FUpdateOtchTimer;
  timer->SetEnabled(false);
  timer->SetInterval(CheckInterval(gSession->UpdateOtchInterval));
  TImportControl control(gSession->OrganizationId);
  control.LoadFilesList();
  for (const QString& entry : control.FilesList) {
    if (Deinitialized) return;
    const QString date = entry.section(QLatin1Char('='), 1, 1);
    const QString path = entry.section(QLatin1Char('='), 0, 0);
    const QString code = ExchangeFileOrgCode(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (code.isEmpty() || gShellData->Organizations_GetNameByCode(code).isEmpty()) continue;
    if (control.OrganizationImported(code, date)) continue;
    qyv::postWindowMessage(this, qyv::WM_NEWREPORTSHINT, 1, 0);
    break;
  }
  if (timer) timer->SetEnabled(true);
}

void TfrmMain::CheckUpdatePrg() {
  if (Deinitialized || !gSession || !gHTTPManager || ChecksMustWait()) return;
  QPointer<TThreadedTimer> timer = FUpdatePrgTimer;
  timer->SetEnabled(false);
  QString version;
  const bool read = ReadServerPrgVersion(version);
  if (Deinitialized) return;
  // A reply without lines is no newer version.
  gSession->PrgVersionDistrib = read ? version : QStringLiteral("1.0.000");
  qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
  if (timer) timer->SetEnabled(true);
}

// ---- the messages ----

void TfrmMain::RestoreFromMinimized() {
  if (!(windowState() & Qt::WindowMinimized)) return;
  AppMessage();
}

void TfrmMain::HandleUpdateHint() {
  // Versions compare number by number, so that 1.10.000 follows 1.9.000.
  if (!Deinitialized && gSession && CompareProgramVersions(gSession->PrgVersion, gSession->PrgVersionDistrib) < 0) {
    RestoreFromMinimized();
    ShowUpdateButton(true);
    if (!BalloonShown(tlbtnUpdatePrg))
      ShowBalloon(tlbtnUpdatePrg, 1, QStringLiteral("Новая версия программы"),
                  QStringLiteral("Найдена новая версия программы ") + gSession->PrgVersionDistrib +
                      QStringLiteral("\rЗакройте окна и нажмите \"Обновление\"."));
    return;
  }
  HideBalloon(tlbtnUpdatePrg);
  ShowUpdateButton(false);
}

void TfrmMain::HandleNewReportsHint() {
  if (Deinitialized) return;
  RestoreFromMinimized();
  QToolButton* entryImport =
      frmInputModeHigh ? frmInputModeHigh->findChild<QToolButton*>(QStringLiteral("tlbtnInputModeHighImport"))
                       : nullptr;
  // The entry window of report reception is active as a window of its own or
  // as the active child of the work area.
  const QMdiSubWindow* activeChild = mdi_->activeSubWindow();
  const bool entryActive =
      frmInputModeHigh && (QApplication::activeWindow() == frmInputModeHigh.data() ||
                           (activeChild && activeChild->widget() == frmInputModeHigh.data()));
  QToolButton* target = tlbtnImportMode;
  if (entryActive && entryImport) {
    HideBalloon(tlbtnImportMode);
    target = entryImport;
  } else if (entryImport) {
    HideBalloon(entryImport);
  }
  ShowBalloon(target, 1, QStringLiteral("Новые отчеты на сервере"),
              QStringLiteral("Найдены новые отчеты на сервере обмена.\rВыполните их импорт."));
}

void TfrmMain::HandleWhatsNew() {
  if (Deinitialized || !gSession) return;
  if (gUtils->ConfirmationDialog(QStringLiteral("Внимание! Программа была обновлена до версии ") +
                                     gSession->PrgVersion + QStringLiteral(". \r") +
                                     QStringLiteral("Выполнить просмотр изменений программы?\r\r") +
                                     QStringLiteral("Позднее Вы можете просмотреть эту информацию\r") +
                                     QStringLiteral("в пункте меню \"Сервис\\Что нового\"."),
                                 1))
    miWhatsnewClick();
}

// ---- keeping children fitted and balloons in place ----

void TfrmMain::FitChildren() {
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    qyv::postWindowMessage(sub->widget() ? static_cast<QObject*>(sub->widget()) : sub, qyv::WM_FITCHILD, 1, 0);
}

// A shown balloon is hidden and its message posted, so that it comes back
// under the button's new place.
void TfrmMain::ReplaceBalloons() {
  if (BalloonShown(tlbtnUpdatePrg)) {
    HideBalloon(tlbtnUpdatePrg);
    qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
  }
  if (BalloonShown(tlbtnImportMode)) {
    HideBalloon(tlbtnImportMode);
    qyv::postWindowMessage(this, qyv::WM_NEWREPORTSHINT, 1, 0);
  }
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FitChildren();
  ReplaceBalloons();
}

void TfrmMain::moveEvent(QMoveEvent* e) {
  ReplaceBalloons();
  QMainWindow::moveEvent(e);
}

// Minimising, maximising and restoring, as the window's system commands.
void TfrmMain::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates was = static_cast<QWindowStateChangeEvent*>(e)->oldState();
    const Qt::WindowStates now = windowState();
    const bool wasMin = was & Qt::WindowMinimized, isMin = now & Qt::WindowMinimized;
    const bool wasMax = was & Qt::WindowMaximized, isMax = now & Qt::WindowMaximized;
    if (isMin && !wasMin) {
      HideBalloon(tlbtnUpdatePrg);
      HideBalloon(tlbtnImportMode);
    } else if ((wasMin && !isMin) || (wasMax && !isMax)) {
      FitChildren();
      qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
    } else if (isMax && !wasMax) {
      HideBalloon(tlbtnUpdatePrg);
      FitChildren();
      qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
    }
  }
  QMainWindow::changeEvent(e);
}
