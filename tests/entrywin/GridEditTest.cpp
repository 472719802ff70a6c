// Editing in the report grid's view: editors opened by keys, committed into
// the cell before the cursor moves, dropped by Esc; the row checks asked for
// every way the cursor leaves a row; pastes through the owner's filter.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "WindowTest.h"
#include "platform/DateEditEh.h"
#include "platform/grid/AdvStringGridEditView.h"

using namespace entrywintest;
using qyv::TEditorType;

namespace {

// Columns 1..5 of rows 1..4 can be edited: 1 float, 2 text, 3 ellipsis,
// 4 list, 5 date. Row 2 refuses to be left while "veto" is set.
class GridEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.SetColCount(7);
    grid.SetRowCount(6);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 7; ++c) grid.SetCells(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
    view.resize(600, 300);
    // Only columns 1 to 5 of rows 1 to 4 can be edited, so column 0, column 6, row 0 and row 5
    // refuse both typing and pasting; the paste test relies on row 5 refusing.
    view.OnCanEditCell = [](int c, int r) { return c >= 1 && c <= 5 && r >= 1 && r <= 4; };
    view.OnGetEditorType = [](int c, int, qyv::TCellEditor& e) {
      const TEditorType types[] = {TEditorType::edNormal, TEditorType::edFloat, TEditorType::edNormal,
                                   TEditorType::edEditBtn, TEditorType::edComboList, TEditorType::edDateEdit};
      // The type is picked by c % 6, so column 1 gets the float editor, column 3 the ellipsis
      // editor and column 5 the date editor; column 6 wraps to index 0 but cannot be edited
      // anyway.
      e.Type = types[c % 6];
      // Only column 2 gets a length limit, which is why typing "abcdefg" there leaves "abcde".
      e.MaxLength = c == 2 ? 5 : 0;
      // The ellipsis column cannot be typed into, and its edit ends after the button is clicked;
      // the ellipsis test checks both.
      if (e.Type == TEditorType::edEditBtn) {
        e.EditorEnabled = false;
        e.StopEditAfterClick = true;
      }
      e.ComboItems = {QStringLiteral("Основная"), QStringLiteral("Прочая")};
    };
    // Logging EditMode here shows whether the grid has already left edit mode when the commit is
    // reported; every test expects edit=0.
    view.OnEditCellDone = [this](int c, int r) {
      log << QStringLiteral("done %1,%2 %3 edit=%4").arg(c).arg(r).arg(grid.Cells(c, r)).arg(grid.EditMode);
    };
    // Keys are logged by code, so Return appears as "key 13" ahead of the commit it causes.
    view.OnKeyPress = [this](QChar& k) { log << QStringLiteral("key %1").arg(k.unicode()); };
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    view.setFocus();
    // The float column of row 2, which is the row the veto guards.
    placeAt(1, 2);
  }
  // The cursor to a cell without the row checks, which then watch the grid.
  void placeAt(int c, int r) {
    // Clearing the handler first keeps this move from being logged or vetoed; installing it
    // afterwards means only the test's own moves are watched.
    grid.OnRowChanging = nullptr;
    grid.FocusCell(c, r);
    grid.OnRowChanging = [this](int from, int to, bool& allow) {
      log << QStringLiteral("leave %1->%2").arg(from).arg(to);
      if (from == 2 && veto) allow = false;
    };
  }
  QLineEdit* lineEditor() {
    QWidget* e = view.InplaceEditor();
    // The editor may be the line edit itself or a composite holding one, as with the ellipsis
    // editor; with no editor open the result is null.
    if (auto* l = qobject_cast<QLineEdit*>(e)) return l;
    return e ? e->findChild<QLineEdit*>() : nullptr;
  }
  // The model index takes the row before the column, so the arguments are swapped here.
  QPoint centre(int c, int r) { return view.visualRect(view.model()->index(r, c)).center(); }

  qyv::TAdvStringGrid grid;
  qyv::TAdvStringGridEditView view{&grid};
  QStringList log;
  bool veto = false;
};

}  // namespace

TEST_F(GridEdit, TypingReplacesTheTextEnterCommitsEscDrops) {
  // The first key opens the float editor in place of the cell text; the letter is refused, so the
  // editor holds "12,5".
  QTest::keyClicks(&view, QStringLiteral("12a,5"));
  ASSERT_TRUE(lineEditor());
  EXPECT_TRUE(grid.EditMode);
  EXPECT_EQ(lineEditor()->text(), QStringLiteral("12,5"));  // the float editor refuses the letter
  QTest::keyClick(lineEditor(), Qt::Key_Return);
  EXPECT_EQ(log, (QStringList{QStringLiteral("key 13"), QStringLiteral("done 1,2 12,5 edit=0")}));
  EXPECT_FALSE(grid.EditMode);
  EXPECT_FALSE(view.InplaceEditor());
  EXPECT_EQ(view.EditorType(), TEditorType::edFloat);

  log.clear();
  QTest::keyClick(&view, Qt::Key_F2);
  ASSERT_TRUE(lineEditor());
  EXPECT_EQ(lineEditor()->text(), QStringLiteral("12,5"));  // F2 keeps the text
  QTest::keyClicks(lineEditor(), QStringLiteral("99"));
  QTest::keyClick(lineEditor(), Qt::Key_Escape);
  EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("12,5"));
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(grid.EditMode);

  placeAt(2, 3);
  log.clear();
  QTest::keyClicks(&view, QStringLiteral("abcdefg"));
  EXPECT_EQ(lineEditor()->text(), QStringLiteral("abcde"));  // the text's length limit

  // Column 6 is in the same row, so the edit is committed without a row check, and no "leave" is
  // logged.
  grid.FocusCell(6, 3);  // a programmatic move ends the edit where it was made
  EXPECT_EQ(log, (QStringList{QStringLiteral("done 2,3 abcde edit=0")}));
  QTest::keyClicks(&view, QStringLiteral("x"));
  EXPECT_FALSE(view.InplaceEditor());  // no editing outside the input cells
  EXPECT_EQ(grid.Cells(6, 3), QStringLiteral("6:3"));
}

TEST_F(GridEdit, AnEditEndsBeforeTheRowChecksAndARefusedMoveKeepsTheRow) {
  veto = true;
  const struct {
    const char* how;
    std::function<void()> leave;
  } ways[] = {
      {"arrow key", [this] { QTest::keyClick(lineEditor(), Qt::Key_Down); }},
      {"Tab past the row's end", [this] {
         grid.FocusCell(5, 2);
         // The date column turns these digits into "01.02.2024", which is checked after the loop;
         // the first Tab commits the date, and the second tries to go past the row's last column.
         QTest::keyClicks(&view, QStringLiteral("01022024"));
         QTest::keyClick(view.InplaceEditor(), Qt::Key_Tab);
         QTest::keyClick(&view, Qt::Key_Tab);
       }},
      {"mouse", [this] { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(2, 4)); }},
      {"program", [this] {
         // Return commits the edit first, so the move made by the program starts from a closed
         // editor.
         QTest::keyClick(lineEditor(), Qt::Key_Return);
         grid.SetRow(0);
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.how);
    placeAt(1, 2);
    log.clear();
    QTest::keyClicks(&view, QStringLiteral("7"));
    w.leave();
    const QString seen = log.join(QLatin1Char('|'));
    // The commit must come before the row check; for example "done 1,2 7 edit=0|leave 2->3"
    // passes, and the reverse order fails.
    const qsizetype done = seen.indexOf(QStringLiteral("done 1,2 7")), leave = seen.indexOf(QStringLiteral("leave 2->"));
    EXPECT_TRUE(done >= 0 && leave > done) << seen.toStdString();
    // The refused leave must be the last entry, so nothing else is logged after the veto keeps the
    // row.
    EXPECT_EQ(log.last().left(9), QStringLiteral("leave 2->")) << seen.toStdString();
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(view.currentIndex().row(), 2);
  }
  EXPECT_EQ(grid.Cells(5, 2), QStringLiteral("01.02.2024"));

  veto = false;
  log.clear();
  // With the veto off, one Down key gives exactly one row check and the cursor moves on.
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(log, (QStringList{QStringLiteral("leave 2->3")}));
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_EQ(view.currentIndex().row(), 3);
}

TEST_F(GridEdit, TheEllipsisButtonsActionEndsTheEditAndTheListTakesItsItem) {
  // The handler receives the cell's current text and replaces it with "211", which then becomes
  // the committed value.
  view.OnEllipsClick = [this](int c, int r, QString& s) {
    log << QStringLiteral("ellipsis %1,%2 %3").arg(c).arg(r).arg(s);
    s = QStringLiteral("211");
  };
  grid.FocusCell(3, 2);
  QTest::keyClicks(&view, QStringLiteral("x"));  // a text that cannot be typed is kept
  ASSERT_TRUE(lineEditor());
  EXPECT_TRUE(lineEditor()->isReadOnly());
  EXPECT_EQ(lineEditor()->text(), QStringLiteral("3:2"));
  // The click runs the handler and then commits "211", and the editor closes because
  // StopEditAfterClick is set.
  QTest::mouseClick(view.InplaceEditor()->findChild<QToolButton*>(QStringLiteral("EllipsisButton")), Qt::LeftButton);
  EXPECT_EQ(log, (QStringList{QStringLiteral("ellipsis 3,2 3:2"), QStringLiteral("done 3,2 211 edit=0")}));
  EXPECT_FALSE(view.InplaceEditor());

  log.clear();
  grid.FocusCell(4, 2);
  QTest::keyClick(&view, Qt::Key_F2);
  auto* box = qobject_cast<QComboBox*>(view.InplaceEditor());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->count(), 2);
  box->setCurrentIndex(1);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(log, (QStringList{QStringLiteral("key 13"), QStringLiteral("done 4,2 Прочая edit=0")}));

  log.clear();
  grid.FocusCell(5, 2);
  QTest::keyClick(&view, Qt::Key_F2);
  auto* date = qobject_cast<qyv::TDateEditEh*>(view.InplaceEditor());
  ASSERT_TRUE(date);
  date->selectAll();
  QTest::keyClick(date, Qt::Key_Delete);
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_EQ(grid.Cells(5, 2), QString());  // a cleared date is none
}

TEST_F(GridEdit, APasteGoesThroughTheFilterIntoEachEditableCellAsAnEdit) {
  view.OnClipboardBeforePasteCell = [this](int c, int r, QString& value, bool& allow) {
    log << QStringLiteral("paste %1,%2 %3").arg(c).arg(r).arg(value);
    if (c == 2) allow = false;
    value.remove(QLatin1Char('a'));
  };
  placeAt(1, 3);
  // Columns are separated by tabs and rows by CRLF, so the block starting at (1,3) covers rows 3,
  // 4 and 5. Row 5 cannot be edited, so "6" never reaches the filter.
  QApplication::clipboard()->setText(QStringLiteral("12a\tno\tx\r\n5\r\n6\r\n"));
  QTest::keySequence(&view, QKeySequence::Paste);
  EXPECT_EQ(log, (QStringList{QStringLiteral("paste 1,3 12a"), QStringLiteral("done 1,3 12 edit=0"),
                              QStringLiteral("paste 2,3 no"), QStringLiteral("paste 3,3 x"),
                              QStringLiteral("done 3,3 x edit=0"), QStringLiteral("paste 1,4 5"),
                              QStringLiteral("done 1,4 5 edit=0")}));  // row 5 cannot be edited
  // The cell the filter refused keeps its seeded text.
  EXPECT_EQ(grid.Cells(2, 3), QStringLiteral("2:3"));
  EXPECT_EQ(grid.Cells(1, 5), QStringLiteral("1:5"));
}
