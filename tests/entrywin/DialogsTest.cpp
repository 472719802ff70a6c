// The small windows the entry and the import windows share: the question
// window, the import log, the document dialog and the text editor, each
// answered through its own modal loop.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include "SchemaFixture.h"
#include "WindowTest.h"
#include "core/Confirm.h"
#include "core/DBManager.h"
#include "core/Logi.h"
#include "platform/Cp1251.h"
#include "platform/DateEditEh.h"
#include "reports/KRDocDialog.h"
#include "reports/MemoEdit.h"
#include "TestSupport.h"

using namespace entrywintest;

namespace {

// Decodes a narrow literal as UTF-8, so the Cyrillic texts below compare equal to the QStrings the
// windows hold; the SQL in DocDialog's setup goes through it too before reaching the database.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// ---- the question window

TEST(ConfirmWindow, ShowsItsTextsAndAnswersOneForTheFirstButtonTwoOtherwise) {
  TfrmConfirm frm;
  EXPECT_EQ(frm.windowTitle(), s("Вопрос"));
  EXPECT_EQ(frm.btnCancel->text(), s("Отмена"));
  EXPECT_TRUE(frm.windowFlags() & Qt::WindowStaysOnTopHint);
  // The text uses \r as its line break and the label is expected to show it as \n; the third
  // argument relabels btnCancel, so the second button reads "Подробнее" in every case below.
  frm.InitConfirm(s("Информация"), s("Импорт отчетов\rуспешно завершен!"), s("Подробнее"));

  // Each way of answering, with the exec() result it must give: 1 for the first button and for
  // Enter, 2 for the second button, Esc and the close box.
  const struct {
    const char* how;
    std::function<void(QWidget*)> act;
    int result;
  } cases[] = {
      {"ОК", [](QWidget* w) { click(w, QStringLiteral("btnOK")); }, 1},
      {"second button", [](QWidget* w) { click(w, QStringLiteral("btnCancel")); }, 2},
      {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 1},
      {"Esc", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, 2},
      {"close box", [](QWidget* w) { w->close(); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // A fresh ModalSteps per case: its step runs on the window named frmConfirm while the exec()
    // below waits, checks it and then answers in the case's way.
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirm"), [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), s("Информация"));
      EXPECT_EQ(child<QLabel>(w, QStringLiteral("lblConfirm"))->text(), s("Импорт отчетов\nуспешно завершен!"));
      EXPECT_EQ(child<QPushButton>(w, QStringLiteral("btnOK"))->text(), s("ОК"));
      EXPECT_EQ(child<QPushButton>(w, QStringLiteral("btnCancel"))->text(), s("Подробнее"));
      // Being the default button is what makes Enter answer 1 like a click on ОК.
      EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("btnOK"))->isDefault());
      shoot(w, QStringLiteral("confirm"));
      c.act(w);
    });
    // The same window is shown once per case, so InitConfirm's texts must survive each earlier
    // answer.
    EXPECT_EQ(frm.exec(), c.result);
  }
}

// ---- the import log

TEST(LogWindow, ColoursEachLineByItsWordsAtEveryShowing) {
  TfrmLogi frm;
  QStringList log{QString(), s("Файл 1: Успешно загружен"), s("Ошибка в строке 3, остальное Успешно"),
                  s("Отчет 0503127"), QString(), s("Ошибка: нет файла")};
  // The source captures log by reference and is read again at each showing, which the second
  // exec() below depends on.
  frm.SetLogSource([&log] { return log; });
  auto colours = [](QTextEdit* e) {
    QStringList out;
    for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
      // An empty block has no fragment to take a colour from, so it is counted as black.
      const QColor c = b.begin().atEnd() ? QColor(Qt::black) : b.begin().fragment().charFormat().foreground().color();
      out << b.text() + QLatin1Char('=') + c.name();
    }
    return out;
  };
  ModalSteps steps;
  steps.then(QStringLiteral("frmLogi"), [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), s("Информация:"));
    auto* edit = child<QTextEdit>(w, QStringLiteral("RLogi"));
    EXPECT_TRUE(edit->isReadOnly());
    // The second line holds both "Ошибка" and "Успешно" and must come out red: the error word
    // wins; lines with neither word, and empty lines, stay black.
    EXPECT_EQ(colours(edit), (QStringList{QStringLiteral("=#000000"), log[1] + QStringLiteral("=#008000"),
                                          log[2] + QStringLiteral("=#ff0000"), log[3] + QStringLiteral("=#000000"),
                                          QStringLiteral("=#000000"), log[5] + QStringLiteral("=#ff0000")}));
    shoot(w, QStringLiteral("logi"));
    click(w, QStringLiteral("btnOk"));
  });
  EXPECT_EQ(frm.exec(), QDialog::Accepted);

  // Clearing the list the source reads makes the next showing empty, proving the text is rebuilt
  // at each exec() rather than kept from the first.
  log.clear();
  ModalSteps again;
  again.then(QStringLiteral("frmLogi"), [&](QWidget* w) {
    EXPECT_TRUE(child<QTextEdit>(w, QStringLiteral("RLogi"))->toPlainText().isEmpty());
    click(w, QStringLiteral("btnOk"));
  });
  EXPECT_EQ(frm.exec(), QDialog::Accepted);
}

// ---- the document dialog

class DocDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
    // Codes are inserted out of id order (02, 01, 03), so the combo's order shows whether it sorts
    // by code.
    for (const char* sql : {"INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (1, '02', 'Договор')",
                            "INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (2, '01', 'Акт')",
                            "INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (3, '03', 'Счет')"})
      ASSERT_TRUE(env.dm.ExecStatement(s(sql))) << sql;
    env.dm.LinkData(QStringLiteral("Main"));
  }
  schematest::Env env;
};

TEST_F(DocDialog, GivesBackTypeNumberAndDateOrEmpty) {
  TfrmKRDocDialog frm;
  QStringList types;
  for (int i = 0; i < frm.cbKRDoctype->count(); ++i) types << frm.cbKRDoctype->itemText(i);
  // Sorted by code: 01, 02, 03, not by id or by insertion.
  EXPECT_EQ(types, (QStringList{s("Акт"), s("Договор"), s("Счет")}));  // by code

  const QDate march5(2024, 3, 5);
  // Each case gives SetValues' inputs, an optional action before OK, and what GetValues must hand
  // back.
  const struct {
    const char* name;
    qint64 type;
    int num;
    QDate date;
    bool empty;
    std::function<void(QWidget*)> act;  // before OK
    bool gotEmpty;
    qint64 gotType;
    int gotNum;
    QDate gotDate;
  } cases[] = {
      {"number 0 shows and comes back", 1, 0, march5, false, [](QWidget* w) {
         EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("edKRDocNum"))->text(), QStringLiteral("0"));
         EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cbKRDoctype"))->currentText(), s("Договор"));
         EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("dtKRDocDate"))->text(), QStringLiteral("05.03.2024"));
       }, false, 1, 0, march5},
      {"Очистка empties", 3, 17, march5, false, [](QWidget* w) { click(w, QStringLiteral("btnClear")); },
       true, -7, -7, QDate(1999, 1, 1)},
      {"a cleared date is none", 2, 5, march5, false, [](QWidget* w) {
         // Selecting all and deleting leaves the date field blank, which must come back as a null
         // QDate.
         auto* d = child<QLineEdit>(w, QStringLiteral("dtKRDocDate"));
         d->setFocus();
         d->selectAll();
         QTest::keyClick(d, Qt::Key_Delete);
       }, false, 2, 5, QDate()},
      {"digits only, at most nine", 2, 5, QDate(), false, [](QWidget* w) {
         auto* n = child<QLineEdit>(w, QStringLiteral("edKRDocNum"));
         n->clear();
         // The letter is dropped and input stops at nine digits, so the tenth key "0" is lost.
         QTest::keyClicks(n, QStringLiteral("12a34567890"));
         EXPECT_EQ(n->text(), QStringLiteral("123456789"));
       }, false, 2, 123456789, QDate()},
      {"a type no longer in the catalog", 99, 5, march5, false, nullptr, true, -7, -7, QDate(1999, 1, 1)},
      {"Empty given", 1, 5, march5, true, [](QWidget* w) {
         EXPECT_EQ(child<QComboBox>(w, QStringLiteral("cbKRDoctype"))->currentIndex(), -1);
         EXPECT_TRUE(child<QLineEdit>(w, QStringLiteral("edKRDocNum"))->text().isEmpty());
       }, true, -7, -7, QDate(1999, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frm.SetValues(c.type, c.num, c.date, c.empty);
    ModalSteps steps;
    steps.then(QStringLiteral("frmKRDocDialog"), [&](QWidget* w) {
      if (c.act) c.act(w);
      click(w, QStringLiteral("btnOK"));
    });
    ASSERT_EQ(frm.exec(), QDialog::Accepted);
    // Sentinels that GetValues overwrites only for a non-empty answer; the empty cases expect them
    // unchanged.
    qint64 type = -7;
    int num = -7;
    QDate date(1999, 1, 1);
    bool empty = false;
    frm.GetValues(type, num, date, empty);
    EXPECT_EQ(empty, c.gotEmpty);
    EXPECT_EQ(type, c.gotType);
    EXPECT_EQ(num, c.gotNum);
    EXPECT_EQ(date, c.gotDate);
  }

  ModalSteps cancel;
  cancel.then(QStringLiteral("frmKRDocDialog"), [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), s("Документ-основание"));
    for (const char* name : {"Label1", "Label2", "Label3"}) child<QLabel>(w, QString::fromLatin1(name));
    EXPECT_EQ(child<QPushButton>(w, QStringLiteral("btnClear"))->text(), s("Очистка"));
    EXPECT_EQ(child<QPushButton>(w, QStringLiteral("btnCancel"))->text(), s("Отмена"));
    shoot(w, QStringLiteral("krdocdialog"));
    click(w, QStringLiteral("btnCancel"));
  });
  // Cancel gives Rejected, unlike the OK clicks above.
  EXPECT_EQ(frm.exec(), QDialog::Rejected);
}

// ---- the text editor

class TextEditor : public ::testing::Test {
 protected:
  // Shows the editor; act runs in its modal loop, then the editor is closed
  // as a user closes it. The result of exec().
  int run(const std::function<void(TfrmMemoEdit*)>& act) {
    ModalSteps steps;
    steps.then(QStringLiteral("frmMemoEdit"), [&](QWidget* w) {
      act(static_cast<TfrmMemoEdit*>(w));
      // The action may already have closed the window (as the close cases do); only a still
      // visible window is closed with the toolbar button.
      if (w->isVisible()) click(w, QStringLiteral("tlbtnClose"));
    });
    return frm.exec();
  }
  QString file(const QByteArray& bytes) {
    // Each call writes into a fresh "memo" directory, so cases never read an earlier case's file.
    const QString path = qyvtest::freshDir(QStringLiteral("memo")) + QStringLiteral("/text.txt");
    EXPECT_TRUE(qyvtest::writeFile(path, bytes));
    return path;
  }
  qyv::ScriptedDialogService dialogs;
  TfrmMemoEdit frm;
};

TEST_F(TextEditor, LoadsATextFileByItsByteOrderMarkElseAsUtf8ElseAsWindows1251) {
  const QString text = s("Строка первая\nВторая №");
  // UTF-8 with CRLF breaks and a final CRLF; every case expects plain \n breaks and no trailing
  // break, so the loader must convert and drop both.
  const QByteArray crlf = text.toUtf8().replace("\n", "\r\n") + "\r\n";
  // Little-endian UTF-16: the FF FE mark, then each code unit low byte first; every character here
  // fits in one unit.
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : QString(text + QStringLiteral("\n"))) {
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  const struct {
    const char* name;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + crlf, text},
      {"UTF-16 with its mark", utf16, text},
      {"UTF-8 without a mark", crlf, text},
      {"Windows-1251", qyv::toCp1251(s("Строка первая\r\nКопейка")), s("Строка первая\nКопейка")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frm.edtMemo->clear();
    dialogs.answerFile(file(c.bytes));
    EXPECT_EQ(run([](TfrmMemoEdit* w) { w->pmiLoadTxt->trigger(); }), QDialog::Accepted);
    EXPECT_EQ(frm.edtMemo->toPlainText(), c.expected);
    EXPECT_TRUE(frm.edtMemo->document()->isModified());
  }
  EXPECT_TRUE(dialogs.messages.isEmpty());  // an empty editor is not asked
  // value(0) yields an empty request when none was recorded, so a missing file dialog fails the
  // comparison instead of crashing.
  EXPECT_EQ(dialogs.fileRequests.value(0).filter, s("Обычный текст (TXT) (*.txt)"));
}

TEST_F(TextEditor, AsksBeforeALoadReplacesItsText) {
  QApplication::clipboard()->setText(s("из буфера"));
  const struct {
    const char* name;
    bool fromFile;
    int answer;
    QString expected;
  } cases[] = {
      {"file, Cancel", true, qyv::dbCancel, s("своё")},
      {"file, OK", true, qyv::dbOk, s("из файла")},
      {"clipboard, Cancel", false, qyv::dbCancel, s("своё")},
      {"clipboard, OK", false, qyv::dbOk, s("из буфера")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frm.edtMemo->setPlainText(s("своё"));
    dialogs.messages.clear();
    dialogs.answer(c.answer);
    // The file answer is queued only for file cases; dialogs.answer supplies the reply to the
    // replace question.
    if (c.fromFile) dialogs.answerFile(file(s("из файла").toUtf8()));
    run([&](TfrmMemoEdit* w) { (c.fromFile ? w->pmiLoadTxt : w->pmiLoadClipboard)->trigger(); });
    EXPECT_EQ(frm.edtMemo->toPlainText(), c.expected);
    // setPlainText above leaves the document unmodified, so the mark can come only from a load the
    // user accepted.
    EXPECT_EQ(frm.edtMemo->document()->isModified(), c.answer == qyv::dbOk);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, c.fromFile ? s("Загружаемый текст из файла полностью \rзаменит текущее "
                                                       "содержимое. Продолжить?")
                                                   : s("Загружаемый текст из буфера обмена полностью \rзаменит "
                                                       "текущее содержимое. Продолжить?"));
    EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk);
  }
}

TEST_F(TextEditor, ClosingInAnyWayAnswersOkAndKeepsTheModificationMark) {
  const struct {
    const char* name;
    std::function<void(QWidget*)> close;
  } cases[] = {
      {"Esc", [](QWidget* w) { QTest::keyClick(w->findChild<QPlainTextEdit*>(QStringLiteral("edtMemo")), Qt::Key_Escape); }},
      {"Закрыть", [](QWidget* w) { click(w, QStringLiteral("tlbtnClose")); }},
      {"close box", [](QWidget* w) { w->close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frm.edtMemo->setPlainText(s("один\nдва\nтри"));
    // Reset so the mark checked at the end comes only from the typing in the loop.
    frm.edtMemo->document()->setModified(false);
    EXPECT_EQ(run([&](TfrmMemoEdit* w) {
                w->MoveToLine(2);
                EXPECT_EQ(w->edtMemo->textCursor().blockNumber(), 2);
                EXPECT_EQ(w->edtMemo->textCursor().positionInBlock(), 0);
                typeText(w->edtMemo, s("ещё "));
                c.close(w);
                // Every way of closing hides the window here, so run's own close click is skipped.
                EXPECT_FALSE(w->isVisible());
              }),
              QDialog::Accepted);
    EXPECT_EQ(frm.edtMemo->toPlainText(), s("один\nдва\nещё три"));
    EXPECT_TRUE(frm.edtMemo->document()->isModified());
  }
}

TEST_F(TextEditor, LeavesOutCharactersTheDatabaseCannotHoldWithAMessage) {
  // "≤" has no Windows-1251 code, while "€" has one and is expected to stay.
  const QString outside = s("≤");  // no Windows-1251 code
  run([&](TfrmMemoEdit* w) {
    EXPECT_EQ(w->windowTitle(), s("Редактирование текста"));
    EXPECT_EQ(child<QToolButton>(w, QStringLiteral("tlbtnLoad"))->text(), s("Загрузить"));
    shoot(w, QStringLiteral("memoedit"));
    typeText(w->edtMemo, s("a") + outside + s("б"));
    QApplication::clipboard()->setText(s("x") + outside + s("y€"));
    QTest::keySequence(w->edtMemo, QKeySequence::Paste);
  });
  // The outside character is dropped both when typed and when pasted, with one message each, hence
  // two messages.
  EXPECT_EQ(frm.edtMemo->toPlainText(), s("aбxy€"));
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_TRUE(dialogs.messages[0].text.contains(outside));

  dialogs.messages.clear();
  dialogs.answer(qyv::dbOk);
  dialogs.answerFile(file((s("строка") + outside).toUtf8()));
  run([](TfrmMemoEdit* w) { w->pmiLoadTxt->trigger(); });
  EXPECT_EQ(frm.edtMemo->toPlainText(), s("строка"));
  // A load from file asks first, then reports the character left out of the loaded text.
  ASSERT_EQ(dialogs.messages.size(), 2);  // the question, then what was left out
  EXPECT_TRUE(dialogs.messages[1].text.contains(outside));
}
