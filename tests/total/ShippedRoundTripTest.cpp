// The shipped plan-execution form 0503737 entered by two subordinates of
// different types, saved and reopened, then consolidated by their superior
// body with the form's formula lines worked out over the sums.
#include <gtest/gtest.h>

#include <QListWidget>

#include "QtPrinters.h"
#include "ShippedTree.h"
#include "reports/InputControl.h"
#include "reports/TotalControl.h"

using qyv::Variant;

namespace {

using namespace shippedtree;

struct Grids {
  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
};

class ShippedRoundTrip : public ShippedTree {
 protected:
  // The cell's text by its code in the open form.
  static QString cell(const TReportControl& c, const qyv::TAdvStringGrid& grid, const QString& code) {
    int row = -1, col = -1;
    c.Model.FieldList.GetCellCoordByCode(code, row, col);
    EXPECT_GE(row, 0) << code.toStdString();
    return grid.Cells(col, row);
  }

  // The institution's form of kind 2 entered as the entry window takes it
  // (each cell's text, then the formulas) and saved.
  void enter(qint64 org, const QList<QPair<QString, QString>>& values) {
    env.session.OrganizationId = org;
    Grids g;
    TInputControl c(&g.list, &g.grid, &g.shadow);
    g.list.setCurrentRow(static_cast<int>(c.FReportList.GetItemIndexById(kForm737)));
    ASSERT_TRUE(c.SelectReport(false)) << c.GetLastError().toStdString();
    ASSERT_EQ(c.FFinCode, QStringLiteral("2"));
    for (const auto& [code, text] : values) {
      int row = -1, col = -1;
      c.Model.FieldList.GetCellCoordByCode(code, row, col);
      ASSERT_GE(row, 0) << code.toStdString();
      g.grid.SetCells(col, row, text);
      g.grid.SetFloats(col, row, g.grid.Floats(col, row));  // the float editor's text
      c.UpdateCurrentFieldValue(col, row);
    }
    c.RecalcAutoFields();
    ASSERT_TRUE(c.WriteDataToDB()) << c.GetLastError().toStdString();

    // reopened, it shows what was entered and worked out
    Grids again;
    TInputControl r(&again.list, &again.grid, &again.shadow);
    again.list.setCurrentRow(static_cast<int>(r.FReportList.GetItemIndexById(kForm737)));
    ASSERT_TRUE(r.SelectReport(false));
    for (const auto& [code, text] : values) EXPECT_EQ(cell(r, again.grid, code), cell(c, g.grid, code));
    EXPECT_EQ(cell(r, again.grid, "AF_104"), cell(c, g.grid, "AF_104"));
  }
};

}  // namespace

TEST_F(ShippedRoundTrip, SubordinatesFormsConsolidateIntoTheirSuperiorsSums) {
  // line 030 (revenue from property) planned and executed through the
  // personal account, line 210 (staff) executed
  enter(kBudget, {{"UF_304", "1000"}, {"UF_305", "600"}, {"UF_2104", "800"}, {"UF_2105", "700"}});
  enter(kAutonomous, {{"UF_304", "500"}, {"UF_308", "200"}, {"UF_2104", "100"}});
  // the body's own form of the period is not a subordinate's
  enter(kBody, {{"UF_304", "99999"}});

  env.session.OrganizationId = kBody;
  Grids g;
  TTotalControl c(&g.list, &g.grid, &g.shadow, -1, env.session.GetPeriod());
  g.list.setCurrentRow(static_cast<int>(c.FReportList.GetItemIndexById(kForm737)));
  c.SelectSheet(0, 0);
  ASSERT_TRUE(c.ReportOpened()) << c.GetLastError().toStdString();
  struct Case {
    const char* code;
    const char* all;     // both types
    const char* budget;  // type 2 alone
  };
  const Case cases[] = {
      {"UF_304", "1 500,00", "1 000,00"},  {"UF_305", "600,00", "600,00"},   {"UF_308", "200,00", "0,00"},
      {"AF_309", "800,00", "600,00"},      // executed in all
      {"AF_310", "700,00", "400,00"},      // not executed (line 030, column 10)
      {"AF_104", "1 500,00", "1 000,00"},  // revenues in all
      {"AF_2004", "900,00", "800,00"},     // expenses in all
      {"AF_4504", "600,00", "200,00"},     // the result: revenues less expenses
      {"AF_5004", "-600,00", "-200,00"},   // the sources, of the opposite sign
  };
  const auto shown = [&](const char* code) { return cell(c, g.grid, QString::fromLatin1(code)).remove(QChar(0x00A0)); };
  for (const Case& k : cases) EXPECT_EQ(shown(k.code), QString::fromUtf8(k.all).remove(QLatin1Char(' '))) << k.code;
  c.SelectSheet(0, 2);
  for (const Case& k : cases) EXPECT_EQ(shown(k.code), QString::fromUtf8(k.budget).remove(QLatin1Char(' '))) << k.code;

  // saved as the body's own form of the budget type, in place of what it
  // entered once the question is answered
  env.dialogs.answer(qyv::dbYes);
  ASSERT_TRUE(c.WriteDataToDB()) << c.GetLastError().toStdString();
  EXPECT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dm.FormData_GetFieldValueByCode(kBody, kForm737, Variant::dayNumberOf(env.session.GetPeriod()), 2, 2,
                                                QStringLiteral("UF_304")),
            1000.0);
}
