/*
 * A modal dialog for one user account: the caller prepares it with MakeCreateDialog or
 * MakeModifyDialog, then runs exec. CurrentUserID chooses the mode: -1 means a new account, any
 * other value names the account to change. btnOKClick checks the fields and writes through the
 * database manager, accepting only after the write succeeded, so an Accepted result means the
 * database changed.
 */
#include "shell/UsersDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"

TfrmUsersDialog* frmUsersDialog = nullptr;

namespace {
const char* const kError = "Ошибка";
}

TfrmUsersDialog::TfrmUsersDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmUsersDialog"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edtUserName = new QLineEdit(this);
  edtUserName->setObjectName(QStringLiteral("edtUserName"));
  edtUserName->setMaxLength(255);
  edtUserName->setMinimumWidth(260);
  form->addRow(QStringLiteral("Имя пользователя:"), edtUserName);
  edtUserPassword = new QLineEdit(this);
  edtUserPassword->setObjectName(QStringLiteral("edtUserPassword"));
  edtUserPassword->setMaxLength(255);
  edtUserPassword->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Пароль:"), edtUserPassword);
  cbUserMode = new QComboBox(this);
  cbUserMode->setObjectName(QStringLiteral("cbUserMode"));
  // The item order is the stored mode number: MakeModifyDialog selects the item from Mode
  // directly, and btnOKClick saves currentIndex.
  cbUserMode->addItems({QStringLiteral("Администратор"), QStringLiteral("Подготовка отчетов"),
                        QStringLiteral("Прием отчетов")});
  form->addRow(QStringLiteral("Режим:"), cbUserMode);
  lay->addLayout(form);
  AddOkCancel(this, btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, &TfrmUsersDialog::btnOKClick);
  InstallEnterAsTab(this);
  FixDialogSize(this);
}

void TfrmUsersDialog::MakeCreateDialog() {
  setWindowTitle(QStringLiteral("Добавление пользователя"));
  edtUserName->clear();
  edtUserPassword->clear();
  edtUserPassword->setPlaceholderText(QString());
  cbUserMode->setCurrentIndex(0);
  // btnOKClick reads this negative ID as adding.
  CurrentUserID = -1;
}

void TfrmUsersDialog::MakeModifyDialog(qint64 ID, const QString& UserName, const QString& Password, int Mode) {
  setWindowTitle(QStringLiteral("Редактирование пользователя"));
  CurrentUserID = ID;
  edtUserName->setText(UserName);
  edtUserPassword->setText(Password);
  // The hint shows only while the field is empty, which is how a change keeps the stored password.
  edtUserPassword->setPlaceholderText(QStringLiteral("без изменений"));
  cbUserMode->setCurrentIndex(Mode);
}

void TfrmUsersDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  edtUserName->setFocus();
}

void TfrmUsersDialog::btnOKClick() {
  if (!CheckStorableText(this)) return;
  const QString name = edtUserName->text();
  const QString password = edtUserPassword->text();
  const bool adding = CurrentUserID < 0;
  QString refusal;
  // The checks run in order and the first failure wins. For example, adding "admin" with "admin"
  // fails the length check (5 < 10); a change with an empty password passes every check after the
  // name.
  if (name.isEmpty())
    refusal = QStringLiteral("Не указано имя пользователя!");
  else if (password.isEmpty() && adding)
    refusal = QStringLiteral("Не указан пароль пользователя!");
  else if (!password.isEmpty() && password.size() < 10)
    refusal = QStringLiteral("Пароль пользователя не может быть менее 10 символов!");
  else if (!password.isEmpty() && password == name)
    refusal = QStringLiteral("Пароль пользователя не может совпадать с именем пользователя!");
  if (!refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, QString::fromUtf8(kError));
    return;
  }
  const int mode = cbUserMode->currentIndex();
  // A negative result from either call is a failure: the dialog stays open with its fields, so the
  // user can correct them and press OK again.
  const qint64 r = adding ? dmDB->Users_Add(name, password, mode) : dmDB->Users_Mod(CurrentUserID, name, password, mode);
  if (r < 0) {
    TUtils::ErrorDialog(dmDB->GetLastError(), QString::fromUtf8(kError));
    return;
  }
  accept();
}
