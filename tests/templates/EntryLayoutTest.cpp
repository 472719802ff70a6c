// The shipped forms in the entry window at the main window's designed size,
// whatever the machine's fonts: the report list tells every form apart, each
// form opens at the grid's left edge, and the texts of the title rows and
// the header's cells are shown whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

#include "ShippedDatabase.h"
#include "TextFit.h"
#include "core/Confirm.h"
#include "core/RegManager.h"
#include "platform/grid/AdvStringGridEditView.h"
#include "reports/InputControl.h"
#include "reports/InputModeLow.h"

namespace {

// Runs over the shipped database with two organisations of types 1 and 2, empty stored last
// choices, and a main window of the designed client size holding an MDI area.
class EntryLayout : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    useSetInMarch2024(1);
    env.session.Mode = 1;
    env.session.User = QStringLiteral("user");
    for (const char* sql : {"INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, "
                            "'0101000100000000', 'Отдел учета', 1)",
                            "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, "
                            "'0101000200000000', 'Школа', 2)"})
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << env.dm.GetLastError().toStdString();
    // Empties the last report, FIN and organisation type values, so each run starts from the same
    // stored choices.
    for (const char* name : {"Input_LastReport", "Input_LastFin", "Input_LastOrgType"})
      WriteRegCU(RegKeyRoot, QString::fromLatin1(name), QString());
    // The main window's designed client area.
    host.setCentralWidget(new QMdiArea);
    host.resize(1008, 642);
    qyv::setMainForm(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Created only when absent, and deleted in TearDown.
    if (!frmConfirm) frmConfirm = new TfrmConfirm(&host);
  }
  void TearDown() override {
    // Clears the row-change handler and the changed flag before closing. It then waits until the
    // window is destroyed and the guarded pointer turns null.
    if (frmInputModeLow) {
      frmInputModeLow->FGrid.OnRowChanging = nullptr;
      gInputController->FReportChanged = false;
      frmInputModeLow->parentWidget()->close();
      EXPECT_TRUE(QTest::qWaitFor([] { return frmInputModeLow.isNull(); }));
    }
    delete frmConfirm;
    frmConfirm = nullptr;
    qyv::setMainForm(nullptr);
    ShippedDatabaseTest::TearDown();
  }

  // The texts of the grid's title and header rows (above the first
  // column-number row) that their cells do not show whole.
  static QStringList cutHeaderTexts(TfrmInputModeLow* w) {
    const qyv::TAdvStringGrid& g = w->FGrid;
    auto* view = w->asgInputModeLowReportEditor;
    QStringList cut;
    for (int r : g.UsedRows()) {
      // Stops at the first column-number row, where column 0 reads "1" or column 1 reads "2". Rows
      // below it are not checked.
      if (g.Cells(0, r) == QStringLiteral("1") || g.Cells(1, r) == QStringLiteral("2")) break;
      for (int c : g.UsedCols(r)) {
        const QString text = g.Cells(c, r);
        // Only the base cell of a merge is measured, since the rest of the merge shows no text of
        // its own.
        if (text.isEmpty() || (g.IsMergedCell(c, r) && !g.IsBaseCell(c, r))) continue;
        const QRect shown = view->ShownTextRect(c, r);
        if (!view->TextFits(c, r, shown))
          cut << QStringLiteral("%1,%2: %3 (%4x%5)").arg(c).arg(r).arg(text).arg(shown.width()).arg(shown.height());
      }
    }
    return cut;
  }

  QMainWindow host;
};

}  // namespace

// For each organisation, opens the entry window and checks that the list items fit and carry their
// text as tooltip. For each report, the grid must open scrolled to the left and show its header
// texts whole. A screenshot is saved per organisation and report.
TEST_F(EntryLayout, EveryShippedFormOpensAtTheLeftEdgeWithItsTitlesWhole) {
  for (const qint64 org : {1, 2}) {
    SCOPED_TRACE(org);
    env.session.OrganizationId = org;
    TfrmInputModeLow* w = TfrmInputModeLow::Open(&host, -1);
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    QListWidget* list = w->lbInputModeLowReportSelector;
    // Comparing with "" makes a failure print every cut item.
    EXPECT_EQ(qyvtest::cutItems(list).join(QLatin1Char('\n')).toStdString(), "");
    for (int i = 0; i < list->count(); ++i) {
      SCOPED_TRACE(list->item(i)->text().toStdString());
      EXPECT_EQ(list->item(i)->toolTip(), list->item(i)->text());
      list->setCurrentRow(i);
      QCoreApplication::processEvents();
      auto* bar = w->asgInputModeLowReportEditor->horizontalScrollBar();
      EXPECT_EQ(bar->value(), bar->minimum()) << "opens at the left edge";
      EXPECT_EQ(cutHeaderTexts(w).join(QLatin1Char('\n')).toStdString(), "");
      QDir().mkpath(QStringLiteral("screenshots"));
      w->window()->grab().save(QStringLiteral("screenshots/templates-entry-%1-%2.png").arg(org).arg(i));
    }
    // The guarded pointer lets the wait end once the closed window is deleted.
    QPointer<TfrmInputModeLow> p(w);
    w->parentWidget()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isNull(); }));
  }
}
