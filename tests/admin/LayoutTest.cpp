// What the administrator sees and types in the windows: every caption fits
// at the machine's font, the institution codes show all their 16 digits, the
// lists open with the focus on their grid, and dates are typed from the day.
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPrinter>
#include <QTest>

#include "AdminFixture.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "reports/InputModeHigh.h"
#include "reports/PrintDialogEx.h"
#include "shell/AdminWindows.h"
#include "shell/Catalog.h"
#include "shell/Combinations.h"
#include "shell/Organizations.h"
#include "shell/OtchManager.h"
#include "shell/RekvSetting.h"
#include "shell/ReportConfig.h"
#include "shell/ReportVersionDialog.h"
#include "shell/Users.h"

using namespace admintest;

namespace {

class Layout : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // institutions whose codes differ only in their last digits, with the
    // reports of one in the session's period
    first = addOrganization(QStringLiteral("0101000100020003"), QStringLiteral("Школа"));
    addOrganization(QStringLiteral("0101000100020004"), QStringLiteral("Детский сад"));
    const qint64 report = addReport(QStringLiteral("777"), QStringLiteral("Отчет"));
    ASSERT_GT(dmDB->FormHeaders_Syn(first, report, qyv::Variant::dayNumberOf(env->session.GetPeriod()), 1, 2), 0);
  }
  qint64 first = 0;
};

// The code column of a grid shows every code whole.
QStringList cutCodes(TDataGrid* grid, const QString& field) { return qyvtest::cutCells(grid, grid->ColumnOf(field)); }

}  // namespace

TEST_F(Layout, EveryCaptionAndEveryCodeFitsAtTheDefaultFont) {
  // the lists, and the cut codes of those that show institutions
  const struct {
    QDialog* window;
    std::function<QStringList()> cutCodes;
  } lists[] = {
      {frmCombinations, {}},
      {frmOtchManager, [] { return cutCodes(frmOtchManager->Grid(), QStringLiteral("OrgCode")); }},
      {frmReportConfig, {}},
      {frmOrganizations, [] { return cutCodes(frmOrganizations->Grid(), QStringLiteral("OrgCode")); }},
      {frmUsers, {}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.window->objectName().toStdString());
    runModal(l.window, [&](QWidget* w) {
      EXPECT_EQ(qyvtest::cutTexts(w), QStringList());
      if (l.cutCodes) EXPECT_EQ(l.cutCodes(), QStringList());
    });
  }

  {
    SCOPED_TRACE("requisites");
    TfrmRekvSetting frm;
    runModal(&frm, [](QWidget* w) { EXPECT_EQ(qyvtest::cutTexts(w), QStringList()); });
  }
  {
    SCOPED_TRACE("institution picker");
    whenModal(QStringLiteral("frmSelectionDialog"), [](QWidget* w) {
      EXPECT_EQ(qyvtest::cutTexts(w), QStringList());
      auto* grid = w->findChild<QTableView*>();
      ASSERT_TRUE(grid);
      EXPECT_EQ(qyvtest::cutCells(grid, 1), QStringList());
    });
    PickOrganization(QStringLiteral("Alter2"), QStringLiteral("1=1"), -1);
  }
  {
    SCOPED_TRACE("print panel");
    QPrinter printer;
    TPrintDialogEx dlg(&printer);
    runModal(&dlg, [&](QWidget*) { EXPECT_EQ(qyvtest::cutTexts(dlg.FExtendedPanel), QStringList()); });
  }
  {
    SCOPED_TRACE("report list");
    QMainWindow host;
    host.setCentralWidget(new QMdiArea(&host));
    host.resize(1008, 642);
    host.show();
    qyv::setMainForm(&host);
    // the body above both institutions receives their reports
    env->session.OrganizationId = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Орган"));
    QPointer<TfrmInputModeHigh> list = TfrmInputModeHigh::Open(&host);
    QCoreApplication::processEvents();
    EXPECT_EQ(qyvtest::cutTexts(list), QStringList());
    EXPECT_EQ(column(list->dbgInputModeHigh, QStringLiteral("OrgCode")), QStringList{QStringLiteral("0101000100020003")});
    EXPECT_EQ(cutCodes(list->dbgInputModeHigh, QStringLiteral("OrgCode")), QStringList());
    list->CloseWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.isNull(); }));
    qyv::setMainForm(nullptr);
  }
}

// The names of the report configuration take the width its columns leave.
TEST_F(Layout, ReportNamesTakeTheWidthLeftOfTheirGrid) {
  runModal(frmReportConfig, [](QWidget*) {
    for (TDataGrid* g : frmReportConfig->findChildren<TDataGrid*>()) {
      if (g->ColumnOf(QStringLiteral("CatElName")) < 0 || !g->isVisible()) continue;
      SCOPED_TRACE(g->objectName().toStdString());
      int used = 0;
      for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) used += g->columnWidth(c);
      EXPECT_GE(used, g->viewport()->width());
    }
  });
}

TEST_F(Layout, ListsOpenWithTheFocusOnTheirGrid) {
  frmCatalog->InitCat(QStringLiteral("FIN"), QStringLiteral("Виды финансового обеспечения"), 1);
  struct Row {
    QDialog* window;
    TDataGrid* grid;
  } rows[] = {{frmUsers, frmUsers->Grid()},
              {frmOrganizations, frmOrganizations->Grid()},
              {frmCombinations, frmCombinations->Grid()},
              {frmCatalog, frmCatalog->Grid()},
              {frmOtchManager, frmOtchManager->Grid()},
              {frmReportConfig, frmReportConfig->findChild<TDataGrid*>(QStringLiteral("dbgReports"))}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.window->objectName().toStdString());
    runModal(r.window, [&](QWidget* w) { EXPECT_EQ(w->focusWidget(), r.grid); });
  }
  // so Insert in the users window opens the new user's dialog at once
  bool opened = false;
  runModal(frmUsers, [&](QWidget* w) {
    whenModal(QStringLiteral("frmUsersDialog"), [&](QWidget*) { opened = true; });
    key(w->focusWidget(), Qt::Key_Insert);
  });
  EXPECT_TRUE(opened);
}

// However the focus came into a date of a report version (opening, a click
// into the year, Shift+Tab), typed digits fill it from the day.
TEST_F(Layout, VersionDatesAreTypedFromTheDay) {
  frmReportVersionDialog->MakeCreateDialog(1);
  runModal(frmReportVersionDialog, [](QWidget* w) {
    auto* from = w->findChild<QDateTimeEdit*>(QStringLiteral("dtpReportVersionDateFrom"));
    auto* to = w->findChild<QDateTimeEdit*>(QStringLiteral("dtpReportVersionDateTo"));
    auto typeInto = [](QDateTimeEdit* e, const char* digits) {
      QCoreApplication::processEvents();
      QTest::keyClicks(e, QString::fromLatin1(digits));
      return e->date();
    };
    EXPECT_EQ(w->focusWidget(), from);
    EXPECT_EQ(typeInto(from, "15032024"), QDate(2024, 3, 15)) << "on opening";
    QTest::mouseClick(to, Qt::LeftButton, {}, QPoint(to->width() - 30, to->height() / 2));
    EXPECT_EQ(typeInto(to, "31122024"), QDate(2024, 12, 31)) << "after a click into the year";
    // back from the version's text: the focus comes into the year
    auto* version = w->findChild<QLineEdit*>(QStringLiteral("edtReportVersionText"));
    QTest::mouseClick(version, Qt::LeftButton);
    QTest::keyClick(version, Qt::Key_Backtab);
    ASSERT_EQ(w->focusWidget(), to);
    EXPECT_EQ(typeInto(to, "01022025"), QDate(2025, 2, 1)) << "after Shift+Tab";
  });
}
