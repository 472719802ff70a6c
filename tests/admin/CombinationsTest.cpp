// The account combinations window and its dialog.
#include <QDialog>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/Combinations.h"
#include "shell/CombinationsDialog.h"

using namespace admintest;

namespace {

class CombinationsWindow : public Fixture {
 protected:
  TDataGrid* grid() { return frmCombinations->Grid(); }
  // Fields in the order of the dialog: synthetic account, group, code, name, sign.
  static void fill(QWidget* d, const QStringList& v) {
    const char* edits[] = {"edtCombinationsSCH_DK1", "edtCombinationsSCH_DK2", "edtCombinationsSCH_DK3",
                           "edtCombinationsCombName", "edtCombinationsDK"};
    for (int i = 0; i < 5; ++i) type(d, QString::fromLatin1(edits[i]), v[i]);
  }
  // One string per grid row: account, group, code, then '/' and the sign. For example "302", "11",
  // "730", "2" gives "30211730/2".
  QStringList rows() {
    QStringList out;
    const QStringList a = column(grid(), QStringLiteral("SCH_DK1")), b = column(grid(), QStringLiteral("SCH_DK2")),
                      c = column(grid(), QStringLiteral("SCH_DK3")), dk = column(grid(), QStringLiteral("DK"));
    for (int i = 0; i < a.size(); ++i) out << a[i] + b[i] + c[i] + QLatin1Char('/') + dk[i];
    return out;
  }
};

}  // namespace

// Three combinations are added out of order. The grid lists them by account, then group, then
// code: 206 11 560, 206 21 560, 302 11 730.
TEST_F(CombinationsWindow, AnAdministratorAddsChangesAndRemovesACombinationInAccountOrder) {
  runModal(frmCombinations, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Комбинации для ввода задолженностей"));
    for (const QStringList& v : {QStringList{"302", "11", "730", "Расчеты по оплате труда", "2"},
                                 QStringList{"206", "21", "560", "Авансы по услугам связи", "1"},
                                 QStringList{"206", "11", "560", "Авансы по оплате труда", "1"}}) {
      whenModal(QStringLiteral("frmCombinationsDialog"), [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление элемента"));
        for (const char* e : {"edtCombinationsSCH_DK1", "edtCombinationsCombName", "edtCombinationsDK"})
          EXPECT_EQ(text(d, QString::fromLatin1(e)), QString()) << e;
        fill(d, v);
        click(d, QStringLiteral("btnOK"));
        EXPECT_FALSE(d->isVisible());
      });
      // Insert on the grid opens the create dialog, which the watch above fills.
      key(grid(), Qt::Key_Insert);
    }
    EXPECT_EQ(rows(), (QStringList{"20611560/1", "20621560/1", "30211730/2"}));

    ASSERT_TRUE(clickRow(grid(), QStringLiteral("COMBNAME"), QStringLiteral("Расчеты по оплате труда")));
    whenModal(QStringLiteral("frmCombinationsDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование элемента"));
      EXPECT_EQ(text(d, QStringLiteral("edtCombinationsDK")), QStringLiteral("2"));
      // The account edit holds three characters, so "20512" becomes "205". The edited row then
      // sorts first.
      type(d, QStringLiteral("edtCombinationsSCH_DK1"), QStringLiteral("20512"));
      EXPECT_EQ(text(d, QStringLiteral("edtCombinationsSCH_DK1")), QStringLiteral("205")) << "three characters";
      click(d, QStringLiteral("btnOK"));
    });
    click(w, QStringLiteral("tlbtnEdit"));
    EXPECT_EQ(rows(), (QStringList{"20511730/2", "20611560/1", "20621560/1"}));

    // The only row with group 21 is selected and deleted.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("SCH_DK2"), QStringLiteral("21")));
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_EQ(rows(), (QStringList{"20511730/2", "20611560/1"}));
    EXPECT_EQ(takeMessages(), QStringList());
  });
}

// 206/11/560 exists beforehand, so adding it again must be refused.
TEST_F(CombinationsWindow, TheDialogRefusesInItsOrderAndStaysOpen) {
  dmDB->Combinations_Add(QStringLiteral("206"), QStringLiteral("11"), QStringLiteral("560"), QStringLiteral("Авансы"), 1);
  struct Case {
    QStringList fields;  // synthetic account, group, code, name, sign
    const char* message;  // "" saved
  } cases[] = {
      {{"", "", "", "", ""}, "Не указан синтетический счет!"},
      {{"206", "", "", "", ""}, "Не указан КОСГУ счета!"},
      {{"206", "", "560", "", ""}, "Не указано краткое наименование счета!"},
      {{"206", "", "560", "Авансы", ""}, "Не указан признак Д/К задолженности!"},
      {{"206", "", "560", "Авансы", "1"}, "Не указана группа счета!"},
      {{"206", "11", "560", "Авансы", "д"}, "\"д\" не является допустимым целым числом"},
      {{"206", "11", "560", "Авансы", "1"}, "Невозможно добавить комбинацию для ввода задолженностей!"},
      {{"206", "12", "560", "Авансы", "1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.join(QLatin1Char('|')).toStdString());
    // The dialog is put back in create mode before each case, because each run reuses the same
    // dialog.
    frmCombinationsDialog->MakeCreateDialog();
    runModal(frmCombinationsDialog, [&](QWidget* d) {
      fill(d, c.fields);
      click(d, QStringLiteral("btnOK"));
      EXPECT_EQ(d->isVisible(), *c.message != 0);
    });
    // The messages are copied before clearing so that both text and caption can be checked.
    const QList<qyv::MessageRequest> shown = env->dialogs.messages;
    env->dialogs.messages.clear();
    if (!*c.message) {
      EXPECT_TRUE(shown.isEmpty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
    // A letter as the sign is the program's conversion error, not a refusal.
    EXPECT_EQ(shown[0].caption, QString::fromUtf8(c.fields[4] == "д" ? "QYV" : "Ошибка"));
  }
  // Two rows remain: the one added beforehand and the 206/12 saved by the last case.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM COMBINATIONS")), QStringLiteral("2"));
}
