/*
 * Shows the patcher's progress through the platform dialog service or, when the service declines a
 * request, through one window made on demand and held in the guarded pointer frmProgress.
 * SetPatchProgress makes, updates and, at position -1, destroys that window. Cancel only stores
 * mrCancel as the dialog's result, which ProgressStopped polls and each SetPatchProgress resets to
 * 0. Closing must be set before close(), because closeEvent refuses every other close.
 */
#include "patcher/Progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/DialogService.h"

namespace qyvpatch {

QPointer<TfrmProgress> frmProgress;

TfrmProgress::TfrmProgress() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmProgress"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(317, 120);
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  lblProgress->setGeometry(19, 13, 279, 23);
  lblProgress->setWordWrap(true);
  lblProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prgBar = new QProgressBar(this);
  prgBar->setObjectName(QStringLiteral("prgBar"));
  prgBar->setGeometry(19, 50, 279, 17);
  prgBar->setRange(0, 100);
  prgBar->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(121, 82, 75, 25);
  btnCancel->setAutoDefault(false);
  // Cancel neither closes nor ends the dialog; the window stays up, and mrCancel waits as its
  // result until ProgressStopped reads it.
  connect(btnCancel, &QPushButton::clicked, this, [this] { setResult(mrCancel); });
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmProgress::reject() {}

void TfrmProgress::closeEvent(QCloseEvent* e) {
  if (Closing) e->accept();
  else e->ignore();
}

void SetPatchProgress(int Position, const QString& Text, const QString& Caption, bool CanStop) {
  qyv::ProgressRequest r;
  r.pos = Position;
  r.text = Text;
  r.caption = Caption;
  r.canStop = CanStop;
  // When the dialog service handles the request itself, the own window is neither made nor
  // touched.
  if (qyv::dialogs().progress(r)) return;
  if (Position == -1) {
    if (!frmProgress) return;
    // Without Closing set first, closeEvent would ignore this close and the window would stay.
    frmProgress->Closing = true;
    frmProgress->close();
    // Lets the close be handled before the window is deleted.
    QCoreApplication::processEvents();
    delete frmProgress.data();
    frmProgress = nullptr;
    return;
  }
  if (!frmProgress) frmProgress = new TfrmProgress;
  TfrmProgress* f = frmProgress;
  f->setResult(0);
  const QString shown = qyv::displayText(Text);
  if (f->lblProgress->text() != shown) f->lblProgress->setText(shown);
  if (Position == 0) f->setWindowTitle(Caption);
  else if (!Caption.isEmpty() && Caption != f->windowTitle()) f->setWindowTitle(Caption);
  // Positions out of range are clamped: 150 shows as 100, -5 as 0.
  f->prgBar->setValue(qBound(0, Position, 100));
  f->btnCancel->setEnabled(CanStop);
  f->show();
  QCoreApplication::processEvents();
}

bool ProgressStopped() {
  // An answer from the dialog service takes precedence; only when it gives none is the window's
  // result read, and that is false while no window exists.
  if (const std::optional<bool> s = qyv::dialogs().progressStopped()) return *s;
  return frmProgress && frmProgress->result() != 0;
}

}  // namespace qyvpatch
