// A catalog code pasted into a catalog cell of the entry grid: one its
// catalog holds is taken (the line moves to its place by the new key), one
// it does not is refused with the reason, the line and its amounts as they
// were, so no line reaches a consolidation without its code.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "TotalFixture.h"
#include "core/RegManager.h"
#include "platform/grid/AdvStringGridEditView.h"
#include "reports/InputControl.h"
#include "reports/InputModeLow.h"

using namespace totaltest;

namespace {

class PasteDb : public TotalDb {
 protected:
  void TearDown() override {
    if (frmInputModeLow) {
      gInputController->FReportChanged = false;
      delete frmInputModeLow.data();
    }
    TotalDb::TearDown();
  }
};

}  // namespace

// lines_001: group 1 by KOSGU (column 0) with SUM1 and SUM2 from row 3.
TEST_F(PasteDb, AnUnknownCatalogCodeIsRefusedInTheCellAndTheLineStaysAsItWas) {
  const auto kosgu = [](qint64 id, double s1, int numStr) {
    return qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(id)}, {FLD_SUM1, Variant(s1)},
                                                       {FLD_NUMSTR, Variant(numStr)}, {FLD_CODESTR, Variant("10")}}));
  };
  lines(kOrg, 2, 2, {kosgu(kKosgu211, 5, 1), kosgu(kKosgu221, 7, 2)});
  {
    qyv::TAdvStringGrid grid, shadow;
    TTotalControl list(nullptr, &grid, &shadow, -1, env.session.GetPeriod());
    WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastReport"), QString::number(list.FReportList.GetItemIndexById(kLines)));
  }
  MainForm host;
  TfrmInputModeLow* w = TfrmInputModeLow::Open(&host.form, -1);
  ASSERT_TRUE(w);
  ASSERT_EQ(gInputController->FReportId, kLines);
  qyv::TAdvStringGridEditView* view = w->asgInputModeLowReportEditor;
  view->setFocus();
  const auto shown = [&] {
    QStringList out;
    for (int r = 3; r <= 5; ++r) out << w->FGrid.Cells(0, r) + QLatin1Char('|') + w->FGrid.Cells(2, r);
    return out;
  };
  const auto paste = [&](int row, const QString& text) {
    w->FGrid.FocusCell(0, row);
    QApplication::clipboard()->setText(text);
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(view, &ctrlV);
  };
  const QStringList before = shown();
  ASSERT_EQ(before, QStringList({"211|5,00", "221|7,00", "Итого|12,00"}));
  const QList<TFieldMR> records = gInputController->Model.FieldMRList.FFieldMRList;

  paste(4, QStringLiteral("999"));
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Код \"999\" не найден в справочнике KOSGU"));
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(gInputController->Model.FieldMRList.FFieldMRList, records);
  EXPECT_FALSE(gInputController->FReportChanged);

  // a code of the catalog is taken: the line goes below by its new key
  paste(3, QStringLiteral("561"));
  EXPECT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(shown(), QStringList({"221|7,00", "561|5,00", "Итого|12,00"}));
  EXPECT_TRUE(gInputController->FReportChanged);
}
