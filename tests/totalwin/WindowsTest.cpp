// The parameters dialog and the consolidation window, driven as a user
// does: the dialog through its modal run, the window's lists and commands.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPrinter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QAction>
#include <QToolButton>

#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/AdvStringGridView.h"

#include "../shell/ModalSteps.h"
#include "TotalFixture.h"
#include "core/RegManager.h"
#include "reports/PrintDialogEx.h"
#include "reports/TotalMode.h"

using namespace totaltest;

namespace {

// Fixture for the consolidation window over a database with an entered cells report. Each test
// starts with no remembered kind or type, and with the remembered report pointing at the cells
// form.
class TotalWindows : public TotalDb {
 protected:
  void SetUp() override {
    // The base setup runs first, so the database exists before storeCells and the registry writes
    // use it.
    TotalDb::SetUp();
    storeCells();
    // Clearing both keys means the first assertions of every test see the window's own default
    // kind and type, not one left by an earlier test.
    for (const char* name : {"Total_LastFin", "Total_LastOrgType"})
      WriteRegCU(RegKeyRoot, QString::fromLatin1(name), QString());
    // the window opens on the single-cell form
    TTotalControl list(nullptr, &grid_, &shadow_, -1, env.session.GetPeriod());
    // A throwaway control built on the fixture's two grids reports where each form lands in the
    // report list. Tests can then click by row without fixing the positions in the code.
    cellsRow = static_cast<int>(list.FReportList.GetItemIndexById(kCells));
    linesRow = static_cast<int>(list.FReportList.GetItemIndexById(kLines));
    // Total_LastReport holds a row index of the list, not a report id, so it is written from
    // cellsRow.
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastReport"), QString::number(cellsRow));
  }
  int cellsRow = -1, linesRow = -1;
  // These grids serve only the throwaway control in SetUp; the window has grids of its own.
  qyv::TAdvStringGrid grid_, shadow_;
  void TearDown() override {
    // The window goes before the base teardown, because it still holds the database state the base
    // teardown removes.
    delete frmTotalMode.data();
    TotalDb::TearDown();
  }
  // The window opened as the menu opens it.
  TfrmTotalMode* openWindow() {
    auto* frm = new TfrmTotalMode;
    // Recording the window in frmTotalMode is what lets shown() and TearDown reach it; shown()
    // always reads the most recently opened window.
    frmTotalMode = frm;
    frm->StartTotalController(env.session.GetPeriod(), -1);
    return frm;
  }
  // "Сохранить" clicked, the boxes it shows answered in order.
  void save(TfrmTotalMode* frm, std::initializer_list<int> replies) {
    // The replies are queued before the click, because the boxes appear inside the click and take
    // answers in queue order: the first reply goes to the first box.
    for (int r : replies) env.dialogs.answer(r);
    frm->tlbtnTotalModeSave->click();
  }
  // The open window's cells of UF_1, AF_1 and UI_3.
  QStringList shown() {
    const qyv::TAdvStringGrid& g = frmTotalMode->asgGrid;
    return {g.Cells(2, 6), g.Cells(4, 6), g.Cells(2, 7)};
  }
  // setCurrentRow alone does not emit itemClicked, and that signal is what the window reacts to,
  // so it is emitted by hand as a mouse click would.
  static void clickReport(TfrmTotalMode* frm, int row) {
    QListWidget* list = frm->lbTotalModeReportSelector;
    list->setCurrentRow(row);
    emit list->itemClicked(list->item(row));
  }
  // setCurrentIndex does not emit activated, which Qt sends only for a user's choice; the window
  // listens to activated, so it is emitted here.
  static void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
};

}  // namespace

TEST_F(TotalWindows, ParametersOpenTheConsolidationOfThePeriodAndInstitution) {
  // ModalSteps runs the lambda when the window named frmTotalParameters is shown modally, inside
  // dlg.exec() below.
  ModalSteps steps;
  QStringList offered;
  steps
      .then("frmTotalParameters",
            [&](QWidget* w) {
              auto* org = w->findChild<QComboBox*>("cbTotalOrganization");
              for (int i = 0; i < org->count(); ++i) offered << org->itemText(i);
              // Month index 2 is the third month, which is why the accepted period is checked
              // below as 1 March 2024.
              EXPECT_EQ(w->findChild<QComboBox*>("cbTotalMonth")->currentIndex(), 2);
              EXPECT_EQ(w->findChild<QLineEdit*>("edtTotalYear")->text(), QStringLiteral("2024"));
              // an empty year makes no period: refused, the dialog stays
              w->findChild<QLineEdit*>("edtTotalYear")->setText(QString());
              w->findChild<QPushButton*>("btnOk")->click();
              EXPECT_TRUE(w->isVisible());
              // The refusal must be the only box so far, so no other message was shown on the way
              // to it.
              ASSERT_EQ(env.dialogs.messages.size(), 1);
              EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Неверно задан отчетный период!"));
              w->findChild<QLineEdit*>("edtTotalYear")->setText(QStringLiteral("2024"));
              // Index 1 is the entry after "Все учреждения", the first subordinate, which becomes
              // kSub1 and gives the window title below.
              org->setCurrentIndex(1);  // the first subordinate consolidates its own
              w->findChild<QPushButton*>("btnOk")->click();
            });
  TfrmTotalParameters dlg;
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(steps.seen(), QStringList({"frmTotalParameters"}));
  // direct subordinates only, and none of the lowest level
  EXPECT_EQ(offered, QStringList({"Все учреждения", "Учреждение 601", "Учреждение 602"}));
  // Accepting the dialog is what opens the window; the checks after this line would dereference a
  // null window without it.
  ASSERT_TRUE(frmTotalMode);
  EXPECT_EQ(frmTotalMode->Controller()->FOrganizationId, kSub1);
  EXPECT_EQ(frmTotalMode->Controller()->Period(), QDate(2024, 3, 1));
  EXPECT_EQ(frmTotalMode->windowTitle(), QStringLiteral("Свод - Учреждение 601"));
}

TEST_F(TotalWindows, TheWindowShowsTheSumsByKindAndRemembersTheChoice) {
  auto* frm = openWindow();
  frm->show();
  // the body is of type 2: its one type, so no type choice; two kinds and all
  EXPECT_TRUE(frm->tbTotalMode->isVisible());
  EXPECT_FALSE(frm->cbOrgType->isVisible());
  ASSERT_EQ(frm->cbFin->count(), 3);
  EXPECT_EQ(frm->cbFin->itemText(2), QStringLiteral("   по всем видам"));
  EXPECT_EQ(frm->cbFin->itemText(0), QStringLiteral("Приносящая доход деятельность"));
  EXPECT_FALSE(frm->cbAccount->isVisible());
  EXPECT_EQ(shown(), QStringList({"10,00", "11,00", "3"}));
  choose(frm->cbFin, 2);
  // The all-kinds view adds kind index 1 to kind index 0 cell by cell: 10,00 + 0,50 = 10,50, 11,00
  // + 0,50 = 11,50, and 3 + 0 = 3.
  EXPECT_EQ(shown(), QStringList({"10,50", "11,50", "3"}));
  choose(frm->cbFin, 1);
  EXPECT_EQ(shown(), QStringList({"0,50", "0,50", "0"}));

  // another form; a missing template shows why in place of the grid
  exec("UPDATE REPORTVERSIONS SET FILENAME = 'missing_001.xls' WHERE ID = 902");
  clickReport(frm, linesRow);
  EXPECT_FALSE(frm->asgTotalModeReportEditor->isVisible());
  EXPECT_FALSE(frm->tbTotalMode->isVisible());
  EXPECT_EQ(frm->lblTotalModeGridError->text(), QStringLiteral("Файл с шаблоном не найден!"));
  // Going back to a form whose template loads hides the error and restores the grid and toolbar.
  clickReport(frm, cellsRow);
  EXPECT_TRUE(frm->asgTotalModeReportEditor->isVisible());
  EXPECT_FALSE(frm->lblTotalModeGridError->isVisible());
  // Kind 1 is chosen last before closing, so it is the kind the close stores.
  choose(frm->cbFin, 1);

  frm->close();
  // Closing writes the report row, the kind index and the type into the registry, and sets the
  // session's SubMode as asserted.
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "Total_LastReport"), QString::number(cellsRow));
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "Total_LastFin"), "1");
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "Total_LastOrgType"), "2");
  EXPECT_EQ(env.session.SubMode, 255);

  // opened again on the remembered kind; "по всем видам" is never restored
  auto* again = openWindow();
  EXPECT_EQ(again->cbFin->currentIndex(), 1);
  EXPECT_EQ(shown(), QStringList({"0,50", "0,50", "0"}));
  delete again;
  // A stored index of 2, the all-kinds entry, is not restored: the window falls back to index 0
  // and its sums.
  WriteRegCU(RegKeyRoot, "Total_LastFin", "2");
  again = openWindow();
  EXPECT_EQ(again->cbFin->currentIndex(), 0);
  EXPECT_EQ(shown(), QStringList({"10,00", "11,00", "3"}));
}

// The connection lost under the open window: the next choice tells it in
// place of the grid (never as zero sums); choosing the report again reads it.
TEST_F(TotalWindows, ALostConnectionShowsInPlaceOfTheSumsUntilTheReportIsReadAgain) {
  auto* frm = openWindow();
  frm->show();
  ASSERT_EQ(shown(), QStringList({"10,00", "11,00", "3"}));
  QString error;
  // On failure dropConnection fills error, and the message is printed with the assertion.
  ASSERT_TRUE(schematest::dropConnection(env.dm, &error)) << error.toStdString();

  choose(frm->cbFin, 1);
  EXPECT_FALSE(frm->asgTotalModeReportEditor->isVisible());
  EXPECT_TRUE(frm->lblTotalModeGridError->isVisible());
  // Only the prefix is compared, because the label may carry more after ConnectionLostText.
  EXPECT_TRUE(frm->lblTotalModeGridError->text().startsWith(TdmDB::ConnectionLostText))
      << frm->lblTotalModeGridError->text().toStdString();
  EXPECT_FALSE(frm->Controller()->ReportOpened()) << "nothing of it can be saved";

  QCoreApplication::processEvents();
  clickReport(frm, cellsRow);
  EXPECT_TRUE(frm->asgTotalModeReportEditor->isVisible());
  EXPECT_FALSE(frm->lblTotalModeGridError->isVisible());
  // The re-read keeps the kind chosen while the connection was gone, so the kind-1 sums 0,50, 0,50
  // and 0 appear.
  EXPECT_EQ(shown(), QStringList({"0,50", "0,50", "0"}));
}

TEST_F(TotalWindows, SavingAsksBeforeReplacingAnEnteredReportAndRefusesOverAllKinds) {
  auto* frm = openWindow();
  // isVisibleTo is used because this window is never shown, so isVisible would be false
  // regardless.
  EXPECT_TRUE(frm->lblTotalModeSources->isVisibleTo(frm));
  EXPECT_EQ(frm->lblTotalModeSources->text(), QStringLiteral("Сводится по 1 учреждению: 1 введенный отчет"));
  // the open report over the body's own entered one: "Нет" keeps it
  const QStringList entered = storedOf(kOrg, 2, 2);
  ASSERT_EQ(entered.first(), QStringLiteral("UF_1||0|1000"));
  // The first box is answered Нет and the replace question still follows as message 1. Answering
  // Нет to that keeps the entered data and writes no consolidation header.
  save(frm, {qyv::dbNo, qyv::dbNo});
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[1].text,
            "Учреждение 0101000100000000  ШКОЛА уже имеет введенный (не сводный) отчет за 03.2024:\r\r05901 "
            "Ячейки, вид фин. обеспечения 2, Бюджетное\r\rЗаменить его данными свода?");
  // Нет is the default button, so Enter on the question keeps the entered report.
  EXPECT_EQ(env.dialogs.messages[1].buttons, QList<int>({qyv::dbYes, qyv::dbNo}));
  EXPECT_EQ(env.dialogs.messages[1].defaultButton, qyv::dbNo);
  EXPECT_EQ(storedOf(kOrg, 2, 2), entered);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ISTOTAL = 1"), "0");
  EXPECT_EQ(frm->windowTitle(), QStringLiteral("Свод - Школа"));
  // "Да" replaces it with the consolidation, marked as such
  save(frm, {qyv::dbNo, qyv::dbYes});
  EXPECT_EQ(storedOf(kOrg, 2, 2).first(), QStringLiteral("AF_1|11,00|0|11"));
  EXPECT_EQ(rows("SELECT ID_REPORT, ID_FIN, ORGTYPE FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 AND ISTOTAL = 1"),
            QStringList({"901|2|2"}));
  // saved over its own consolidation it does not ask again
  env.dialogs.messages.clear();
  // Over a report already marked as a consolidation only the first box appears, with no replace
  // question.
  save(frm, {qyv::dbNo});
  EXPECT_EQ(env.dialogs.messages.size(), 1);

  choose(frm->cbFin, 2);
  env.dialogs.messages.clear();
  // Answering Нет to the first box in the all-kinds view ends in the refusal message as the second
  // box.
  save(frm, {qyv::dbNo});
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[1].text, QStringLiteral("Невозможно сохранение текущего отчета\rв режиме \"по всем\"!"));

  // Answering Да to the first box saves past the all-kinds view, and the body's headers become the
  // four kind and type pairs listed.
  save(frm, {qyv::dbYes});
  EXPECT_EQ(rows("SELECT ID_REPORT, ID_FIN, ORGTYPE FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 ORDER BY 1, 2, 3"),
            QStringList({"901|2|2", "901|2|3", "901|4|1", "901|4|2"}));
}

TEST_F(TotalWindows, SavingAllOverEnteredReportsNamesThemAndNoSavesNothing) {
  // an entered report of the lines form beside the cells one
  lines(kOrg, 2, 2, {qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(kKosgu211)}, {FLD_SUM1, Variant(5.0)},
                                                                 {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}))});
  auto* frm = openWindow();
  const QString headers = QStringLiteral("SELECT ID_REPORT, ID_FIN, ORGTYPE, COALESCE(ISTOTAL, 0) FROM FORMHEADERS "
                                         "WHERE ID_ORGANIZATION = 501 ORDER BY 1, 2, 3");
  const QStringList before = rows(headers);
  // Да to the first box covers both forms; Нет to the replace question must then leave every
  // header and every stored cell as it was.
  save(frm, {qyv::dbYes, qyv::dbNo});
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[1].text,
            "Учреждение 0101000100000000  ШКОЛА уже имеет введенные (не сводные) отчеты за 03.2024:\r\r05902 "
            "Строки\r05901 Ячейки\r\rЗаменить их данными свода?");
  EXPECT_EQ(rows(headers), before);
  EXPECT_EQ(storedOf(kOrg, 2, 2).first(), QStringLiteral("UF_1||0|1000"));
  // No progress was shown, so the refusal comes before any consolidation work starts.
  EXPECT_TRUE(env.dialogs.progressCalls.isEmpty());
}

TEST_F(TotalWindows, TheGridGoesToAWorkbookSheetNamedByFormKindAndType) {
  auto* frm = openWindow();
  // a stand-in opener first on PATH records what it was asked to open
  const QString bin = env.dir + QStringLiteral("/bin"), log = env.dir + QStringLiteral("/opened");
  QDir().mkpath(bin);
  QFile opener(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  // The script writes to a .tmp file and renames it, so the log appears whole and the waiting loop
  // below never reads it half written.
  opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$QYV_OPEN_LOG.tmp\"; mv \"$QYV_OPEN_LOG.tmp\" \"$QYV_OPEN_LOG\"\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  // The bin folder goes first on PATH, so this xdg-open is found before any system one.
  qputenv("PATH", QFile::encodeName(bin) + ":" + path);
  qputenv("QYV_OPEN_LOG", QFile::encodeName(log));

  const QString file = env.dir + QStringLiteral("/svod.xls");
  // The queued file name answers the save dialog that the export command shows.
  env.dialogs.answerFile(file);
  frm->pmiExportXLS->trigger();
  ASSERT_TRUE(QFileInfo::exists(file));
  // The opener runs as its own process and may finish after trigger returns. The loop waits up to
  // 30 s, handling events meanwhile.
  QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(log) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QFile opened(log);
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromLocal8Bit(opened.readAll()), QFileInfo(file).absoluteFilePath());
  qyv::TAdvGridExcelIO io;
  ASSERT_TRUE(io.LoadSheetNames(file));
  // The sheet is named by the form, then the kind number and type in parentheses.
  EXPECT_EQ(io.SheetNames(0), QStringLiteral("Ячейки (2 Бюджетное)"));
  // an existing file takes a sheet more after the confirmation
  choose(frm->cbFin, 2);
  env.dialogs.answerFile(file);
  // Over an existing file the export asks first; dbOk lets it add a sheet rather than write a new
  // file.
  env.dialogs.answer(qyv::dbOk);
  frm->pmiExportXLS->trigger();
  ASSERT_TRUE(io.LoadSheetNames(file));
  EXPECT_EQ(io.SheetNamesCount(), 2);
  // The name is cut at 31 characters, the sheet-name limit of the workbook format. This is why it
  // ends at "Бюджет".
  EXPECT_EQ(io.SheetNames(1), QStringLiteral("Ячейки (По всем видам ФО Бюджет"));
  qputenv("PATH", path);
}

TEST_F(TotalWindows, PrintPrintsTheConsolidatedGrid) {
  auto* frm = openWindow();
  ASSERT_TRUE(frm->tlbtnTotalModePrint->isEnabled());
  const QString pdf = env.dir + QStringLiteral("/svod.pdf");
  // With an output name ending in .pdf, Qt's printer writes a PDF file, so the print can be
  // checked on disk.
  Printer().setOutputFileName(pdf);
  ModalSteps steps;
  steps.then("PrintDialogEx", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  frm->tlbtnTotalModePrint->click();
  EXPECT_EQ(steps.seen(), QStringList{"PrintDialogEx"});
  // A non-empty file shows the accepted dialog went on to print the grid.
  EXPECT_GT(QFileInfo(pdf).size(), 0);
}
