// Message boxes, file dialogs and the progress window, answered by the
// scripted service and, for the real windows, by clicks on the offscreen
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "core/Progress.h"
#include "core/Utils.h"
#include "platform/DialogService.h"

using qyv::dbCancel;
using qyv::dbNo;
using qyv::dbOk;
using qyv::dbYes;

TEST(Dialogs, TextsCaptionsButtonsAndDefaults) {
  qyv::ScriptedDialogService d;
  TUtils::InformationDialog("Готово");
  // ErrorDialog takes the caption as its second argument; the scripted record keeps the \r as
  // given, whereas the real box shows it as a line break (see the check of the real box's text
  // further down).
  TUtils::ErrorDialog("Сбой\rдиска", "Ошибка обновления БД");
  d.answer(dbOk);
  // The second number picks the default button; the queued answer, not the default, decides the
  // result, and ConfirmationDialog is true only for dbOk.
  EXPECT_TRUE(TUtils::ConfirmationDialog("Удалить?", 1));
  d.answer(dbCancel);
  EXPECT_FALSE(TUtils::ConfirmationDialog("Удалить?", 2));
  d.answer(dbNo);
  // YesNoCancelDialog returns the chosen button's code: 7 for No, 2 for Cancel, 6 for Yes.
  EXPECT_EQ(TUtils::YesNoCancelDialog("Сохранить?", 1), 7);
  d.answer(dbCancel);
  EXPECT_EQ(TUtils::YesNoCancelDialog("Сохранить?", 0), 2);
  // With the answer queue empty, the service returns the message's default button, here Yes from
  // argument 1.
  EXPECT_EQ(TUtils::YesNoCancelDialog("Сохранить?", 1), 6);  // unanswered: the default

  // Expected record of each call above, in order; the default number maps per dialog:
  // ConfirmationDialog 1 gives OK and 2 Cancel, YesNoCancelDialog 1 gives Yes and 0 No.
  struct Want { QString text, caption; QList<int> buttons; int def; } want[] = {
      {"Готово", "Сообщение", {dbOk}, dbOk},
      {"Сбой\rдиска", "Ошибка обновления БД", {dbOk}, dbOk},
      {"Удалить?", "Вопрос", {dbOk, dbCancel}, dbOk},
      {"Удалить?", "Вопрос", {dbOk, dbCancel}, dbCancel},
      {"Сохранить?", "Вопрос", {dbYes, dbNo, dbCancel}, dbYes},
      {"Сохранить?", "Вопрос", {dbYes, dbNo, dbCancel}, dbNo},
      {"Сохранить?", "Вопрос", {dbYes, dbNo, dbCancel}, dbYes}};
  // Seven records: the two information messages are recorded too, although no answer was queued
  // for them.
  ASSERT_EQ(d.messages.size(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(d.messages[i].text, want[i].text) << i;
    EXPECT_EQ(d.messages[i].caption, want[i].caption) << i;
    EXPECT_EQ(d.messages[i].buttons, want[i].buttons) << i;
    EXPECT_EQ(d.messages[i].defaultButton, want[i].def) << i;
  }
}

TEST(Dialogs, ScriptedFileDialogsAndNesting) {
  qyv::ScriptedDialogService outer;
  {
    // A newly made service becomes the one qyv::dialogs() returns, and destroying it brings the
    // outer one back, as the last check shows.
    qyv::ScriptedDialogService inner;
    inner.answerFile("/x/report.xls");
    qyv::FileDialogRequest r;
    r.caption = "Открыть";
    EXPECT_EQ(qyv::dialogs().fileDialog(r), "/x/report.xls");
    // The single queued file answer is used up, so the next file dialog gives an empty path, which
    // means cancelled.
    EXPECT_EQ(qyv::dialogs().fileDialog(r), "");  // cancelled
    EXPECT_EQ(inner.fileRequests.size(), 2);
  }
  TUtils::InformationDialog("x");
  EXPECT_EQ(outer.messages.size(), 1);  // the outer service is back
}

namespace {
// Runs `act` on the modal box once it is shown.
void whenBoxShown(std::function<void(QMessageBox*)> act) {
  // The box runs its own modal loop inside the call under test, so a 10 ms timer polls from within
  // that loop; it has no parent and deletes itself through deleteLater once it finds the first
  // active modal QMessageBox, running act on it only once.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(box);
    }
  });
  timer->start();
}

QStringList buttonTexts(QMessageBox* box) {
  QStringList t;
  for (QAbstractButton* b : box->buttons()) t << b->text();
  // Sorted so the comparison does not depend on the order of the buttons in the box's layout.
  t.sort();
  return t;
}
}  // namespace

// No scripted service exists here, so the calls show real QMessageBox windows; whenBoxShown is
// armed before each call because the call blocks until the box closes.
TEST(Dialogs, RealBoxesHaveRussianButtonsAndNoIcon) {
  QString caption, text, def;
  QStringList texts;
  whenBoxShown([&](QMessageBox* box) {
    caption = box->windowTitle();
    text = box->text();
    texts = buttonTexts(box);
    // The default button is checked for null here; the later lambdas assume the box has one.
    def = box->defaultButton() ? box->defaultButton()->text() : QString();
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Нет")) b->click();
  });
  // Clicking "Нет" in the real box gives 7, the same code as a scripted dbNo.
  EXPECT_EQ(TUtils::YesNoCancelDialog("Первая строка\rвторая", 1), 7);
  EXPECT_EQ(caption, "Вопрос");
  EXPECT_EQ(text, "Первая строка\nвторая");
  EXPECT_EQ(texts, QStringList({"Да", "Нет", "Отмена"}));
  EXPECT_EQ(def, "Да");

  whenBoxShown([&](QMessageBox* box) {
    texts = buttonTexts(box);
    def = box->defaultButton()->text();
    box->reject();  // Esc
  });
  // Rejecting, as Esc does, counts as not confirmed; argument 2 makes "Отмена" the default.
  EXPECT_FALSE(TUtils::ConfirmationDialog("Продолжить?", 2));
  EXPECT_EQ(texts, QStringList({"ОК", "Отмена"}));
  EXPECT_EQ(def, "Отмена");

  whenBoxShown([&](QMessageBox* box) {
    caption = box->windowTitle();
    texts = buttonTexts(box);
    box->defaultButton()->click();
  });
  EXPECT_TRUE(TUtils::ConfirmationDialog("Продолжить?", 1));
  whenBoxShown([&](QMessageBox* box) {
    caption = box->windowTitle();
    box->reject();
  });
  // The information box has no result to check, only its caption, and is closed by reject.
  TUtils::InformationDialog("Готово");
  EXPECT_EQ(caption, "Сообщение");
}

// answerStopped queues replies for successive ProgressStopped calls in order; each Progress call
// is recorded with its position and caption, and no real window is made.
TEST(Progress, ScriptedServiceRecordsAndAnswers) {
  qyv::ScriptedDialogService d;
  d.answerStopped(false);
  d.answerStopped(true);
  TUtils::Progress(0, "Загрузка", "Импорт", true, false);
  EXPECT_FALSE(TUtils::ProgressStopped());
  TUtils::Progress(50, "Загрузка", "", true, false);
  EXPECT_TRUE(TUtils::ProgressStopped());
  // Position -1 closes the progress; the third ProgressStopped finds no queued reply and gives
  // false.
  TUtils::Progress(-1, "", "", false, false);
  EXPECT_FALSE(TUtils::ProgressStopped());
  ASSERT_EQ(d.progressCalls.size(), 3);
  EXPECT_EQ(d.progressCalls[1].pos, 50);
  EXPECT_EQ(d.progressCalls[0].caption, "Импорт");
  EXPECT_FALSE(frmProgress);  // the real window stayed closed
}

// With no scripted service, Progress drives the real frmProgress: made at position 0 and destroyed
// at -1, and while it is open the main window and other top-level windows are disabled.
TEST(Progress, TheRealWindow) {
  QMainWindow main;
  main.resize(800, 600);
  main.show();
  qyv::setMainForm(&main);
  QWidget other;
  other.show();

  // Position -1 with no window open does nothing.
  TUtils::Progress(-1, "", "", false, false);  // no window: nothing happens
  EXPECT_FALSE(frmProgress);

  TUtils::Progress(0, "Шаг 1", "Обновление", true, true);
  ASSERT_TRUE(frmProgress);
  TfrmProgress* f = frmProgress;
  EXPECT_EQ(f->objectName(), "frmProgress");
  EXPECT_EQ(f->size(), QSize(317, 120));
  EXPECT_EQ(f->prgBar->geometry(), QRect(19, 50, 279, 17));
  EXPECT_EQ(f->btnCancel->geometry(), QRect(121, 82, 75, 25));
  EXPECT_EQ(f->lblProgress->geometry(), QRect(19, 13, 279, 27));
  EXPECT_EQ(f->btnCancel->text(), "Отмена");
  // Without a close button the window is left only through Cancel or Esc.
  EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(f->windowTitle(), "Обновление");
  EXPECT_EQ(f->lblProgress->text(), "Шаг 1");
  EXPECT_FALSE(main.isEnabled());
  EXPECT_FALSE(other.isEnabled());
  EXPECT_TRUE(f->btnCancel->isEnabled());

  // Caption: an empty one is kept after position 0, a new one replaces it.
  TUtils::Progress(30, "Шаг 2", "", true, true);
  // Position 30 with an empty caption keeps the title; 40 with "Другое" replaces it; 0 with an
  // empty caption clears it.
  EXPECT_EQ(f->windowTitle(), "Обновление");
  EXPECT_EQ(f->prgBar->value(), 30);
  TUtils::Progress(40, "Шаг 2", "Другое", false, true);
  EXPECT_EQ(f->windowTitle(), "Другое");
  // The fourth argument false disables Cancel.
  EXPECT_FALSE(f->btnCancel->isEnabled());
  TUtils::Progress(0, "Шаг 3", "", true, true);
  EXPECT_EQ(f->windowTitle(), "");

  // Cancel counts until the next update, which forgets it.
  EXPECT_FALSE(TUtils::ProgressStopped());
  // Cancel sets a stopped flag that the next Progress call clears.
  f->btnCancel->click();
  EXPECT_TRUE(TUtils::ProgressStopped());
  TUtils::Progress(60, "Шаг 4", "", true, true);
  EXPECT_FALSE(TUtils::ProgressStopped());
  // reject, as Esc, sets the same flag without closing the window.
  f->reject();  // Esc acts as Cancel and the window stays
  EXPECT_TRUE(TUtils::ProgressStopped());
  EXPECT_TRUE(frmProgress);

  // Closing with a different Modal still gives the windows back.
  TUtils::Progress(-1, "", "", false, false);
  EXPECT_FALSE(frmProgress);
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(other.isEnabled());
  EXPECT_FALSE(TUtils::ProgressStopped());
  // The main form is reset so no later test sees this destroyed window.
  qyv::setMainForm(nullptr);
}

TEST(Windows, FitChildAndVisibleForms) {
  QMainWindow main;
  main.resize(900, 700);
  qyv::setMainForm(&main);
  QWidget child(&main);
  FitChildToMainForm(&child);
  // For a 900x700 main window the child gets 895x629 at the origin.
  EXPECT_EQ(child.geometry(), QRect(0, 0, 895, 629));
  // Counted from a baseline, since other visible windows may remain; showing main and extra adds
  // two, hiding extra takes one away.
  const int before = TUtils::VisibleFormCount();
  main.show();
  QWidget extra;
  extra.show();
  EXPECT_EQ(TUtils::VisibleFormCount(), before + 2);
  extra.hide();
  EXPECT_EQ(TUtils::VisibleFormCount(), before + 1);
  qyv::setMainForm(nullptr);
}
