/*
 * Holds small helpers for the shell windows: line-break normalizing, a file-not-found error, the
 * main window's close state, and an Enter-key filter. Each call of InstallEnterMovesFocus makes
 * one filter, owned by the window, and installs it on the children present at that moment. Widgets
 * added later get no Enter handling.
 */
#include "shell/ShellWindows.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include "core/Utils.h"
#include "shell/MainWindow.h"

QString ShellDisplayText(const QString& text) {
  QString t = text;
  // "\r\n" is replaced first so that the pair becomes one break. "a\r\nb" gives "a\nb", whereas
  // replacing lone "\r" first would give "a\n\nb".
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

void ShowFileNotFound(const QString& path) {
  gUtils->ErrorDialog(QStringLiteral("Не найден файл ") + QDir::toNativeSeparators(path) + QStringLiteral("!"),
                      QStringLiteral("Ошибка"));
}

// False when there is no main window.
bool ShellDeinitialized() { return frmMain && frmMain->Deinitialized; }

void ShellCloseActions() {
  if (frmMain) frmMain->CloseActions();
}

namespace {

// Enter on a push button presses it; elsewhere it presses the window's
// default button, or moves on as Tab would when the window has none (also
// from a check box). An open drop-down list keeps its own Enter.
class EnterMovesFocus : public QObject {
 public:
  EnterMovesFocus(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Only Enter without modifiers, or keypad Enter, is handled. Enter with Shift, Ctrl or Alt
    // passes through untouched.
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() & ~Qt::KeypadModifier)
      return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->window() != window_) return false;
    // When the focused widget's parent is a combo box with its list open, Enter is left to the
    // list to pick the item.
    if (auto* cb = qobject_cast<QComboBox*>(w->parentWidget()); cb && cb->view() && cb->view()->isVisible())
      return false;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      if (b->isEnabled()) b->click();
      return true;
    }
    // The first default button that is visible and enabled, in findChildren order, gets the press.
    for (QPushButton* b : window_->findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isVisible() && b->isEnabled()) {
        b->click();
        return true;
      }
    }
    // The synthetic Tab goes to the focused widget itself, so the focus moves just as a real Tab
    // press would move it.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &tab);
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

void InstallEnterMovesFocus(QWidget* window) {
  auto* f = new EnterMovesFocus(window);
  for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(f);
}
