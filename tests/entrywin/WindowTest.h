#pragma once
// What the window tests share: windows answered through their real modal
// loop (ModalSteps), keys and clicks as a user gives them, and a picture of
// each window in the build's screenshots folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "ModalSteps.h"

namespace entrywintest {

// A control of a window by name; a missing one fails the test.
template <class T>
T* child(QWidget* window, const QString& name) {
  T* w = window ? window->findChild<T*>(name) : nullptr;
  EXPECT_TRUE(w) << "no control " << name.toStdString();
  return w;
}

// Characters typed into a control (any script, one key each).
inline void typeText(QWidget* target, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

inline void click(QWidget* window, const QString& button) {
  if (auto* b = child<QAbstractButton>(window, button)) QTest::mouseClick(b, Qt::LeftButton);
}

// A picture for people to look at; not part of the sources.
inline void shoot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral("screenshots"));
  const QImage shot = w->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QStringLiteral("screenshots/entrywin-%1.png").arg(name));
}

// Runs until the condition holds; false after a generous bound.
template <class F>
bool waitFor(F&& condition, int ms = 20000) {
  return QTest::qWaitFor(std::forward<F>(condition), ms);
}

}  // namespace entrywintest
