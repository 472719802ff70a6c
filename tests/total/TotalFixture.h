#pragma once
// The consolidation tests' world: the entry tests' database and fixture
// templates with a tree of institutions below the session's institution,
// and a consolidation controller over an unshown report list and two grids.
#include <QMdiArea>

#include "EntryFixture.h"
#include "platform/DialogService.h"
#include "reports/TotalControl.h"

namespace totaltest {

using namespace entrytest;


constexpr qint64 kCells = 901, kLines = 902, kNotSummed = 903;
const char* const kLineCols =
    "FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_ACCD,FLD_KBKD,FLD_SUM1,FLD_SUM2,FLD_SUM3,FLD_STR1,FLD_CODESTR";
const char* const kLineGroupBy = "FLD_NUMGROUP,FLD_KOSGU,FLD_ACCD,FLD_CODESTR";

// The tree below the session's institution 501 (0101 0001 0000 0000): two
// levels, three types; beside it its own superior and a sibling.
constexpr qint64 kSub1 = 601, kSub11 = 611, kSub2 = 602, kSibling = 700, kAbove = 500;

// The controller with its report list and grids.
struct Total {
  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  std::unique_ptr<TTotalControl> c;
  QString cell(int col, int row) const { return grid.Cells(col, row); }
  QStringList texts(int fromRow, int rows, int cols) const {
    QStringList out;
    for (int r = fromRow; r < fromRow + rows; ++r) {
      QStringList line;
      for (int k = 0; k < cols; ++k) line << grid.Cells(k, r);
      out << line.join(QLatin1Char('|'));
    }
    return out;
  }
};

// The main form with its work area, where the entry windows open, for the
// life of a test.
struct MainForm {
  QWidget form;
  MainForm() {
    auto* area = new QMdiArea(&form);
    form.resize(1000, 700);
    area->resize(1000, 700);
    form.show();
    qyv::setMainForm(&form);
  }
  ~MainForm() { qyv::setMainForm(nullptr); }
};

class TotalDb : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    for (const auto& [id, code, type] : std::initializer_list<std::tuple<qint64, const char*, int>>{
             {kSub1, "0101000100010000", 2},
             {kSub11, "0101000100010001", 3},
             {kSub2, "0101000100020000", 1},
             {kSibling, "0101000200000000", 2},
             {kAbove, "0101000000000000", 0}})
      exec(QStringLiteral("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:ID, :CODE, :NAME, :T)"),
           {{"ID", id}, {"CODE", QString::fromLatin1(code)}, {"NAME", QStringLiteral("Учреждение %1").arg(id)},
            {"T", type}});
    addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
    addReport(kLines, QStringLiteral("Строки"), 1, QStringLiteral("lines_001.xls"), QString::fromLatin1(kLineCols),
              QString::fromLatin1(kLineGroupBy));
  }

  qint64 header(qint64 org, qint64 report, qint64 fin, int type) {
    const qint64 h = env.dm.FormHeaders_Syn(org, report, periodDay(), fin, type);
    EXPECT_GT(h, 0) << env.dm.GetLastError().toStdString();
    return h;
  }
  // Stored single cells of an institution: (code, type, value).
  void cells(qint64 org, qint64 fin, int type, const QList<std::tuple<QString, int, Variant>>& values) {
    const qint64 h = header(org, kCells, fin, type);
    for (const auto& [code, valType, v] : values)
      EXPECT_NE(env.dm.FormMetaData_Syn(kCells, h, code, code, valType, valType == STR ? v.toString() : QString(),
                                        valType == INT ? v.toInt() : 0, valType == FLT ? v.toDouble() : 0),
                -1);
  }
  // Stored lines of an institution, each under the cell code given.
  void lines(qint64 org, qint64 fin, int type, const QList<QPair<QString, TFieldMR>>& values) {
    const qint64 h = header(org, kLines, fin, type);
    TFieldAttribEnumArray select;
    StrToAttribArray(QString::fromLatin1(kLineCols), select);
    for (const auto& [code, l] : values)
      EXPECT_NE(env.dm.FormMetaDataMR_Syn(kLines, h, code, code, 0, l, select), -1) << env.dm.GetLastError().toStdString();
  }

  std::unique_ptr<Total> consolidate(qint64 report, int sheet, int orgType, qint64 org = -1) {
    auto t = std::make_unique<Total>();
    t->c = std::make_unique<TTotalControl>(&t->list, &t->grid, &t->shadow, org, env.session.GetPeriod());
    const qint64 row = t->c->FReportList.GetItemIndexById(report);
    EXPECT_GE(row, 0) << "report " << report << " is not in the list";
    t->list.setCurrentRow(static_cast<int>(row));
    t->c->SelectSheet(sheet, orgType);
    EXPECT_TRUE(t->c->ReportOpened()) << t->c->GetLastError().toStdString();
    return t;
  }

  // Stored single cells of the institution's report of a kind and type:
  // code|text|int|float.
  QStringList storedOf(qint64 org, qint64 fin, int type) {
    return rows(QStringLiteral("SELECT M.METACODE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN FORMMETA M "
                               "ON M.ID = D.ID_FORMMETA JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER WHERE "
                               "H.ID_ORGANIZATION = %1 AND H.ID_REPORT = 901 AND H.ID_FIN = %2 AND H.ORGTYPE = %3 "
                               "ORDER BY M.METACODE")
                    .arg(org)
                    .arg(fin)
                    .arg(type));
  }

  // Kind 2 (the first sheet) and kind 4, types 1 to 3, over both levels;
  // the body's own report, its superior's and its sibling's are left out.
  void storeCells() {
    cells(kSub1, 2, 2, {{"UF_1", FLT, 10.0}, {"UF_2", FLT, 1.0}, {"UI_3", INT, 3}, {"US_4", STR, "а"}});
    cells(kSub11, 2, 3, {{"UF_1", FLT, 20.0}, {"UI_3", INT, 4}});
    cells(kSub2, 4, 1, {{"UF_1", FLT, 40.0}});
    cells(kSub1, 4, 2, {{"UF_1", FLT, 0.5}});
    cells(kOrg, 2, 2, {{"UF_1", FLT, 1000.0}, {"UI_3", INT, 1000}});
    cells(kSibling, 2, 2, {{"UF_1", FLT, 300.0}});
    cells(kAbove, 2, 2, {{"UF_1", FLT, 5000.0}});
  }
};

}  // namespace totaltest
