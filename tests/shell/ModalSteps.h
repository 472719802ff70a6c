#pragma once
// Answers modal windows in order, as a user would: each step waits (polled
// from whatever event loop runs) until its window is the visible modal one,
// then acts on it; the next step starts waiting only after that.
#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalSteps {
 public:
  ModalSteps() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  }
  // Adds a step for the window of this objectName.
  ModalSteps& then(const QString& window, std::function<void(QWidget*)> act) {
    steps_.append({window, std::move(act)});
    timer_.start();
    return *this;
  }
  // The windows whose steps ran, in order (a test compares them with the plan).
  const QStringList& seen() const { return seen_; }

 private:
  void poll() {
    if (next_ >= steps_.size()) return timer_.stop();
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w->objectName() != steps_[next_].window) return;
    // Counted before acting: the act may open the next window in a loop of its own.
    // The act is copied: it may add steps.
    const Step step = steps_[next_++];
    seen_ << step.window;
    step.act(w);
  }

  struct Step {
    QString window;
    std::function<void(QWidget*)> act;
  };
  QList<Step> steps_;
  int next_ = 0;
  QStringList seen_;
  QTimer timer_;
};
