/*
 * Asks whether to install an update. The window stacks three parts in a fixed-size vertical
 * layout: a light panel with the wrapped question, a row holding the full-installer box, and a
 * button panel. Callers set the question text and the box's visibility. setVisible makes the
 * question panel taller to fit the text, the event filter shows or hides the box row together with
 * the box, and showEvent centres the window on its owner. OK accepts, Cancel rejects, and "Что
 * нового" opens the address returned by WhatsnewAddress.
 */
#include "shell/ConfirmUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Session.h"
#include "core/Utils.h"

namespace {

// Buttons have fixed geometry, 16 from the panel's top and 75 by 25; the lefts 27, 130 and 233 put
// them 103 apart.
QPushButton* button(QWidget* panel, const char* name, const QString& caption, int left) {
  auto* b = new QPushButton(caption, panel);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(left, 16, 75, 25);
  return b;
}

}  // namespace

QString WhatsnewAddress(const QString& ServerHost) {
  const QString address = ServerHost + QStringLiteral("/update/whatsnew.htm");
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return QString();
  return address;
}

TfrmConfirmUpdate::TfrmConfirmUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfirmUpdate"));
  setWindowTitle(QStringLiteral("Вопрос"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // The font is set before any child is created, so every widget built below inherits it.
  FormCreate();

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // Sized to what it shows: the box row goes when the box is hidden.
  lay->setSizeConstraint(QLayout::SetFixedSize);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedSize(336, 89);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setAutoFillBackground(true);
  // The question panel is filled with the palette's light colour, which sets it apart from the
  // button panel.
  QPalette light = Panel1->palette();
  light.setColor(QPalette::Window, light.color(QPalette::Light));
  Panel1->setPalette(light);
  lblConfirmUpdate = new QLabel(Panel1);
  lblConfirmUpdate->setObjectName(QStringLiteral("lblConfirmUpdate"));
  lblConfirmUpdate->setGeometry(24, 22, 336 - 48, 48);
  lblConfirmUpdate->setWordWrap(true);
  lblConfirmUpdate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lay->addWidget(Panel1);

  // The box keeps its margins around it; hidden, it takes no room at all.
  boxRow_ = new QWidget(this);
  auto* row = new QVBoxLayout(boxRow_);
  row->setContentsMargins(24, 8, 24, 2);
  edFullDistrib = new QCheckBox(QStringLiteral("Загрузка полного дострибутива"), boxRow_);
  edFullDistrib->setObjectName(QStringLiteral("edFullDistrib"));
  row->addWidget(edFullDistrib);
  // The filter lets the box's own show and hide calls drive its row.
  edFullDistrib->installEventFilter(this);
  lay->addWidget(boxRow_);

  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedSize(336, 55);
  Panel2->setFrameShape(QFrame::NoFrame);
  btnOK = button(Panel2, "btnOK", QStringLiteral("ОК"), 27);
  btnWhatsnew = button(Panel2, "btnWhatsnew", QStringLiteral("Что нового"), 130);
  btnCancel = button(Panel2, "btnCancel", QStringLiteral("Отмена"), 233);
  // Only OK is the default button, so Enter accepts the question.
  btnOK->setDefault(true);
  btnOK->setAutoDefault(true);
  btnWhatsnew->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  lay->addWidget(Panel2);
  setTabOrder(btnOK, btnWhatsnew);
  setTabOrder(btnWhatsnew, btnCancel);

  connect(btnOK, &QPushButton::clicked, this, &TfrmConfirmUpdate::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmConfirmUpdate::btnCancelClick);
  connect(btnWhatsnew, &QPushButton::clicked, this, &TfrmConfirmUpdate::btnWhatsnewClick);
}

// The face and size of the system's message font.
void TfrmConfirmUpdate::FormCreate() { setFont(QApplication::font("QMessageBox")); }

void TfrmConfirmUpdate::setVisible(bool visible) {
  // The question keeps its width; a font larger than the one the window was
  // drawn for makes its panel taller rather than cutting the text off.
  if (visible) {
    // Example: text needing 80 pixels at the label's width gives extra 32, a label 80 high and a
    // panel 121 high. Text that fits in 48 gives 0.
    const int extra = qMax(0, lblConfirmUpdate->heightForWidth(lblConfirmUpdate->width()) - 48);
    lblConfirmUpdate->setGeometry(24, 22, 336 - 48, 48 + extra);
    Panel1->setFixedSize(336, 89 + extra);
  }
  QDialog::setVisible(visible);
}

void TfrmConfirmUpdate::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the main window.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
    move(owner->frameGeometry().center() - rect().center());
  btnOK->setFocus();
}

bool TfrmConfirmUpdate::eventFilter(QObject* watched, QEvent* e) {
  // The row takes the box's visibility, so hiding the box also removes the row's margins, and the
  // fixed-size layout shrinks the window.
  if (watched == edFullDistrib && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
    boxRow_->setVisible(e->type() == QEvent::ShowToParent);
  return QDialog::eventFilter(watched, e);
}

void TfrmConfirmUpdate::btnOKClick() { accept(); }

void TfrmConfirmUpdate::btnCancelClick() { reject(); }

void TfrmConfirmUpdate::btnWhatsnewClick() {
  // The server address is a setting: only a web address goes to the browser.
  const QString address = WhatsnewAddress(gSession ? gSession->ServerHost : QString());
  // With no session the address is just the path, with no scheme, so the error is shown; the same
  // happens when the shell cannot open a valid address.
  if (address.isEmpty() || !TUtils::OpenFileWithShell(address))
    TUtils::ErrorDialog(QStringLiteral("Ошибка просмотра файла"), QStringLiteral("Ошибка"));
}
