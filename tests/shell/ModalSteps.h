#pragma once
// Answers modal windows in order, as a user would: each step waits (polled
// from whatever event loop runs) until its window is the visible modal one,
// then acts on it; the next step starts waiting only after that.
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class ModalSteps {
 public:
  // Adds a step for the window of this objectName.
  ModalSteps& then(const QString& window, std::function<void(QWidget*)> act) {
    steps_.append({window, std::move(act)});
    if (!waiting_ && seen_.size() == steps_.size() - 1) wait(steps_.size() - 1);
    return *this;
  }
  // The windows whose steps ran, in order (a test compares them with the plan).
  const QStringList& seen() const { return seen_; }

 private:
  // Each step polls with a timer of its own: a timer does not fire again
  // while its own act runs, and an act may open the next window in a modal
  // loop of its own.
  void wait(int i) {
    auto t = std::make_unique<QTimer>();
    t->setInterval(10);
    QTimer* raw = t.get();
    QObject::connect(raw, &QTimer::timeout, [this, i, raw] { poll(i, raw); });
    raw->start();
    timers_.push_back(std::move(t));
    waiting_ = true;
  }
  void poll(int i, QTimer* t) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w->objectName() != steps_[i].window) return;
    t->stop();
    waiting_ = false;
    seen_ << steps_[i].window;
    if (i + 1 < steps_.size()) wait(i + 1);
    // The act is copied: it may add steps.
    const std::function<void(QWidget*)> act = steps_[i].act;
    act(w);
  }

  struct Step {
    QString window;
    std::function<void(QWidget*)> act;
  };
  QList<Step> steps_;
  QStringList seen_;
  bool waiting_ = false;
  std::vector<std::unique_ptr<QTimer>> timers_;
};

// Windows that must not open: any modal dialog that does while it lives
// (above the one modal when it began) is rejected and listed (a test expects
// the list empty).
class UnwantedWindows {
 public:
  UnwantedWindows() : under_(QApplication::activeModalWidget()) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible() || d == under_) return;
      opened_ << d->objectName();
      d->reject();
    });
    timer_.start();
  }
  const QStringList& opened() const { return opened_; }

 private:
  QWidget* under_;
  QTimer timer_;
  QStringList opened_;
};
