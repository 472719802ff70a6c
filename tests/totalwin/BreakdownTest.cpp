// The breakdown of a consolidated cell: a double click in the consolidation
// window lists the subordinates' values with their sum; cells that cannot
// be broken down; the code or personal-account column; the list in a new
// temporary workbook.
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QToolButton>

#include "TotalFixture.h"
#include "core/RegManager.h"
#include "platform/dbgrid/DataGrid.h"
#include "platform/grid/AdvStringGridView.h"
#include "platform/DialogService.h"
#include "reports/InputControl.h"
#include "reports/InputModeLow.h"
#include "reports/TotalMode.h"
#include "reports/TotalRas.h"

using namespace totaltest;

namespace {

class Breakdown : public TotalDb {
 protected:
  void SetUp() override {
    TotalDb::SetUp();
    WriteRegCU(RegKeyRoot, QStringLiteral("TotalRasLic"), QString());
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastFin"), QString());
    exec("UPDATE ORGANIZATIONS SET ORGSCH = '20' || ID WHERE ID IN (601, 611, 602)");
  }
  void TearDown() override {
    delete frmTotalRas.data();
    delete frmTotalMode.data();
    TotalDb::TearDown();
  }
  // The consolidation window on a report, kind and type.
  TfrmTotalMode* open(qint64 report, int sheet, int type) {
    TTotalControl list(nullptr, &grid_, &shadow_, -1, env.session.GetPeriod());
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastReport"),
               QString::number(list.FReportList.GetItemIndexById(report)));
    auto* frm = new TfrmTotalMode;
    frmTotalMode = frm;
    frm->StartTotalController(env.session.GetPeriod(), -1);
    frm->show();
    frm->Controller()->SelectSheet(sheet, type);
    return frm;
  }
  // A user's double click on the grid cell.
  static void doubleClick(TfrmTotalMode* frm, int col, int row) {
    qyv::TAdvStringGridView* view = frm->asgTotalModeReportEditor;
    emit view->doubleClicked(view->model()->index(row, col));
  }
  // The listed rows: the shown columns joined by "|".
  static void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  static QStringList listed(const TfrmTotalRas& w) {
    QStringList out;
    qyv::fb::Dataset* ds = w.dbgTotalRas->DataSet();
    for (ds->first(); !ds->eof(); ds->next()) {
      QStringList r;
      for (const TGridColumn& c : w.dbgTotalRas->Columns())
        if (c.Visible) r << (c.Format ? c.Format(ds->fieldByName(c.FieldName).value()) : ds->fieldByName(c.FieldName).asString());
      out << r.join(QLatin1Char('|'));
    }
    return out;
  }
  qyv::TAdvStringGrid grid_, shadow_;
};

}  // namespace

TEST(BreakdownFormula, OperandsBecomeColumnsByWholeCodes) {
  TGrp g;
  for (const auto& [code, attr] : {std::pair{"UF_1", FLD_SUM1}, std::pair{"UF_10", FLD_SUM2}, std::pair{"UF_2", FLD_KOSGU}}) {
    TField f;
    f.Code = f.Name = QString::fromLatin1(code);
    f.Attrib = attr;
    g.UserFieldList << f;
  }
  const struct {
    const char* formula;
    const char* columns;
  } cases[] = {
      {"UF_1+UF_10", "SUM1+SUM2"},
      {"UF_10-UF_1*2", "SUM2-SUM1*2"},
      {"UF_1/UF_1", "SUM1/SUM1"},
      {"UF_3+UF_1", "UF_3+SUM1"},  // not a cell of the group
      {"AF_1+UF_1", "AF_1+SUM1"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormulaOverColumns(c.formula, g), QString::fromLatin1(c.columns)) << c.formula;
}

TEST_F(Breakdown, ASingleCellListsTheSubordinatesWithTheirSum) {
  storeCells();
  TfrmTotalMode* frm = open(kCells, 0, 0);
  doubleClick(frm, 2, 6);  // UF_1 of kind 2, all types
  ASSERT_TRUE(frmTotalRas);
  EXPECT_EQ(frmTotalRas->windowTitle(), QStringLiteral("Расшифровка ячейки свода по учреждениям"));
  // by code; the body itself, its superior and its sibling are not there
  EXPECT_EQ(listed(*frmTotalRas),
            QStringList({"0101000100010000|Учреждение 601|Бюджетное|2|10,00",
                         "0101000100010001|Учреждение 611|Автономное|2|20,00"}));
  EXPECT_EQ(frmTotalRas->lblFooter->text(), QStringLiteral("30,00"));
  EXPECT_EQ(frmTotalRas->ACol, 2);
  EXPECT_EQ(frmTotalRas->ARow, 6);
  EXPECT_FALSE(frm->isEnabled());

  // the personal account instead: the window says so and closes
  frmTotalRas->miTotalRasLic->trigger();
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text,
            QStringLiteral("Для изменения отображения заново откройте\r форму расшифровки ячейки!"));
  QDeadlineTimer deadline(30000);
  while (frmTotalRas && !deadline.hasExpired()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(frmTotalRas);
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "TotalRasLic"), "1");
  EXPECT_TRUE(frm->isEnabled());
  doubleClick(frm, 2, 6);
  ASSERT_TRUE(frmTotalRas);
  EXPECT_EQ(listed(*frmTotalRas).first(), QStringLiteral("20601|Учреждение 601|Бюджетное|2|10,00"));
}

TEST_F(Breakdown, CellsWithoutABreakdown) {
  storeCells();
  TfrmTotalMode* frm = open(kCells, 1, 0);
  // a text cell, a cell of no field, a cell no subordinate holds (UF_2 of kind 4)
  for (const auto& [col, row] : {std::pair{3, 7}, std::pair{0, 5}, std::pair{3, 6}}) {
    env.dialogs.messages.clear();
    doubleClick(frm, col, row);
    EXPECT_FALSE(frmTotalRas) << col << "," << row;
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages[0].text,
              QStringLiteral("Для этой ячейки свода невозможно просмотреть \rрасшифровку по учреждениям или данные "
                             "отсутствуют!"));
    EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  }
}

TEST_F(Breakdown, ALineValueAndALineFormulaByInstitution) {
  // as the entry saves them: the formula SUM3 = SUM1 + SUM2 kept in its column
  const auto kosgu = [](qint64 id, double s1, double s2) {
    return qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(id)}, {FLD_SUM1, Variant(s1)},
                                                       {FLD_SUM2, Variant(s2)}, {FLD_SUM3, Variant(s1 + s2)},
                                                       {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}));
  };
  lines(kSub1, 2, 2, {kosgu(kKosgu211, 10, 0)});
  lines(kSub11, 2, 3, {kosgu(kKosgu211, 5, 1), kosgu(kKosgu221, 7, 7)});
  lines(kOrg, 2, 2, {kosgu(kKosgu211, 1000, 0)});
  TfrmTotalMode* frm = open(kLines, 0, 0);
  doubleClick(frm, 2, 3);  // SUM1 of the line of KOSGU 211
  ASSERT_TRUE(frmTotalRas);
  EXPECT_EQ(listed(*frmTotalRas), QStringList({"0101000100010000|Учреждение 601|Бюджетное|2|10,00",
                                                "0101000100010001|Учреждение 611|Автономное|2|5,00"}));
  EXPECT_EQ(frmTotalRas->AFieldMR[FLD_KOSGU].toInt64(), kKosgu211);
  frmTotalRas->close();
  EXPECT_TRUE(frm->isEnabled());
  doubleClick(frm, 4, 3);  // its formula's column
  ASSERT_TRUE(frmTotalRas);
  EXPECT_EQ(listed(*frmTotalRas), QStringList({"0101000100010000|Учреждение 601|Бюджетное|2|10,00",
                                                "0101000100010001|Учреждение 611|Автономное|2|6,00"}));
  EXPECT_EQ(frmTotalRas->lblFooter->text(), QStringLiteral("16,00"));
}

TEST_F(Breakdown, TheListGoesToANewTemporaryWorkbook) {
  storeCells();
  // a stand-in opener first on PATH, so that nothing opens the workbooks
  const QString bin = env.dir + QStringLiteral("/bin");
  QDir().mkpath(bin);
  QFile opener(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write("#!/bin/sh\nexit 0\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":" + path);

  TfrmTotalMode* frm = open(kCells, 0, 0);
  doubleClick(frm, 2, 6);
  ASSERT_TRUE(frmTotalRas);
  frmTotalRas->tbtnExportToXls->click();
  const QString first = frmTotalRas->ExportedFile();
  frmTotalRas->tbtnExportToXls->click();
  const QString second = frmTotalRas->ExportedFile();
  qputenv("PATH", path);
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
  ASSERT_TRUE(QFileInfo::exists(first));
  EXPECT_NE(first, second);
  EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QLatin1String("qyv_ras")));
  QProcess xlrd;
  xlrd.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                             "for r in range(s.nrows): print('|'.join(str(v) for v in s.row_values(r)))"),
              first});
  ASSERT_TRUE(xlrd.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(xlrd.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')),
            QStringList({"Код|Наименование|Тип учреждения|Вид фин.обесп.|Значение ячейки",
                         "0101000100010000|Учреждение 601|Бюджетное|2.0|10.0",
                         "0101000100010001|Учреждение 611|Автономное|2.0|20.0", "||||30.0"}))
      << xlrd.readAllStandardError().toStdString();
  QFile::remove(first);
  QFile::remove(second);
}

TEST_F(Breakdown, TheJumpOpensTheInstitutionsReportOnTheCellAndTheReturnRefreshesBoth) {
  storeCells();
  MainForm host;  // where the entry window opens
  // a body above all types offers "По всем типам"
  exec("UPDATE ORGANIZATIONS SET ORGTYPE = 0 WHERE ID = 501");
  TfrmTotalMode* frm = open(kCells, 0, 2);
  ASSERT_EQ(frm->cbOrgType->itemText(3), QStringLiteral("По всем типам"));
  choose(frm->cbOrgType, 3);
  doubleClick(frm, 2, 6);
  ASSERT_TRUE(frmTotalRas);
  frmTotalRas->dbgTotalRas->DataSet()->last();  // the institution of the second level
  frmTotalRas->tlbtnToInput->click();
  ASSERT_TRUE(frmInputModeLow);
  EXPECT_TRUE(frmTotalRas->isMinimized());
  EXPECT_TRUE(frmTotalRas->FShowTMode);
  TInputControl& entry = *gInputController;
  EXPECT_EQ(entry.FOrganizationId, kSub11);
  EXPECT_EQ(entry.FReportId, kCells);
  EXPECT_EQ(entry.FFinId, 2);
  EXPECT_EQ(entry.FOrgType, 3);
  EXPECT_EQ(entry.FGrid->Cells(2, 6), QStringLiteral("20,00"));
  EXPECT_EQ(QPoint(entry.FGrid->Col(), entry.FGrid->Row()), QPoint(2, 6));
  // the cell is marked as the check windows mark theirs
  EXPECT_NE(entry.FGrid->CellProperties(2, 6).BrushColor, entry.FGrid->CellProperties(3, 6).BrushColor);

  // the institution's value changes and its window closes: both views show the new sums
  exec("UPDATE FORMDATA SET VALUEFLT = 25 WHERE VALUEFLT = 20");
  frmInputModeLow->CloseWindow();
  QDeadlineTimer deadline(30000);
  while (frmInputModeLow && !deadline.hasExpired()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(frmInputModeLow);
  EXPECT_EQ(frmTotalMode->asgGrid.Cells(2, 6), QStringLiteral("35,00"));
  ASSERT_TRUE(frmTotalRas);
  EXPECT_FALSE(frmTotalRas->isMinimized());
  EXPECT_EQ(frmTotalRas->lblFooter->text(), QStringLiteral("35,00"));
  // on the row of the same institution, type and kind
  EXPECT_EQ(frmTotalRas->dbgTotalRas->DataSet()->fieldByName("ORGCODE").asString(), QStringLiteral("0101000100010001"));
  EXPECT_FALSE(frmTotalMode->isEnabled());

  // an institution gone since the list was read: an error, not the user's own institution
  exec("UPDATE ORGANIZATIONS SET ORGCODE = '0101000100010009' WHERE ID = 611");
  env.dialogs.messages.clear();
  frmTotalRas->tlbtnToInput->click();
  EXPECT_FALSE(frmInputModeLow);
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Учреждение с кодом 0101000100010001 не найдено!"));
  delete frmTotalRas.data();
  delete frmTotalMode.data();
}
