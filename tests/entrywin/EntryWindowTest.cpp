// The entry window over a fixture database: opening a report in the main
// window's work area, the selectors, typing and pasting into cells, lines
// added and removed, the row checks through the question window, saving and
// reopening, the commands of each view, the grid written into a workbook
// and the questions before a changed report is left.
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "EntryWindowFixture.h"
#include "reports/SelectionPanes.h"

using namespace entrytest;
using namespace entrywintest;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }
std::string joined(const QStringList& l) { return l.join(QLatin1Char('/')).toStdString(); }

constexpr qint64 kCells = 911, kRows = 912;

}  // namespace

TEST_F(EntryWindow, OpensTheReportTakesEditsAndPastesSavesAndComesBackWithTheChoicesMade) {
  exec("UPDATE ORGANIZATIONS SET ORGTYPE = 0 WHERE ID = 501");
  addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
  EXPECT_EQ(w->windowTitle(), s("Ввод (подготовка отчетов) - Школа"));
  EXPECT_EQ(w->lbInputModeLowReportSelector->count(), 1);
  const QString short2 = env.dm.Catalog_GetNameShortByCode(QStringLiteral("FIN"), QStringLiteral("2"));
  auto items = [](QComboBox* b) {
    QStringList out;
    for (int i = 0; i < b->count(); ++i) out << b->itemText(i);
    return out;
  };
  EXPECT_EQ(items(w->cbFin), (QStringList{s("Приносящая доход деятельность"), s("Субсидии на задание"),
                                          s("   по всем видам")}));
  EXPECT_EQ(items(w->cbOrgType), (QStringList{s("Казенное"), s("Бюджетное"), s("Автономное"), s("По всем типам")}));
  EXPECT_EQ(w->cbOrgType->currentText(), s("Бюджетное"));  // the type remembered by default
  for (QWidget* c : std::initializer_list<QWidget*>{w->tbInputModeLow, w->pnlReportParams, w->cbOrgType, w->cbFin,
                                                    w->lblOrgType, w->lblFin, view(w)})
    EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
  EXPECT_FALSE(w->cbAccount->isVisible());
  EXPECT_FALSE(w->lblInputModeLowGridError->isVisible());
  shoot(w, QStringLiteral("input"));
  Q_UNUSED(short2);

  // the kind of support and the type as a user picks them
  QTest::keyClick(w->cbFin, Qt::Key_Down);
  EXPECT_EQ(gInputController->FSheetIndex, 1);
  EXPECT_EQ(gInputController->FFinId, 4);
  QTest::keyClick(w->cbOrgType, Qt::Key_Down);
  EXPECT_EQ(gInputController->FOrgType, 3);

  view(w)->setFocus();
  type(w, 2, 6, QStringLiteral("12.5"));  // UF_1; Enter goes on to UF_2
  EXPECT_EQ(w->FGrid.Cells(2, 6), QStringLiteral("12,50"));
  EXPECT_EQ(w->FGrid.Col(), 3);
  EXPECT_EQ(w->FGrid.Cells(4, 6), QStringLiteral("12,50"));  // UF_1+UF_2 recalculated
  QApplication::clipboard()->setText(QStringLiteral("12a"));
  QTest::keySequence(view(w), QKeySequence::Paste);  // into UF_2: the letter is left out
  EXPECT_EQ(w->FGrid.Cells(3, 6), QStringLiteral("12,00"));
  w->FGrid.FocusCell(2, 7);
  QTest::keyClicks(view(w), QStringLiteral("7a"));  // UI_3 takes digits only
  QTest::keyClick(editor(w), Qt::Key_Return);
  EXPECT_EQ(w->FGrid.Cells(2, 7), QStringLiteral("7"));
  type(w, 3, 7, s("текст"));
  QApplication::clipboard()->setText(QStringLiteral("5"));
  w->FGrid.FocusCell(1, 6);  // the line's code: no input cell
  QTest::keySequence(view(w), QKeySequence::Paste);
  EXPECT_EQ(w->FGrid.Cells(1, 6), QStringLiteral("010"));
  EXPECT_TRUE(gInputController->FReportChanged);

  w->tlbtnInputModeLowSave->click();
  EXPECT_FALSE(gInputController->FReportChanged);
  const int questions = int(env.dialogs.messages.size());
  closeWindow(w);
  EXPECT_EQ(env.dialogs.messages.size(), questions);  // nothing to ask after the save

  w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->cbFin->currentIndex(), 1);
  EXPECT_EQ(w->cbOrgType->currentText(), s("Автономное"));
  EXPECT_EQ(gInputController->FFinId, 4);
  EXPECT_EQ(gInputController->FOrgType, 3);
  EXPECT_EQ(w->FGrid.Cells(2, 6), QStringLiteral("12,50"));
  EXPECT_EQ(w->FGrid.Cells(3, 6), QStringLiteral("12,00"));
  EXPECT_EQ(w->FGrid.Cells(2, 7), QStringLiteral("7"));
  EXPECT_EQ(w->FGrid.Cells(3, 7), s("текст"));
}

TEST_F(EntryWindow, ShowsTheCommandsOfTheViewAndEditsOnlyWhatMayBeChanged) {
  exec("UPDATE ORGANIZATIONS SET ORGTYPE = 0 WHERE ID = 501");
  addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  // summed over the types the lines are read by the report's columns
  addReport(kRows, QStringLiteral("Строки"), 1, QStringLiteral("rows_001.xls"),
            QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_SUM1,FLD_SUM6,FLD_SUM7"), QStringLiteral("FLD_ACCD"));
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  const struct {
    const char* view;
    std::function<void()> choose;
    bool rows, save;
  } cases[] = {
      {"single cells", [&] { show(w, kCells); }, false, true},
      {"lines", [&] { show(w, kRows); }, true, true},
      {"all types", [&] {
         show(w, kCells);
         w->cbOrgType->setCurrentIndex(3);
         w->cbOrgTypeChange();
       }, false, false},
      {"all kinds", [&] {
         w->cbOrgType->setCurrentIndex(1);
         w->cbOrgTypeChange();
         w->cbFin->setCurrentIndex(2);
         w->cbFinChange();
       }, false, false},
      {"accepted", [&] {
         closeWindow(w);
         storeCells(kCells, {{QStringLiteral("UF_1"), 1.0}}, env.session.GetPeriod());
         exec("UPDATE FORMHEADERS SET DATEACCEPT = CURRENT_TIMESTAMP");
         w = open();
       }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    c.choose();
    EXPECT_EQ(shown(w->tlbtnInputModeLowStrAdd), c.rows);
    EXPECT_EQ(shown(w->tlbtnInputModeLowStrRem), c.rows);
    EXPECT_EQ(w->tlbtnInputModeLowSeparator1->isVisible(), c.rows);
    EXPECT_EQ(shown(w->tlbtnInputModeLowSave), c.save);
    EXPECT_EQ(w->pmiCopyPrev->isVisible(), c.save);
    EXPECT_EQ(w->pmiClear->isVisible(), c.save);
    for (QAction* a : {w->pmiCopy127, w->pmiCopy737, w->pmiCopy387, w->pmiFill769g1214}) EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(shown(w->tlbtnInputModeLowUpdate));  // administrators only
    for (QToolButton* b : {w->tlbtnInputModeLowPrint, w->tlbtnInputModeLowControl, w->tlbtnInputModeLowExport,
                           w->tlbtnInputModeLowOther, w->tlbtnInputModeLowClose})
      EXPECT_TRUE(shown(b)) << b->objectName().toStdString();
    EXPECT_TRUE(w->pmiExportXLS->isVisible());
    EXPECT_FALSE(w->tlbtnInputModeLowExport->isEnabled());  // no export window in this program yet
    // the first input cell takes a key only where the view may be changed
    const TField first = gInputController->Model.FieldList.FUserFieldList.value(0);
    w->FGrid.FocusCell(first.Col, first.Row);
    QTest::keyClicks(view(w), QStringLiteral("1"));
    EXPECT_EQ(view(w)->InplaceEditor() != nullptr, c.save);
    view(w)->HideInplaceEdit(false);
  }
  gInputController->FReportChanged = false;
}

TEST_F(EntryWindow, LinesAreAddedRemovedAndLeftOnlyPastTheRowChecks) {
  addReport(kRows, QStringLiteral("Строки"), 1, QStringLiteral("rows_001.xls"),
            QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_SUM1,FLD_SUM6,FLD_SUM7"), QStringLiteral("FLD_ACCD"));
  storeLines(kRows, QStringLiteral("US_10"),
             {line(1, {{FLD_NUMSTR, 1.0}, {FLD_ACCD, kAcc040110}, {FLD_SUM1, 5.0}}),
              line(1, {{FLD_NUMSTR, 2.0}, {FLD_ACCD, kAcc030404}, {FLD_SUM1, 3.0}})},
             env.session.GetPeriod());
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->FGrid.Cells(2, 3), QStringLiteral("5,00"));
  EXPECT_EQ(w->FGrid.Cells(2, 4), QStringLiteral("3,00"));
  // the last user of the question window left its own texts
  frmConfirm->InitConfirm(s("Информация"), s("Импорт отчетов успешно завершен!"), s("Подробнее"));

  const QString positive = s("Суммы для данного счета (кроме граф 5-8) должны быть положительными!\n\nПерейти к другой строке?");
  const QString missing = s("Некоторые необходимые поля в строке не заполнены. \n\nПерейти к другой строке?");
  QStringList asked;
  auto answer = [&](const char* button) {
    return [&asked, button](QWidget* d) {
      asked << d->windowTitle() + QLatin1Char('|') + child<QLabel>(d, QStringLiteral("lblConfirm"))->text() +
                   QLatin1Char('|') + child<QAbstractButton>(d, QStringLiteral("btnCancel"))->text();
      click(d, QString::fromLatin1(button));
    };
  };

  type(w, 3, 3, QStringLiteral("-5"));  // SUM6 of the line of account 040110180
  type(w, 4, 3, QStringLiteral("-3"), Qt::Key_Backtab);  // SUM7 is a count: no sign with positive numbers
  EXPECT_EQ(w->FGrid.Cells(4, 3), QStringLiteral("3"));
  w->FGrid.FocusCell(2, 3);
  {
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirm"), answer("btnCancel"));
    QTest::keyClick(view(w), Qt::Key_Down);
    EXPECT_EQ(steps.seen().size(), 1);
  }
  EXPECT_EQ(asked, (QStringList{s("Вопрос|") + positive + s("|Отмена")}));
  EXPECT_EQ(w->FGrid.Row(), 3);  // refused: the cursor stays in the line
  EXPECT_EQ(view(w)->currentIndex().row(), 3);

  // both failed checks ask; one Cancel is enough to stay
  type(w, 2, 3, QStringLiteral("0"));
  asked.clear();
  {
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirm"), answer("btnCancel")).then(QStringLiteral("frmConfirm"), answer("btnOK"));
    w->FGrid.FocusCell(2, 4);
    EXPECT_EQ(steps.seen().size(), 2);
  }
  EXPECT_EQ(asked, (QStringList{s("Вопрос|") + missing + s("|Отмена"), s("Вопрос|") + positive + s("|Отмена")}));
  EXPECT_EQ(w->FGrid.Row(), 3);
  type(w, 2, 3, QStringLiteral("8"));
  {
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirm"), answer("btnOK"));
    w->FGrid.FocusCell(2, 4);
    EXPECT_EQ(steps.seen().size(), 1);
  }
  EXPECT_EQ(w->FGrid.Row(), 4);

  // the exempt account takes a negative sum; its line is left without a question
  asked.clear();
  type(w, 2, 4, QStringLiteral("-2"));
  w->FGrid.FocusCell(2, 1);
  EXPECT_EQ(w->FGrid.Row(), 1);
  EXPECT_TRUE(asked.isEmpty());

  // Insert adds a line below the cursor's, Delete removes it again
  w->FGrid.FocusCell(2, 4);
  QTest::keyClick(view(w), Qt::Key_Insert);
  EXPECT_EQ(gInputController->Model.RepHeader.FGrpList.at(0).Count, 3);
  EXPECT_EQ(w->FGrid.Row(), 5);
  EXPECT_EQ(w->FGrid.Cells(0, 6), s("Руководитель"));
  type(w, 2, 5, QStringLiteral("1"));
  QTest::keyClick(view(w), Qt::Key_Delete);
  EXPECT_EQ(gInputController->Model.RepHeader.FGrpList.at(0).Count, 2);
  EXPECT_EQ(w->FGrid.Cells(0, 5), s("Руководитель"));

  w->tlbtnInputModeLowSave->click();
  EXPECT_EQ(joined(rows(QStringLiteral("SELECT D.NUM_STR, D.ID_ACCD, D.SUM1, D.SUM6, D.SUM7 FROM FORMDATAMR D WHERE "
                                       "D.NUM_GROUP = 1 ORDER BY D.NUM_STR"))),
            "1|103|8|-5|3/2|102|-2|0|0");
}

// A cell chosen from a catalog takes no typing: a key shows how the code is
// chosen and changes nothing; the picker of an empty catalog says so and
// where the catalog is filled.
TEST_F(EntryWindow, ACatalogCellSaysHowItsCodeIsChosen) {
  addReport(kRows, QStringLiteral("Строки"), 1, QStringLiteral("rows_001.xls"),
            QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_SUM1,FLD_SUM6,FLD_SUM7"), QStringLiteral("FLD_ACCD"));
  storeLines(kRows, QStringLiteral("US_10"), {line(1, {{FLD_NUMSTR, 1.0}, {FLD_ACCD, kAcc040110}, {FLD_SUM1, 5.0}})},
             env.session.GetPeriod());
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  const QString shown = w->FGrid.Cells(0, 3);
  ASSERT_FALSE(shown.isEmpty());
  w->FGrid.FocusCell(0, 3);
  QTest::keyClicks(view(w), QStringLiteral("71011301990010000130"));
  ASSERT_TRUE(editor(w));
  EXPECT_TRUE(editor(w)->isReadOnly());
  EXPECT_EQ(editor(w)->text(), shown);
  EXPECT_TRUE(waitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), s("Код не вводится с клавиатуры: он выбирается из справочника «План счетов» кнопкой "
                                "«...» справа в ячейке."));
  shoot(w, QStringLiteral("catalog-hint"));
  QTest::keyClick(editor(w), Qt::Key_Escape);
  EXPECT_EQ(w->FGrid.Cells(0, 3), shown);
  EXPECT_EQ(gInputController->Model.FieldMRList.FFieldMRList.at(0)[FLD_ACCD].toInt64(), kAcc040110);
  EXPECT_FALSE(gInputController->FReportChanged);

  // with no account in the catalog the picker of a new line has nothing to offer
  exec("DELETE FROM FORMDATAMR");
  exec("DELETE FROM ACCOUNT");
  w->FGrid.FocusCell(0, 3);
  QTest::keyClick(view(w), Qt::Key_Insert);
  ASSERT_EQ(w->FGrid.Row(), 4);
  QTest::keyClick(view(w), Qt::Key_F2);
  ASSERT_TRUE(view(w)->InplaceEditor());
  const int before = int(env.dialogs.messages.size());
  QTest::mouseClick(view(w)->InplaceEditor()->findChild<QToolButton*>(QStringLiteral("EllipsisButton")), Qt::LeftButton);
  ASSERT_EQ(env.dialogs.messages.size(), before + 1);
  EXPECT_EQ(env.dialogs.messages.last().caption, s("Сообщение"));
  EXPECT_EQ(env.dialogs.messages.last().text,
            s("Справочник «План счетов» пуст: выбрать код не из чего.\r\rЕго заполняет администратор в окне "
              "«Настройка → Справочники → План счетов»."));
  EXPECT_FALSE(frmSelection2Dialog && frmSelection2Dialog->isVisible());
  EXPECT_EQ(w->FGrid.Cells(0, 4), QString());
}

TEST_F(EntryWindow, WritesTheGridIntoAWorkbookOneSheetPerWrite) {
  // 26 characters: with " (2 Бюджетное)" the sheet name would have 40
  const QString name = s("Сведения об исполнении сме");
  ASSERT_EQ(name.size(), 26);
  addReport(kCells, name, 0, QStringLiteral("cells_001.xls"));
  QTemporaryDir dir;
  // the desktop's opener, as the program finds it
  const QString opened = dir.filePath(QStringLiteral("opened.txt"));
  QFile opener(dir.filePath(QStringLiteral("xdg-open")));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toUtf8() + ':' + path);

  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  const QString file = dir.filePath(QStringLiteral("report"));
  env.dialogs.answerFile(file);
  w->pmiExportXLS->trigger();
  w->cbFin->setCurrentIndex(1);
  w->cbFinChange();
  env.dialogs.answerFile(file + QStringLiteral(".xls"));
  env.dialogs.answer(qyv::dbOk);  // a sheet more in the same file
  const int before = int(env.dialogs.messages.size());
  w->pmiExportXLS->trigger();
  qputenv("PATH", path);

  ASSERT_EQ(env.dialogs.messages.size(), before + 1);
  EXPECT_EQ(env.dialogs.messages.last().text,
            s("Файл с заданным именем уже существует. \r\rДобавить лист в существующий файл?"));
  EXPECT_EQ(env.dialogs.fileRequests.first().kind, qyv::FileDialogRequest::Save);
  EXPECT_EQ(env.dialogs.fileRequests.first().filter, s("Файл XLS (*.xls)"));
  qyv::TAdvGridExcelIO io;
  ASSERT_TRUE(io.LoadSheetNames(file + QStringLiteral(".xls")));
  ASSERT_EQ(io.SheetNamesCount(), 2);
  EXPECT_EQ(io.SheetNames(0), (name + s(" (2 Бюджетное)")).left(31));
  EXPECT_EQ(io.SheetNames(1), (name + s(" (4 Бюджетное)")).left(31));
  EXPECT_EQ(io.SheetNames(0).size(), 31);
  qyv::TAdvStringGrid back;
  io.AdvStringGrid = &back;
  ASSERT_TRUE(io.XLSImport(file + QStringLiteral(".xls"), 2));
  EXPECT_EQ(back.Cells(1, 6), QStringLiteral("010"));
  EXPECT_TRUE(waitFor([&] {
    QFile f(opened);
    return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 2;
  }));
}

TEST_F(EntryWindow, AChangedReportIsNotLeftWithoutTheQuestion) {
  env.session.Mode = 0;  // "Обновить" is the administrator's
  addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  addReport(kRows, QStringLiteral("Строки"), 1, QStringLiteral("rows_001.xls"));
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  show(w, kCells);
  QPointer<TfrmInputModeLow> alive(w);
  auto last = [this] { return env.dialogs.messages.last(); };

  // closing: Cancel keeps the window and the edit, No drops the edit
  type(w, 2, 6, QStringLiteral("1"));
  env.dialogs.answer(qyv::dbCancel);
  w->parentWidget()->close();
  QApplication::processEvents();
  ASSERT_TRUE(alive);
  EXPECT_EQ(last().text, s("Сохранить отчет?"));
  EXPECT_EQ(last().buttons, (QList<int>{qyv::dbYes, qyv::dbNo, qyv::dbCancel}));
  EXPECT_TRUE(gInputController->FReportChanged);
  EXPECT_EQ(w->FGrid.Cells(2, 6), QStringLiteral("1,00"));

  // "Обновить" asks first; OK saves before the report is read again
  env.dialogs.answer(qyv::dbOk);
  w->tlbtnInputModeLowUpdate->click();
  EXPECT_EQ(last().text, s("Сохранить отчет?"));
  EXPECT_TRUE(storedCells(kCells).contains(QStringLiteral("UF_1|1,00|0|1"))) << joined(storedCells(kCells));
  EXPECT_EQ(w->FGrid.Cells(2, 6), QStringLiteral("1,00"));

  // another report: Cancel goes on without the edit
  type(w, 2, 6, QStringLiteral("2"));
  env.dialogs.answer(qyv::dbCancel);
  show(w, kRows);
  EXPECT_EQ(last().text, s("Сохранить отчет?"));
  EXPECT_TRUE(storedCells(kCells).contains(QStringLiteral("UF_1|1,00|0|1"))) << joined(storedCells(kCells));

  type(w, 2, 1, QStringLiteral("4"));
  env.dialogs.answer(qyv::dbNo);
  w->parentWidget()->close();
  EXPECT_TRUE(waitFor([&alive] { return alive.isNull(); }));
  EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM FORMDATAMR")), QStringList{QStringLiteral("0")});
}

// The end of the program on the system's request: a changed report closes
// unsaved without waiting for an answer, and the stored values stay.
TEST_F(EntryWindow, AtTheSystemsEndAChangedReportClosesUnsaved) {
  addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  show(w, kCells);
  type(w, 2, 6, QStringLiteral("5"));
  ASSERT_TRUE(gInputController->FReportChanged);
  const QStringList stored = storedCells(kCells);
  struct Ending {
    Ending() { qyv::setEnding(true); }
    ~Ending() { qyv::setEnding(false); }
  } ending;
  QPointer<TfrmInputModeLow> alive(w);
  w->parentWidget()->close();
  EXPECT_TRUE(waitFor([&alive] { return alive.isNull(); }));
  EXPECT_EQ(storedCells(kCells), stored) << joined(storedCells(kCells));
}

// "Сохранить" when the connection was lost under the open report: the loss
// is told in the program's words, the typed value stays in the grid as
// changed, and the next save connects again and stores it.
TEST_F(EntryWindow, ASaveThatMeetsALostConnectionIsToldAndTheNextSaveStoresTheEdits) {
  addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  show(w, kCells);
  type(w, 2, 6, QStringLiteral("5"));
  const QStringList stored = storedCells(kCells);
  QString error;
  ASSERT_TRUE(schematest::dropConnection(env.dm, &error)) << error.toStdString();
  env.dialogs.messages.clear();

  // The save that meets the loss, and one more in the same action (its
  // transaction cannot even start then).
  for (int i = 0; i < 2; ++i) w->tlbtnInputModeLowSave->click();
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  for (const qyv::MessageRequest& m : env.dialogs.messages)
    EXPECT_TRUE(m.text.startsWith(TdmDB::ConnectionLostText + QStringLiteral("\r\r"))) << m.text.toStdString();
  EXPECT_TRUE(gInputController->FReportChanged);
  EXPECT_EQ(w->FGrid.Cells(2, 6), QStringLiteral("5,00"));

  QApplication::processEvents();  // the next action
  // Out of batch mode again: later commands commit on their own.
  EXPECT_FALSE(env.dm.NoStartEndTransaction);
  EXPECT_EQ(storedCells(kCells), stored);
  w->tlbtnInputModeLowSave->click();
  EXPECT_EQ(env.dialogs.messages.size(), 2) << env.dialogs.messages.last().text.toStdString();
  EXPECT_FALSE(gInputController->FReportChanged);
  EXPECT_TRUE(storedCells(kCells).contains(QStringLiteral("UF_1|5,00|0|5"))) << joined(storedCells(kCells));
}
