#include "shell/ShellWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

#include "shell/Main.h"

QString ShellDisplayText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

bool ShellDeinitialized() { return frmMain && frmMain->Deinitialized; }

void ShellCloseActions() {
  if (frmMain) frmMain->CloseActions();
}

namespace {

// Enter in an edit or box moves on as Tab would; on a button it presses it.
class EnterMovesFocus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() & ~Qt::KeypadModifier)
      return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || qobject_cast<QAbstractButton*>(w)) return false;
    if (auto* cb = qobject_cast<QComboBox*>(w->parentWidget()); cb && cb->view() && cb->view()->isVisible())
      return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &tab);
    return true;
  }
};

}  // namespace

void InstallEnterMovesFocus(QWidget* window) {
  auto* f = new EnterMovesFocus(window);
  for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(f);
}
