// The catalog window and its element dialog.
#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/Catalog.h"
#include "shell/CatalogDialog.h"
#include "shell/MainWindow.h"
#include "shell/MainEntries.h"

using namespace admintest;

namespace {

class CatalogWindow : public Fixture {
 protected:
  TDataGrid* grid() { return frmCatalog->Grid(); }
  // True when the grid column bound to the field is not hidden.
  bool shown(const char* field) { return !grid()->isColumnHidden(grid()->ColumnOf(QString::fromLatin1(field))); }
  // Fills the element dialog; a type index of -1 leaves the type as it is.
  static void fill(QWidget* d, const QString& code, const QString& name, const QString& shortName = QString(),
                   int type = -1) {
    // The short name is typed even when empty, so that edit is cleared.
    type_(d, code, name, shortName);
    // An index of -1 skips the combo entirely. To select nothing, a test sets the combo itself, as
    // the refusal cases do.
    if (type >= 0) child<QComboBox>(d, QStringLiteral("cbCatElType"))->setCurrentIndex(type);
  }
  static void type_(QWidget* d, const QString& code, const QString& name, const QString& shortName) {
    type(d, QStringLiteral("edtCatElCode"), code);
    type(d, QStringLiteral("edtCatElName"), name);
    type(d, QStringLiteral("edtCatElNameShort"), shortName);
  }
  QString stored(const QString& table, const char* column, const QString& code) {
    // The column and table are spliced into the text with arg; only the code is bound, as :C. The
    // result is '' when no element has that code.
    return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE CATELCODE = :C").arg(QLatin1String(column), table),
                  {{"C", code}});
  }
};

}  // namespace

// Goes through each of the 13 catalog openings of the main menu, checks how the window and dialog
// appear, and adds one element through the real modal path.
TEST_F(CatalogWindow, EveryCatalogOfTheMenuOpensAsItsRowSaysAndTakesAnElement) {
  TMainEntries entries;
  InstallMainEntries(entries);
  ASSERT_EQ(TfrmMain::CatalogOpenings().size(), 13);
  for (const TCatalogOpening& o : TfrmMain::CatalogOpenings()) {
    SCOPED_TRACE(o.table.toStdString());
    // The code is codeLength nines, and the dialog gets one extra '0'. The edit's max length drops
    // that character, so the row found afterwards by the nines shows the cut. For example, length
    // 3 types "9990" and stores "999".
    const QString code(o.codeLength, QLatin1Char('9'));
    // The last type is chosen, so the stored type text must equal o.types.last().
    const int typeIndex = int(o.types.size()) - 1;
    whenModal(QStringLiteral("frmCatalog"), [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("Справочник :: ") + o.caption);
      EXPECT_EQ(shown("CatElNameShort"), o.shortNames);
      EXPECT_EQ(shown("CatElTypeStr"), !o.types.isEmpty());
      EXPECT_FALSE(shown("CatElSubTypeStr"));
      if (!o.types.isEmpty())
        EXPECT_EQ(grid()->model()->headerData(grid()->ColumnOf(QStringLiteral("CatElTypeStr")), Qt::Horizontal),
                  o.typesTitle);
      if (o.rowHeight) EXPECT_EQ(grid()->verticalHeader()->defaultSectionSize(), o.rowHeight);
      if (o.codeColumnWidth)
        EXPECT_EQ(grid()->Columns()[grid()->ColumnOf(QStringLiteral("CatElCode"))].Width, o.codeColumnWidth);
      // This nested watch is registered before the Insert key below opens the element dialog
      // inside the catalog's modal loop.
      whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
        EXPECT_EQ(child<QLineEdit>(d, QStringLiteral("edtCatElCode"))->maxLength(), o.codeLength);
        EXPECT_EQ(child<QWidget>(d, QStringLiteral("edtCatElNameShort"))->isVisible(), o.shortNames);
        EXPECT_EQ(child<QWidget>(d, QStringLiteral("cbCatElType"))->isVisible(), !o.types.isEmpty());
        if (!o.types.isEmpty())
          EXPECT_EQ(child<QLabel>(d, QStringLiteral("lblCatElType"))->text(), o.typesTitle);
        fill(d, code + QStringLiteral("0"), QStringLiteral("Элемент ") + o.table, QStringLiteral("Кратко"), typeIndex);
        click(d, QStringLiteral("btnOK"));
        EXPECT_FALSE(d->isVisible());
      });
      key(grid(), Qt::Key_Insert);
      ASSERT_TRUE(clickRow(grid(), QStringLiteral("CatElCode"), code));
      qyv::fb::Dataset* ds = grid()->DataSet();
      EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELNAME")).asString(), QStringLiteral("Элемент ") + o.table);
      if (o.shortNames) EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELNAMESHORT")).asString(), QStringLiteral("Кратко"));
      if (!o.types.isEmpty()) EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELTYPESTR")).asString(), o.types.last());
    });
    // Opening the catalog runs its modal loop, in which the outer watch fires.
    entries.Catalog(nullptr, o);
    EXPECT_EQ(takeMessages(), QStringList());
  }
}

// KOSGU codes here have three characters and three types. Element 211 exists beforehand so the
// duplicate case has something to clash with.
TEST_F(CatalogWindow, AnElementIsChangedAndRemovedAndTheDialogRefusesInOrder) {
  const QStringList types{QStringLiteral("Доходы"), QStringLiteral("Расходы"), QStringLiteral("Источники фин")};
  frmCatalog->InitCat(QStringLiteral("KOSGU"), QStringLiteral("КОСГУ"), 3);
  frmCatalog->UseTypes(types, QStringLiteral("Тип КОСГУ"));
  dmDB->Catalog_Add(QStringLiteral("KOSGU"), QStringLiteral("211"), QStringLiteral("Заработная плата"), QString(), 1, -1, -1);
  // The cases follow the dialog's order of checks: code before name, name before type, type before
  // the duplicate test. The last case's "2901" is cut to "290".
  struct Case {
    const char* code;
    const char* name;
    int type;             // -2: none selected
    const char* message;  // "" saved
  } cases[] = {
      {"", "", 0, "Не указан код элемента справочника!"},
      {"", "Прочие", 0, "Не указан код элемента справочника!"},
      {"290", "", 0, "Не указано наименование элемента справочника!"},
      {"290", "Прочие", -2, "Не указан тип косгу!"},
      {"211", "Прочие", 1, "Элемент справочника с заданным кодом уже существует!"},
      {"2901", "Прочие расходы", 1, ""},
  };
  runModal(frmCatalog, [&](QWidget* w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
        fill(d, QString::fromUtf8(c.code), QString::fromUtf8(c.name));
        // -2 maps to index -1, no type selected; other values are used as the index.
        child<QComboBox>(d, QStringLiteral("cbCatElType"))->setCurrentIndex(c.type == -2 ? -1 : c.type);
        click(d, QStringLiteral("btnOK"));
        // The dialog stays open exactly when a refusal is expected; whenModal then rejects it so
        // the Add click returns.
        EXPECT_EQ(d->isVisible(), *c.message != 0);
      });
      click(w, QStringLiteral("tlbtnAdd"));
      EXPECT_EQ(takeMessages(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
    // Only 211 and the cut 290 are listed, so no refused case added a row.
    EXPECT_EQ(column(grid(), QStringLiteral("CatElCode")), (QStringList{"211", "290"})) << "typed to three";
    // Type index 1 is stored as CATELTYPE 1.
    EXPECT_EQ(stored(QStringLiteral("KOSGU"), "CATELTYPE", QStringLiteral("290")), QStringLiteral("1"));

    ASSERT_TRUE(clickRow(grid(), QStringLiteral("CatElName"), QStringLiteral("Прочие расходы")));
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование элемента"));
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbCatElType"))->currentText(), QStringLiteral("Расходы"));
      child<QComboBox>(d, QStringLiteral("cbCatElType"))->setCurrentIndex(2);
      type(d, QStringLiteral("edtCatElName"), QStringLiteral("Прочие выплаты"));
      click(d, QStringLiteral("btnOK"));
    });
    // Return on the grid opens the edit dialog for the current row. It shows the stored type and
    // saves the change to index 2.
    key(grid(), Qt::Key_Return);
    EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("CATELTYPESTR")).asString(), QStringLiteral("Источники фин"));
    EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("CATELNAME")).asString(), QStringLiteral("Прочие выплаты"));

    // Searching twice for a text only the current row holds stays on it.
    type(w, QStringLiteral("edtCatalogSearch"), QStringLiteral("выплат"));
    click(w, QStringLiteral("tlbtnSearch"));
    click(w, QStringLiteral("tlbtnSearch"));
    EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("CATELCODE")).asString(), QStringLiteral("290"));

    // Delete on the grid removes the current row without any message box.
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(column(grid(), QStringLiteral("CatElCode")), QStringList{"211"});
    EXPECT_EQ(takeMessages(), QStringList());
  });
}

TEST_F(CatalogWindow, OptionsDecideWhatIsSentAndAStoredLongCodeIsCut) {
  // A catalog with types, then one without: no type column, no type saved.
  frmCatalog->InitCat(QStringLiteral("KBK"), QStringLiteral("КБК"), 20);
  // The first run only applies the types to the window; its empty step leaves the window to be
  // rejected.
  frmCatalog->UseTypes({QStringLiteral("Доходы"), QStringLiteral("Расходы")}, QStringLiteral("Тип"));
  runModal(frmCatalog, [&](QWidget*) {});
  dmDB->Catalog_Add(QStringLiteral("KBK"), QStringLiteral("1234567890"), QStringLiteral("Длинный"), QString(), 1, -1, -1);
  // After the second InitCat no types are set, and the test expects the type column and combo to
  // be hidden.
  frmCatalog->InitCat(QStringLiteral("KBK"), QStringLiteral("КБК"), 8);
  runModal(frmCatalog, [&](QWidget* w) {
    EXPECT_FALSE(shown("CatElTypeStr"));
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      EXPECT_FALSE(child<QWidget>(d, QStringLiteral("cbCatElType"))->isVisible());
      fill(d, QStringLiteral("11"), QStringLiteral("Без типа"));
      click(d, QStringLiteral("btnOK"));
    });
    click(w, QStringLiteral("tlbtnAdd"));
    // A ten-character code is stored directly, bypassing the eight-character limit. The dialog
    // still shows it whole, and saving it unchanged stores "12345678" with the old type 1.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("CatElCode"), QStringLiteral("1234567890")));
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      EXPECT_EQ(text(d, QStringLiteral("edtCatElCode")), QStringLiteral("1234567890"));
      click(d, QStringLiteral("btnOK"));
    });
    click(w, QStringLiteral("tlbtnEdit"));
  });
  // The element added without types is stored with a NULL type.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KBK WHERE CATELCODE = '11' AND CATELTYPE IS NULL")),
            QStringLiteral("1"));
  EXPECT_EQ(stored(QStringLiteral("KBK"), "CATELTYPE", QStringLiteral("12345678")), QStringLiteral("1"))
      << "cut to the first eight, the stored type kept";

  // With short names an empty one is saved as a blank.
  frmCatalog->InitCat(QStringLiteral("FIN"), QStringLiteral("Виды финансового обеспечения"), 1);
  frmCatalog->UseShortNames();
  runModal(frmCatalog, [&](QWidget* w) {
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      fill(d, QStringLiteral("8"), QStringLiteral("Новый вид"));
      click(d, QStringLiteral("btnOK"));
    });
    click(w, QStringLiteral("tlbtnAdd"));
  });
  // The empty short name typed in the dialog is stored as a single space.
  EXPECT_EQ(stored(QStringLiteral("FIN"), "CATELNAMESHORT", QStringLiteral("8")), QStringLiteral(" "));
}

TEST_F(CatalogWindow, ARefusedRemovalIsShownAndTheElementStays) {
  // An organization and a report header in March 2016 are created before the FIN catalog is
  // opened.
  const qint64 org = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
  ASSERT_GT(dmDB->FormHeaders_Syn(org, addReport(QStringLiteral("127"), QStringLiteral("0503127")),
                                  qyv::Variant::dayNumberOf(QDate(2016, 3, 1)), 1, 2),
            0);
  frmCatalog->InitCat(QStringLiteral("FIN"), QStringLiteral("Виды финансового обеспечения"), 1);
  runModal(frmCatalog, [&](QWidget* w) {
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("CatElCode"), QStringLiteral("1")));
    // The test expects removing element 1 to be refused with one message and the row to stay,
    // while removing element 7 succeeds.
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Невозможно удалить элемент справочника!")});
    EXPECT_TRUE(column(grid(), QStringLiteral("CatElCode")).contains(QStringLiteral("1")));
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("CatElCode"), QStringLiteral("7")));
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_FALSE(column(grid(), QStringLiteral("CatElCode")).contains(QStringLiteral("7")));
  });
}
