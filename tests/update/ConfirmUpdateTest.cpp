// The question before an update, shown modally as the update shows it.
#include <QDeadlineTimer>
#include <QTest>
#include <QFileInfo>
#include <QThread>

#include "UpdateFixture.h"
#include "core/Session.h"
#include "shell/ConfirmUpdate.h"

namespace {

class ConfirmUpdate : public UpdateFixture {};

// The geometry of a child relative to the window's client area.
QRect at(QWidget* w, const char* name) {
  QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_TRUE(c) << name;
  return c ? QRect(c->mapTo(w, QPoint(0, 0)), c->size()) : QRect();
}

}  // namespace

TEST_F(ConfirmUpdate, LayoutWithAndWithoutTheInstallerBox) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "with the box" : "without");
    TfrmConfirmUpdate frm;
    frm.lblConfirmUpdate->setText(QStringLiteral("Обновить?"));
    // The box's visibility is set before exec, so the dialog lays itself out for it when shown.
    frm.edFullDistrib->setVisible(box);
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"), [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), "Вопрос");
      EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_EQ(w->width(), 336);
      EXPECT_EQ(at(w, "Panel1"), QRect(0, 0, 336, 89));
      EXPECT_EQ(at(w, "lblConfirmUpdate"), QRect(24, 22, 288, 48));
      auto* check = w->findChild<QCheckBox*>(QStringLiteral("edFullDistrib"));
      EXPECT_EQ(check->text(), "Загрузка полного дострибутива");
      EXPECT_EQ(check->isVisible(), box);
      // With the box, its row takes an 8-pixel gap, the box's height and 2 more pixels. Without
      // it, Panel2 starts right at 89 and the dialog is 89 + 55 = 144 high.
      const int boxRow = box ? 8 + check->height() + 2 : 0;
      if (box) {
        EXPECT_EQ(at(w, "edFullDistrib").topLeft(), QPoint(24, 89 + 8));
      }
      EXPECT_EQ(at(w, "Panel2"), QRect(0, 89 + boxRow, 336, 55));
      EXPECT_EQ(w->height(), 89 + boxRow + 55) << "sized to what it shows";
      const struct {
        const char* name;
        const char* caption;
        int left;
      } buttons[] = {{"btnOK", "ОК", 27}, {"btnWhatsnew", "Что нового", 130}, {"btnCancel", "Отмена", 233}};
      for (const auto& b : buttons) {
        auto* pb = w->findChild<QPushButton*>(QString::fromLatin1(b.name));
        EXPECT_EQ(pb->text(), QString::fromUtf8(b.caption));
        // Each button sits 16 pixels below Panel2's top, 75 by 25, with lefts 103 pixels apart:
        // 27, 130 and 233.
        EXPECT_EQ(at(w, b.name), QRect(b.left, 89 + boxRow + 16, 75, 25));
      }
      EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("btnOK"))->isDefault());
      EXPECT_EQ(w->focusWidget(), w->findChild<QPushButton*>(QStringLiteral("btnOK")));
      // Tab moves from ОК to "Что нового" to "Отмена", in that order.
      QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(w->focusWidget()->objectName(), "btnWhatsnew");
      QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(w->focusWidget()->objectName(), "btnCancel");
      w->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    EXPECT_EQ(frm.exec(), QDialog::Rejected);
    EXPECT_EQ(steps.seen().size(), 1);
  }
}

// A question longer than its two lines in the font at hand is shown whole.
TEST_F(ConfirmUpdate, LongQuestionMakesThePanelTaller) {
  TfrmConfirmUpdate frm;
  // Six line breaks before the question need more than the two lines that fit the 48-pixel label.
  frm.lblConfirmUpdate->setText(QString(6, QLatin1Char('\n')) + QStringLiteral("Выполнить обновление?"));
  frm.edFullDistrib->setVisible(false);
  ModalSteps steps;
  steps.then(QStringLiteral("frmConfirmUpdate"), [&](QWidget* w) {
    auto* label = w->findChild<QLabel*>(QStringLiteral("lblConfirmUpdate"));
    EXPECT_GT(label->height(), 48);
    EXPECT_GE(label->height(), label->heightForWidth(288));
    EXPECT_EQ(label->width(), 288);
    // Panel1 grows by exactly what the label grows: 89 + (height − 48).
    EXPECT_EQ(at(w, "Panel1").height(), 89 + label->height() - 48);
    EXPECT_EQ(w->height(), at(w, "Panel1").height() + 55);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(frm.exec(), QDialog::Rejected);
}

// The change list opens in the desktop's browser, and only a web address.
TEST_F(ConfirmUpdate, ChangeListOnlyFromAWebAddress) {
  const QString bin = qyvtest::freshDir(QStringLiteral("bin"));
  const QString opened = bin + QStringLiteral("/opened");
  // The script writes its argument to a .tmp file and renames it, so the wait below never reads a
  // partial URL.
  qyvtest::writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.toUtf8() + ".tmp\"\nmv \"" +
                                                         opened.toUtf8() + ".tmp\" \"" + opened.toUtf8() + "\"\n");
  QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  // Putting bin first on PATH makes this xdg-open the one the dialog's open request starts.
  qputenv("PATH", bin.toUtf8() + ':' + path);
  struct {
    QString host;
    QString opened;  // '' refused
  } rows[] = {
      {server->baseUrl(), server->baseUrl() + "/update/whatsnew.htm"},
      {"https://upd.example/QYV", "https://upd.example/QYV/update/whatsnew.htm"},
      {"file:///etc/QYV", ""},
      {"javascript:alert(1)//", ""},
      {"ftp://upd.example/QYV", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host.toStdString());
    QFile::remove(opened);
    dialogs.messages.clear();
    // The change list's address is built from the session's ServerHost, set here per row.
    gSession->ServerHost = row.host;
    TfrmConfirmUpdate frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"), [](QWidget* w) {
      w->findChild<QPushButton*>(QStringLiteral("btnWhatsnew"))->click();
      // The click does not close the dialog; Escape then rejects it.
      QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(frm.exec(), QDialog::Rejected) << "the question stays until answered";
    if (row.opened.isEmpty()) {
      ASSERT_EQ(dialogs.messages.size(), 1);
      EXPECT_EQ(dialogs.messages[0].text, "Ошибка просмотра файла");
      EXPECT_EQ(dialogs.messages[0].caption, "Ошибка");
      EXPECT_FALSE(QFileInfo::exists(opened));
    } else {
      QDeadlineTimer deadline(30000);
      while (!QFileInfo::exists(opened) && !deadline.hasExpired()) QThread::msleep(10);
      EXPECT_EQ(QString::fromUtf8(qyvtest::readFile(opened)), row.opened);
      EXPECT_TRUE(dialogs.messages.isEmpty());
    }
  }
  qputenv("PATH", path);
}
