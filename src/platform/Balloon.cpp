/*
 * Keeps at most one balloon per toolbar button in a process-wide map from button to a guarded
 * pointer of its tip, and keeps tips out of the way of modal windows. ShowBalloon builds the tip
 * as a child tool-tip window of the button, places it under the button and records it; HideBalloon
 * removes the record and deletes the tip. An application-wide event filter, installed with the
 * first balloon, hides every visible tip when a modal window shows and marks it with a property. A
 * queued call then brings the marked tips back once no modal window remains.
 */
#include "platform/Balloon.h"

#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "platform/DialogService.h"

namespace {

// Function-local static, so the map exists on first use; each QPointer turns null once its tip is
// deleted, by the tip's close button or together with its parent button.
QHash<QToolButton*, QPointer<QWidget>>& balloons() {
  static QHash<QToolButton*, QPointer<QWidget>> map;
  return map;
}

QWidget* balloonOf(QToolButton* button) {
  auto& map = balloons();
  const auto it = map.find(button);
  if (it == map.end()) return nullptr;
  // An entry whose tip is gone is dropped here, so callers see no balloon for that button.
  if (!it.value()) {
    map.erase(it);
    return nullptr;
  }
  return it.value();
}

// A balloon stays above every window: while a modal window is open the
// balloons are put aside, so that none covers its controls, and come back
// under their buttons when the last modal window closes.
const char* const kAside = "qyvBalloonAside";

bool modalOpen() { return QApplication::activeModalWidget() != nullptr; }

void placeUnder(QWidget* tip, QToolButton* button) {
  // Its tip points at the middle of the button's lower edge.
  const QPoint anchor = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
  // The left edge sits at most 24 pixels left of the anchor: a 30-pixel tip is centred (15
  // pixels), while a 300-pixel tip starts 24 pixels left and hangs mostly to the right.
  tip->move(anchor.x() - qMin(tip->width() / 2, 24), anchor.y());
}

void bringBack() {
  // Checked again because this queued call runs later, when another modal window may already have
  // opened.
  if (modalOpen()) return;
  for (auto it = balloons().begin(); it != balloons().end(); ++it) {
    QWidget* tip = it.value();
    if (!tip || !tip->property(kAside).toBool()) continue;
    tip->setProperty(kAside, false);
    placeUnder(tip, it.key());
    tip->show();
  }
}

class ModalWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isWindow() || w->windowModality() == Qt::NonModal) return false;
    if (e->type() == QEvent::Show) {
      for (const QPointer<QWidget>& tip : balloons()) {
        if (!tip || !tip->isVisible()) continue;
        tip->setProperty(kAside, true);
        tip->hide();
      }
    } else {
      // once the window is no longer the modal one
      QMetaObject::invokeMethod(qApp, &bringBack, Qt::QueuedConnection);
    }
    return false;
  }
};

void watchModals() {
  static ModalWatch* watch = nullptr;
  if (watch) return;
  watch = new ModalWatch(qApp);
  qApp->installEventFilter(watch);
}

}  // namespace

bool BalloonShown(QToolButton* Button) {
  QWidget* b = Button ? balloonOf(Button) : nullptr;
  return b && (b->isVisible() || b->property(kAside).toBool());
}

void ShowBalloon(QToolButton* Button, int Icon, const QString& Title, const QString& Text) {
  if (!Button || BalloonShown(Button)) return;
  // Clears an entry whose tip still exists but is neither visible nor set aside, so the new tip
  // replaces it.
  HideBalloon(Button);
  auto* tip = new QWidget(Button, Qt::ToolTip | Qt::FramelessWindowHint);
  tip->setObjectName(QStringLiteral("Balloon"));
  tip->setAttribute(Qt::WA_DeleteOnClose);
  tip->setAutoFillBackground(true);
  QPalette pal = tip->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  tip->setPalette(pal);
  auto* g = new QGridLayout(tip);
  auto* icon = new QLabel(tip);
  if (Icon == 1) icon->setPixmap(tip->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
  g->addWidget(icon, 0, 0);
  auto* title = new QLabel(Title, tip);
  title->setObjectName(QStringLiteral("BalloonTitle"));
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  g->addWidget(title, 0, 1);
  auto* close = new QToolButton(tip);
  close->setObjectName(QStringLiteral("BalloonClose"));
  close->setAutoRaise(true);
  close->setIcon(tip->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  QObject::connect(close, &QToolButton::clicked, tip, &QWidget::close);
  g->addWidget(close, 0, 2);
  auto* text = new QLabel(qyv::displayText(Text.left(511)), tip);
  text->setObjectName(QStringLiteral("BalloonText"));
  g->addWidget(text, 1, 1, 1, 2);
  tip->adjustSize();
  placeUnder(tip, Button);
  balloons().insert(Button, tip);
  watchModals();
  // Under an open modal window the new tip starts set aside, and bringBack shows it later.
  if (modalOpen()) tip->setProperty(kAside, true);
  else tip->show();
}

void HideBalloon(QToolButton* Button) {
  if (!Button) return;
  QWidget* b = balloonOf(Button);
  balloons().remove(Button);
  if (b) {
    b->hide();
    b->deleteLater();
  }
}
