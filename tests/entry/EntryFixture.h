#pragma once
// The entry tests' world: a copy of the database the program's creation
// makes, with one institution, a report set, a few catalog elements and the
// fixture templates in the program folder's TEMPLATES/; and an entry
// controller over an unshown report list and two grids, as the window
// holds them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>

#include <memory>

#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "reports/GridBinding.h"
#include "reports/InputControl.h"

namespace entrytest {

using qyv::Variant;

inline QString fixture(const QString& name) { return QStringLiteral(QYV_ENTRY_FIXTURES "/") + name; }

constexpr qint64 kOrg = 501;
constexpr qint64 kSet = 7;
// catalog elements
constexpr qint64 kAcc020111 = 101, kAcc030404 = 102, kAcc040110 = 103, kAcc020111Old = 104;
constexpr qint64 kKosgu211 = 11, kKosgu561 = 12, kKosgu221 = 13;
constexpr qint64 kKbk = 21, kDeal0 = 31;

// A line of a group: its number, then attribute and value pairs.
inline TFieldMR line(int group, std::initializer_list<std::pair<TFieldAttribEnum, Variant>> values) {
  TFieldMR r;
  r[FLD_NUMGROUP] = Variant(static_cast<double>(group));
  for (const auto& [a, v] : values) r[a] = v;
  return r;
}

// The controller with its report list and grids.
struct Entry {
  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  std::unique_ptr<TInputControl> c;

  TRepHeader& header() { return c->Model.RepHeader; }
  TFieldMRList& lines() { return c->Model.FieldMRList; }
  QString cell(int col, int row) const { return grid.Cells(col, row); }

  // The cell's text taken as the window takes an edit: a group cell into its
  // line (re-sorted when its key changed, totals and rows redrawn), a single
  // cell into its field; then the formulas.
  void edit(int col, int row, const QString& text) {
    grid.SetCells(col, row, text);
    const int g = header().GetGrpByRow(row);
    const TField field = g < 0 ? c->Model.FieldList.GetUserFieldByCellCoord(col, row)
                               : lines().GetUserFieldByGrpCellCoord(g, col, row);
    if (field.ValType == FLT) grid.SetFloats(col, row, grid.Floats(col, row));  // the float editor's text
    if (g < 0) {
      c->UpdateCurrentFieldValue(col, row);
    } else {
      const int i = lines().GetIndexByRow(g, row);
      ASSERT_GE(i, 0);
      TFieldMR rec = lines().FFieldMRList.at(i);
      const QString key = rec[CACHE_SORTKEY].toString();
      SetFieldMRFromCell(grid, col, row, true, rec, header().GetUserFieldByGrpCol(g, col));
      lines().FFieldMRList[i] = rec;
      const bool resort = rec[CACHE_SORTKEY].toString() != key;
      if (resort) lines().Sort();
      lines().CalcTotals(g);
      FillGrpRows(g, grid, shadow, resort ? -1 : i);
    }
    c->RecalcAutoFields();
    c->FReportChanged = true;
  }

  // Texts of the rows and columns given, "|" between cells, one line per row.
  QStringList texts(int rows, int cols) const {
    QStringList out;
    for (int r = 0; r < rows; ++r) {
      QStringList line;
      for (int k = 0; k < cols; ++k) line << grid.Cells(k, r);
      out << line.join(QLatin1Char('|'));
    }
    return out;
  }
};

// A new controller of the session's institution with the report selected
// and opened on the sheet and type given.
inline std::unique_ptr<Entry> openEntry(qint64 report, int sheet, int orgType) {
  auto e = std::make_unique<Entry>();
  e->c = std::make_unique<TInputControl>(&e->list, &e->grid, &e->shadow);
  const qint64 row = e->c->FReportList.GetItemIndexById(report);
  EXPECT_GE(row, 0) << "report " << report << " is not in the list";
  e->list.setCurrentRow(static_cast<int>(row));
  e->c->FSheetIndex = sheet;
  e->c->FOrgType = orgType;
  EXPECT_TRUE(e->c->SelectReport(false)) << e->c->GetLastError().toStdString();
  return e;
}

class EntryDb : public qyvtest::ShippedDatabaseTest {
 protected:
  // the forms are the fixture templates' own, some under ids of the shipped ones
  EntryDb() : ShippedDatabaseTest(schematest::Configuration::Own) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    templates = ownProgramFolder();
    for (const QString& f : QDir(QStringLiteral(QYV_ENTRY_FIXTURES)).entryList({QStringLiteral("*.xls")}))
      ASSERT_TRUE(QFile::copy(fixture(f), templates + f));
    TSession& s = env.session;
    s.ReportSetId = kSet;
    s.OrganizationId = kOrg;
    setPeriod(3, 2024);
    exec("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
         "'Школа', 'Школа номер один', 2)");
    exec("INSERT INTO ORGREKV (ID_ORGANIZATION, INN, RUKFIO) VALUES (501, '7701', 'Иванов')");
    exec("INSERT INTO REPORTSETS (ID, CATELNAME) VALUES (7, 'Набор')");
    for (const char* sql : {
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (101, '020111000', "
             "'Расчеты', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (102, '030404000', "
             "'Внутренние', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (103, '040110180', "
             "'Доходы', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (104, '020111000', "
             "'Расчеты', 0, 0, 2017)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (11, '211', 'Оплата', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (12, '561', 'Увеличение', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (13, '221', 'Связь', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (21, '71000000000000000130', 'КБК', "
             "0, 2024)",
             "INSERT INTO DEALTYPES (ID, CATELCODE, CATELNAME) VALUES (31, '0', 'Основная')"})
      exec(sql);
  }

  void setPeriod(int month, int year) {
    env.session.MonthStr = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    env.session.YearStr = QString::number(year);
  }
  double periodDay() const { return Variant::dayNumberOf(env.session.GetPeriod()); }

  void exec(const QString& sql, const TSqlParams& params = {}) {
    ASSERT_TRUE(env.dm.ExecStatement(sql, params)) << sql.toStdString() << ": " << env.dm.GetLastError().toStdString();
  }
  QString scalar(const QString& sql) { return env.dm.ExecCommand(QString(), sql).toString(); }
  // The rows of a query, columns joined by "|".
  QStringList rows(const QString& sql) {
    QStringList out;
    env.dm.ExecCommandRead(Variant(0), sql, {}, [&out](qyv::fb::Query& q) {
      for (; !q.eof(); q.next()) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i) cols << q.field(i).toString();
        out << cols.join(QLatin1Char('|'));
      }
      return Variant(1);
    });
    return out;
  }
  // Stored single cells of the report: code|text|int|float, by code.
  QStringList storedCells(qint64 report) {
    return rows(QStringLiteral("SELECT M.METACODE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN FORMMETA M "
                               "ON M.ID = D.ID_FORMMETA JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER WHERE "
                               "H.ID_REPORT = %1 ORDER BY H.ID_FIN, M.METACODE")
                    .arg(report));
  }

  // Stored lines of the institution's report (header made when missing),
  // each under the cell code given.
  qint64 storeLines(qint64 report, const QString& code, const QList<TFieldMR>& lines, const QDate& period,
                    qint64 fin = 2, int orgType = 2) {
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, report, Variant::dayNumberOf(period), fin, orgType);
    EXPECT_GT(h, 0) << env.dm.GetLastError().toStdString();
    TFieldAttribEnumArray select;
    StrToAttribArray(env.dm.Catalog_GetFieldById("REPORTS", report, "SELECTCOLS", false).toString(), select);
    for (const TFieldMR& l : lines)
      EXPECT_NE(env.dm.FormMetaDataMR_Syn(report, h, code, code, 0, l, select), -1) << env.dm.GetLastError().toStdString();
    return h;
  }
  // Stored single cells (code, value) of the institution's report.
  qint64 storeCells(qint64 report, const QList<QPair<QString, double>>& cells, const QDate& period, qint64 fin = 2,
                    int orgType = 2) {
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, report, Variant::dayNumberOf(period), fin, orgType);
    EXPECT_GT(h, 0) << env.dm.GetLastError().toStdString();
    for (const auto& [code, value] : cells)
      EXPECT_NE(env.dm.FormMetaData_Syn(report, h, code, code, 2, QString(), 0, value), -1);
    return h;
  }

  // A report of the set: its template version valid through the test years;
  // the version's change type says whether data of the one before reads alike.
  void addReport(qint64 id, const QString& name, int type, const QString& file, const QString& select = QString(),
                 const QString& groupBy = QString()) {
    exec(QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, SELECTCOLS, "
                        "GROUPBYCOLS) VALUES (:ID, :CODE, :NAME, :TYPE, 0, :SEL, :GRP)"),
         {{"ID", id}, {"CODE", QStringLiteral("05%1").arg(id)}, {"NAME", name}, {"TYPE", type},
          {"SEL", select.isEmpty() ? Variant::null() : Variant(select)},
          {"GRP", groupBy.isEmpty() ? Variant::null() : Variant(groupBy)}});
    exec(QStringLiteral("INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES (:ID, "
                        ":REP, '2010-01-01', '2099-12-31', '001', :FILE)"),
         {{"ID", id}, {"REP", id}, {"FILE", file}});
    exec(QStringLiteral("INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (:ID, 7)"), {{"ID", id}});
  }

  // openEntry, by default on the first sheet for a budget institution.
  std::unique_ptr<Entry> open(qint64 report, int sheet = 0, int orgType = 2) {
    return openEntry(report, sheet, orgType);
  }

  QString templates;
};

}  // namespace entrytest
