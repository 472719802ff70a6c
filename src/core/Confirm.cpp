/*
 * Builds the question dialog by hand at a fixed size: a light panel holding the word-wrapped
 * message, with two buttons below it. InitConfirm sets the caption, the message and the second
 * button's label before each exec(). When the dialog is shown, it centres itself over the main
 * window and gives focus to OK.
 */
#include "core/Confirm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/DialogService.h"

// Stays null until the dialog is created.
TfrmConfirm* frmConfirm = nullptr;

TfrmConfirm::TfrmConfirm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmConfirm"));
  setWindowTitle(QStringLiteral("Вопрос"));
  setFont(QApplication::font("QMessageBox"));
  // The size is fixed because the panel and the buttons are placed by absolute geometry inside it.
  setFixedSize(336, 148);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(0, 0, 336, 97);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  // The panel is filled with the palette's Light colour so the message area stands out from the
  // button strip.
  pal.setColor(QPalette::Window, pal.color(QPalette::Light));
  panel->setPalette(pal);
  lblConfirm = new QLabel(panel);
  lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
  lblConfirm->setWordWrap(true);
  // Plain text, so markup characters in a message are shown as typed.
  lblConfirm->setTextFormat(Qt::PlainText);
  lblConfirm->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(24, 18, 24, 0);
  layout->addWidget(lblConfirm, 1);

  btnOK = new QPushButton(QStringLiteral("ОК"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(76, 111, 75, 25);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(185, 111, 75, 25);
  connect(btnOK, &QPushButton::clicked, this, &TfrmConfirm::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmConfirm::btnCancelClick);
}

void TfrmConfirm::InitConfirm(const QString& QForm, const QString& QText, const QString& btnText) {
  setWindowTitle(QForm);
  lblConfirm->setText(qyv::displayText(QText));
  btnCancel->setText(btnText);
}

void TfrmConfirm::showEvent(QShowEvent* e) {
  // Centring is skipped when there is no main window yet, or when this dialog is itself the main
  // form.
  if (QWidget* main = qyv::mainForm(); main && main != this) {
    const QRect r = main->frameGeometry();
    move(r.center() - rect().center());
  }
  QDialog::showEvent(e);
  // Focus is set after the base showEvent so that OK holds it once the dialog is up.
  btnOK->setFocus();
}
