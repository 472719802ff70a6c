/*
 * Tells the user the database could not be opened and offers "Завершить" and "Настроить". Error
 * texts build up in text_. exec() repeats the modal showing: each time "Настроить" ends it with
 * kOpenSettings, the settings window opens with only its database part. The dialog then shows
 * again, unless the shell was deinitialized meanwhile.
 */
#include "shell/DBDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Others.h"
#include "shell/ShellWindows.h"

namespace {
// The result with which "Настроить" leaves the window's loop.
const int kOpenSettings = 2;
}  // namespace

TfrmDBDialog::TfrmDBDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDBDialog"));
  setWindowTitle(QStringLiteral("Ошибка подключения к базе данных"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  lblDBDialog = new QLabel(this);
  lblDBDialog->setObjectName(QStringLiteral("lblDBDialog"));
  lblDBDialog->setAlignment(Qt::AlignCenter);
  lblDBDialog->setWordWrap(true);
  lblDBDialog->setMinimumWidth(380);
  lblDBDialog->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(lblDBDialog, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  btnDBDialogOK = new QPushButton(QStringLiteral("Завершить"), this);
  btnDBDialogOK->setObjectName(QStringLiteral("btnDBDialogOK"));
  btnDBDialogSet = new QPushButton(QStringLiteral("Настроить"), this);
  btnDBDialogSet->setObjectName(QStringLiteral("btnDBDialogSet"));
  row->addWidget(btnDBDialogOK);
  row->addWidget(btnDBDialogSet);
  row->addStretch(1);
  lay->addLayout(row);
  connect(btnDBDialogOK, &QPushButton::clicked, this, &TfrmDBDialog::btnDBDialogOKClick);
  connect(btnDBDialogSet, &QPushButton::clicked, this, &TfrmDBDialog::btnDBDialogSetClick);
  // The message begins with a line break, and later errors are added after it.
  text_ = QStringLiteral("\r\nНевозможно подключиться к базе данных!");
  lblDBDialog->setText(ShellDisplayText(text_));
}

void TfrmDBDialog::SetErrorText(const QString& Text) {
  // Each call adds to the message; two calls leave both errors, each after a blank line.
  text_ += QStringLiteral("\r\n\r\n") + Text;
  lblDBDialog->setText(ShellDisplayText(text_));
}

void TfrmDBDialog::btnDBDialogOKClick() { accept(); }

// Hiding a window ends its modal loop, so the settings window runs between
// two showings of this one.
void TfrmDBDialog::btnDBDialogSetClick() { done(kOpenSettings); }

int TfrmDBDialog::exec() {
  for (;;) {
    const int result = QDialog::exec();
    // Accepted, Rejected from closing, or any other result ends the loop and is returned.
    if (result != kOpenSettings) return result;
    {
      // The settings window is local to this block, so it is destroyed before this dialog shows
      // again.
      TfrmOthers frm(parentWidget());
      frm.FOnlyDBSettings = true;
      frm.exec();
    }
    // A changed path has ended the program meanwhile: do not come back.
    if (ShellDeinitialized()) return QDialog::Rejected;
  }
}
