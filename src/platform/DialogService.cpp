/*
 * Routes message boxes and file dialogs through the service that dialogs() returns: the installed
 * one when set, else a function-static QtDialogService. A global ending flag answers both kinds of
 * request at once, through endingAnswer or an empty path, both before a box opens and again after
 * exec returns. QtDialogService builds one QMessageBox per request under dialogOwner(), maps each
 * added button back to its identifier and returns the one clicked. ScriptedDialogService installs
 * itself when constructed, records every request and answers from queues that the test fills.
 */
#include "platform/DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace qyv {

namespace {
DialogService* gInstalled = nullptr;
// The QPointer turns null when the main form is destroyed, and mainForm then falls back to the
// first top-level QMainWindow.
QPointer<QWidget> gMainForm;

DialogService& standardService() {
  static QtDialogService s;
  return s;
}
}  // namespace

QString dialogButtonText(int button) {
  switch (button) {
    case dbOk: return QStringLiteral("ОК");
    case dbCancel: return QStringLiteral("Отмена");
    case dbYes: return QStringLiteral("Да");
    case dbNo: return QStringLiteral("Нет");
    case dbCopy: return QStringLiteral("Копировать путь");
  }
  return QString();
}

DialogService& dialogs() { return gInstalled ? *gInstalled : standardService(); }

namespace {
bool gEnding = false;
}

void setEnding(bool on) { gEnding = on; }
bool ending() { return gEnding; }

int endingAnswer(const MessageRequest& request) {
  // For buttons {Yes, No, Cancel} this gives No (7), for {Ok, Cancel} it gives Cancel (2), and for
  // {Ok} it gives the default.
  for (int b : {int(dbNo), int(dbCancel)})
    if (request.buttons.contains(b)) return b;
  return request.defaultButton;
}

DialogService* setDialogService(DialogService* service) {
  DialogService* before = gInstalled;
  gInstalled = service;
  return before;
}

QString displayText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

void setMainForm(QWidget* form) { gMainForm = form; }

QWidget* mainForm() {
  if (gMainForm) return gMainForm;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

QWidget* dialogOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  return mainForm();
}

int QtDialogService::message(const MessageRequest& request) {
  if (ending()) return endingAnswer(request);
  QMessageBox box(dialogOwner());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(request.caption);
  box.setText(displayText(request.text));
  box.setTextFormat(Qt::PlainText);
  QList<QPair<QAbstractButton*, int>> map;
  QAbstractButton* escape = nullptr;
  for (int id : request.buttons) {
    // Ok, Copy and any other identifier get AcceptRole.
    const QMessageBox::ButtonRole role = id == dbCancel ? QMessageBox::RejectRole
                                         : id == dbNo   ? QMessageBox::NoRole
                                         : id == dbYes  ? QMessageBox::YesRole
                                                        : QMessageBox::AcceptRole;
    const qsizetype at = map.size();
    // Captions are matched by position: the n-th button takes buttonTexts[n] when that many were
    // given, else the standard caption. Its object name is "btn" plus the identifier, for example
    // btn6 for Yes.
    QPushButton* b = box.addButton(at < request.buttonTexts.size() ? request.buttonTexts.at(at) : dialogButtonText(id), role);
    b->setObjectName(QStringLiteral("btn%1").arg(id));
    map.append({b, id});
    if (id == request.defaultButton) box.setDefaultButton(b);
    if (id == dbCancel) escape = b;
  }
  // A box with a single button, such as one with only Ok, closes on Esc with that button.
  if (!escape && request.buttons.size() == 1) escape = map.first().first;
  if (escape) box.setEscapeButton(escape);
  box.exec();
  // Closed by the end of the program, whatever was pressed.
  if (ending()) return endingAnswer(request);
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& m : map)
    if (m.first == clicked) return m.second;
  // Reached when no recorded button was clicked: the result is Cancel when the box offers it, else
  // the default.
  return request.buttons.contains(dbCancel) ? int(dbCancel) : request.defaultButton;
}

QString QtDialogService::fileDialog(const FileDialogRequest& request) {
  if (ending()) return QString();
  QWidget* owner = dialogOwner();
  switch (request.kind) {
    case FileDialogRequest::Open:
      return QFileDialog::getOpenFileName(owner, request.caption, request.folder, request.filter);
    case FileDialogRequest::Save:
      return QFileDialog::getSaveFileName(owner, request.caption, request.folder, request.filter);
    case FileDialogRequest::Folder:
      return QFileDialog::getExistingDirectory(owner, request.caption, request.folder);
  }
  return QString();
}

ScriptedDialogService::ScriptedDialogService() { previous_ = setDialogService(this); }

ScriptedDialogService::~ScriptedDialogService() {
  // Restores only while still the installed service, so a service installed after this one is not
  // replaced.
  if (gInstalled == this) setDialogService(previous_);
}

int ScriptedDialogService::message(const MessageRequest& request) {
  messages.append(request);
  if (ending()) return endingAnswer(request);
  if (buttonReplies_.isEmpty()) return request.defaultButton;
  return buttonReplies_.takeFirst();
}

QString ScriptedDialogService::fileDialog(const FileDialogRequest& request) {
  fileRequests.append(request);
  if (ending()) return QString();
  return fileReplies_.isEmpty() ? QString() : fileReplies_.takeFirst();
}

bool ScriptedDialogService::progress(const ProgressRequest& request) {
  progressCalls.append(request);
  // True tells the caller that progress was handled here, so no real window appears unless
  // setRealProgress(true) was called.
  return !realProgress_;
}

std::optional<bool> ScriptedDialogService::progressStopped() {
  if (realProgress_) return std::nullopt;
  ++stoppedQuestions;
  return stoppedReplies_.isEmpty() ? false : stoppedReplies_.takeFirst();
}

}  // namespace qyv
