#include "core/Progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include "platform/DialogService.h"

QPointer<TfrmProgress> frmProgress;

namespace {
bool gTerminating = false;

void watchTermination() {
  static bool connected = false;
  if (connected || !qApp) return;
  connected = true;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { gTerminating = true; });
}
}  // namespace

TfrmProgress::TfrmProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmProgress"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(317, 120);
  prgBar = new QProgressBar(this);
  prgBar->setObjectName(QStringLiteral("prgBar"));
  prgBar->setGeometry(19, 50, 279, 17);
  prgBar->setRange(0, 100);
  prgBar->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(121, 82, 75, 25);
  btnCancel->setAutoDefault(false);
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  lblProgress->setGeometry(19, 13, 279, 27);
  lblProgress->setWordWrap(true);
  lblProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  connect(btnCancel, &QPushButton::clicked, this, [this] { Cancelled = true; });
}

void TfrmProgress::reject() {
  if (btnCancel->isEnabled()) Cancelled = true;
}

void TfrmProgress::closeEvent(QCloseEvent* e) {
  if (Closing) e->accept();
  else e->ignore();
}

void ProgressWindowUpdate(int Pos, const QString& Text, const QString& Caption, bool CanStop, bool Modal) {
  watchTermination();
  if (Pos == -1) {
    if (!frmProgress) return;
    // Whatever a modal update disabled comes back, even when the closing
    // call's Modal differs from the updates'.
    for (const QPointer<QWidget>& w : frmProgress->DisabledForms)
      if (w) w->setEnabled(true);
    frmProgress->Closing = true;
    frmProgress->close();
    delete frmProgress.data();
    frmProgress = nullptr;
    return;
  }
  bool opened = false;
  if (!frmProgress) {
    // Owned as a transient window, not as a child, by the window active at
    // this moment (the modal dialog when one is open): the window manager
    // stacks it above that window, and the modal dialog's blocking of input
    // spares it. A modal update disables its owner, which must not disable
    // Cancel.
    QWidget* owner = qyv::dialogOwner();
    if (owner) owner = owner->window();
    frmProgress = new TfrmProgress(nullptr);
    if (owner) {
      frmProgress->winId();
      if (owner->windowHandle() && frmProgress->windowHandle())
        frmProgress->windowHandle()->setTransientParent(owner->windowHandle());
      const QRect g = owner->frameGeometry();
      frmProgress->move(g.center() - QPoint(317 / 2, 120 / 2));
    }
    opened = true;
  }
  TfrmProgress* f = frmProgress;
  f->Cancelled = false;
  const QString shown = qyv::displayText(Text);
  if (f->lblProgress->text() != shown) f->lblProgress->setText(shown);
  if (Pos == 0) f->setWindowTitle(Caption);
  else if (!Caption.isEmpty() && Caption != f->windowTitle()) f->setWindowTitle(Caption);
  f->prgBar->setValue(qBound(0, Pos, 100));
  f->btnCancel->setEnabled(CanStop);
  if (Modal) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == f || !w->isWindow() || !w->isEnabled()) continue;
      w->setEnabled(false);
      f->DisabledForms.append(w);
    }
  }
  f->show();
  if (opened) {
    // Esc reaches it at once.
    f->raise();
    f->activateWindow();
  }
  QCoreApplication::processEvents();
}

bool ProgressWindowStopped() {
  watchTermination();
  if (gTerminating || QCoreApplication::closingDown()) return true;
  return frmProgress && frmProgress->Cancelled;
}
