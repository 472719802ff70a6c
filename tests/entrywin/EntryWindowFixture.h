#pragma once
// The entry window over the entry tests' database: a main window with its
// work area, the window opened in it as the main window's command does, and
// the user's keys on its grid.
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QToolBar>
#include <QToolButton>

#include "EntryFixture.h"
#include "WindowTest.h"
#include "RunWindows.h"
#include "core/RegManager.h"
#include "platform/grid/AdvStringGridEditView.h"
#include "reports/InputModeLow.h"

namespace entrytest {

using namespace entrywintest;

class EntryWindow : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    // the suite's own templates beside the entry tests'
    for (const QString& f : QDir(QStringLiteral(QYV_WINDOW_FIXTURES)).entryList({QStringLiteral("*.xls")}))
      ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_WINDOW_FIXTURES "/") + f, templates + f));
    env.session.Mode = 1;
    env.session.User = QStringLiteral("user");
    for (const char* name : {"Input_LastReport", "Input_LastFin", "Input_LastOrgType"})
      WriteRegCU(RegKeyRoot, QString::fromLatin1(name), QString());
    host.setCentralWidget(area = new QMdiArea);
    host.resize(1100, 700);
    qyv::setMainForm(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    run.Make(&host);
  }
  void TearDown() override {
    if (frmInputModeLow) {
      frmInputModeLow->FGrid.OnRowChanging = nullptr;
      gInputController->FReportChanged = false;
      frmInputModeLow->parentWidget()->close();
      EXPECT_TRUE(waitFor([] { return frmInputModeLow.isNull(); }));
    }
    run.Free();
    qyv::setMainForm(nullptr);
    EntryDb::TearDown();
  }

  TfrmInputModeLow* open() {
    TfrmInputModeLow* w = TfrmInputModeLow::Open(&host, -1);
    EXPECT_TRUE(w);
    if (w) {
      w->activateWindow();
      w->asgInputModeLowReportEditor->setFocus();
    }
    return w;
  }
  void closeWindow(TfrmInputModeLow* w) {
    QPointer<TfrmInputModeLow> p(w);
    w->tlbtnInputModeLowClose->click();
    EXPECT_TRUE(waitFor([&p] { return p.isNull(); }));
  }
  qyv::TAdvStringGridEditView* view(TfrmInputModeLow* w) { return w->asgInputModeLowReportEditor; }
  QLineEdit* editor(TfrmInputModeLow* w) {
    QWidget* e = view(w)->InplaceEditor();
    if (auto* l = qobject_cast<QLineEdit*>(e)) return l;
    return e ? e->findChild<QLineEdit*>() : nullptr;
  }
  // Types into the cell and ends the edit with Enter.
  void type(TfrmInputModeLow* w, int col, int row, const QString& text, Qt::Key end = Qt::Key_Return) {
    w->FGrid.FocusCell(col, row);
    typeText(view(w), text.left(1));
    ASSERT_TRUE(editor(w)) << "no editor at " << col << "," << row;
    typeText(editor(w), text.mid(1));
    QTest::keyClick(editor(w), end);
  }
  // A toolbar button shows through its action.
  bool shown(QToolButton* b) {
    auto* bar = static_cast<QToolBar*>(b->parentWidget());
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) == b) return a->isVisible();
    return false;
  }
  // The report chosen in the list, as a click does.
  void show(TfrmInputModeLow* w, qint64 report) {
    w->lbInputModeLowReportSelector->setCurrentRow(int(gInputController->FReportList.GetItemIndexById(report)));
    ASSERT_EQ(gInputController->FReportId, report);
  }

  QMainWindow host;
  QMdiArea* area = nullptr;
  TRunWindows run;
};

}  // namespace entrytest
