/*
 * Builds the prompt for a user name and password that a server or a proxy asks for.
 * AskHTTPCredentials runs it modally and returns the typed pair on OK, or nothing when the window
 * is cancelled or closed.
 */
#include "exchange/HTTPAuthDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "exchange/HTTPManager.h"
#include "platform/DialogService.h"

TfrmHTTPAuth::TfrmHTTPAuth(const THTTPCredentialsRequest& Request, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHTTPAuth"));
  // The title and the prompt both follow Request.Proxy. The realm line is added only when the
  // request names one.
  setWindowTitle(Request.Proxy ? QStringLiteral("Авторизация на прокси-сервере") : QStringLiteral("Авторизация на сервере"));
  QString prompt = (Request.Proxy ? QStringLiteral("Прокси-сервер ") : QStringLiteral("Сервер ")) + Request.Host +
                   QStringLiteral(" запрашивает имя пользователя и пароль.");
  if (!Request.Realm.isEmpty()) prompt += QStringLiteral("\nОбласть: ") + Request.Realm;
  lblPrompt = new QLabel(prompt, this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setWordWrap(true);
  edtUser = new QLineEdit(this);
  edtUser->setObjectName(QStringLiteral("edtUser"));
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtPassword->setEchoMode(QLineEdit::Password);
  btnOK = new QPushButton(QStringLiteral("ОК"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Пользователь:"), edtUser);
  form->addRow(QStringLiteral("Пароль:"), edtPassword);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblPrompt);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog lives on the stack with the shared dialog owner as parent, and its fields are read
// after exec returns. OK with empty fields still returns a value holding empty strings, not
// nullopt.
std::optional<THTTPCredentials> AskHTTPCredentials(const THTTPCredentialsRequest& Request) {
  TfrmHTTPAuth dialog(Request, qyv::dialogOwner());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return THTTPCredentials{dialog.edtUser->text(), dialog.edtPassword->text()};
}
