// The institutions window and its dialog.
#include <QComboBox>
#include <QDialog>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/MainEntries.h"
#include "shell/Organizations.h"
#include "shell/OrganizationsDialog.h"

using namespace admintest;

namespace {

class OrganizationsWindow : public Fixture {
 protected:
  TDataGrid* grid() { return frmOrganizations->Grid(); }
  static void fill(QWidget* d, const QString& code, const QString& name) {
    type(d, QStringLiteral("edtOrganizationsCode"), code);
    type(d, QStringLiteral("edtOrganizationsName"), name);
  }
};

const QStringList kEdits{"edtOrganizationsCode", "edtOrganizationsName", "edtOrganizationsFullName",
                         "edtOrgINN",            "edtOrganizationsSch",  "edtOrganizationsEMail"};

}  // namespace

// Seeds one institution, then runs one session in the list: an add through the dialog, a change
// opened with Return, an add dialog that must open blank, a cancelled Insert and a Delete. Every
// step works on the same open window, so each check depends on the row the step before it left
// current.
TEST_F(OrganizationsWindow, AnAdministratorAddsChangesAndRemovesAnInstitution) {
  addOrganization(QStringLiteral("0100000000000000"), QStringLiteral("Финансовый орган"));
  runModal(frmOrganizations, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Учреждения"));
    whenModal(QStringLiteral("frmOrganizationsDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление элемента"));
      fill(d, QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
      type(d, QStringLiteral("edtOrganizationsFullName"), QStringLiteral("Средняя школа №1"));
      child<QComboBox>(d, QStringLiteral("cbOrganizationsType"))->setCurrentIndex(2);
      type(d, QStringLiteral("edtOrgINN"), QStringLiteral("770100000123"));
      // The edit keeps at most ten characters, so the twelve typed characters "770100000123" are
      // cut to their first ten, "7701000001". The stored ORGINN checked below must match this cut
      // value.
      EXPECT_EQ(text(d, QStringLiteral("edtOrgINN")), QStringLiteral("7701000001")) << "ten characters at most";
      type(d, QStringLiteral("edtOrganizationsSch"), QStringLiteral("20736Ц12345"));
      type(d, QStringLiteral("edtOrganizationsEMail"), QStringLiteral("school@example.org"));
      click(d, QStringLiteral("btnOK"));
    });
    // The handler for the dialog is set up before the click that opens it. It runs once the modal
    // dialog is up.
    click(w, QStringLiteral("tlbtnAdd"));
    // Asserted because every field read below comes from the current row of the dataset.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("OrgCode"), QStringLiteral("0101000000000000")));
    // The pointer is kept across the change and the delete. The later reads expect the grid to
    // still hold this dataset after it is reread.
    qyv::fb::Dataset* ds = grid()->DataSet();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ORGTYPESTR")).asString(), QStringLiteral("Бюджетное"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ORGINN")).asString(), QStringLiteral("7701000001"));

    // The change dialog is filled from the row; the next add is empty again.
    whenModal(QStringLiteral("frmOrganizationsDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование элемента"));
      EXPECT_EQ(text(d, QStringLiteral("edtOrganizationsFullName")), QStringLiteral("Средняя школа №1"));
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrganizationsType"))->currentIndex(), 2);
      EXPECT_EQ(text(d, QStringLiteral("edtOrganizationsEMail")), QStringLiteral("school@example.org"));
      type(d, QStringLiteral("edtOrganizationsName"), QStringLiteral("Школа №1"));
      click(d, QStringLiteral("btnOK"));
    });
    // Return on the grid opens the change dialog for the current row, which the handler above
    // fills and saves.
    key(grid(), Qt::Key_Return);
    // The new name is read straight after the dialog closes, so the current row is still the
    // changed institution.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ORGNAME")).asString(), QStringLiteral("Школа №1"));
    whenModal(QStringLiteral("frmOrganizationsDialog"), [&](QWidget* d) {
      // After a change dialog, an add dialog must not carry over any of the six edited texts.
      for (const QString& e : kEdits) EXPECT_EQ(text(d, e), QString()) << e.toStdString();
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrganizationsType"))->currentText(), QStringLiteral("Любое"));
      click(d, QStringLiteral("btnCancel"));
    });
    // A cancelled dialog leaves the list as it was, on the same row.
    addOrganization(QStringLiteral("0102000000000000"), QStringLiteral("Больница"));
    // Insert opens the add dialog set up above, and that dialog is cancelled. The institution
    // written straight to the database just before is not shown: the count stays 2, because a
    // cancelled dialog does not reread the list. The current row also stays 0101000000000000.
    key(grid(), Qt::Key_Insert);
    EXPECT_EQ(grid()->model()->rowCount(), 2);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ORGCODE")).asString(), QStringLiteral("0101000000000000"));

    // Delete removes the current row with no question and rereads the list. The row inserted
    // directly, 0102000000000000, therefore appears now beside 0100000000000000.
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(column(grid(), QStringLiteral("OrgCode")),
              (QStringList{QStringLiteral("0100000000000000"), QStringLiteral("0102000000000000")}));
    // None of the steps above may show a message.
    EXPECT_EQ(takeMessages(), QStringList());
    click(w, QStringLiteral("tlbtnClose"));
  });
}

// A header written for the institution makes Delete refuse. The refusal is a shown message, not a
// question through env->dialogs, and the row stays.
TEST_F(OrganizationsWindow, AnInstitutionWithReportsIsNotRemoved) {
  const qint64 org = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
  // FormHeaders_Syn returns the new header's id. A positive id shows the report really refers to
  // the institution.
  ASSERT_GT(dmDB->FormHeaders_Syn(org, addReport(QStringLiteral("127"), QStringLiteral("0503127")),
                                  qyv::Variant::dayNumberOf(QDate(2016, 3, 1)), 1, 2),
            0);
  runModal(frmOrganizations, [&](QWidget* w) {
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Невозможно удалить учреждение!")});
    EXPECT_EQ(column(grid(), QStringLiteral("OrgCode")), QStringList{QStringLiteral("0101000000000000")});
    EXPECT_EQ(env->dialogs.messages.size(), 0);
  });
}

// Each case gets a fresh add dialog. The order of the cases pins the order of the checks. With
// both fields empty, only the missing-code message is shown. Length, non-digits and a space all
// give the 16-digits message. A first group of 0000, or a non-zero group after a 0000 group,
// breaks the hierarchy. The seeded code gives the duplicate message.
TEST_F(OrganizationsWindow, TheDialogRefusesInItsOrderAndStaysOpen) {
  addOrganization(QStringLiteral("0100000000000000"), QStringLiteral("Финансовый орган"));
  const QString digits = QStringLiteral("Код учреждения должен состоять из 16 цифр!");
  const QString hierarchy = QStringLiteral(
      "Код учреждения нарушает иерархию: первая группа из четырех цифр не может быть \"0000\", "
      "а после группы \"0000\" могут следовать только группы \"0000\"!");
  struct Case {
    const char* code;
    const char* name;
    QString message;  // empty: saved; "*" the database's own text
  } cases[] = {
      {"", "", QStringLiteral("Не указан код учреждения!")},
      {"", "Школа", QStringLiteral("Не указан код учреждения!")},
      {"0101000000000000", "", QStringLiteral("Не указано наименование учреждения!")},
      {"010100000000000", "Школа", digits},
      {"01010000000000001", "Школа", digits},
      {"01010000000000ab", "Школа", digits},
      {"0101 00000000000", "Школа", digits},
      {"0000010000000000", "Школа", hierarchy},
      {"0101000001010000", "Школа", hierarchy},
      {"0101000000000101", "Школа", hierarchy},
      {"0100000000000000", "Школа", QStringLiteral("Учреждение с заданным кодом уже существует!")},
      {"0101000000000000", "Школа", QStringLiteral("*")},
      {"0101000000000000", "Школа", QString()},
      {"0101000200030004", "Класс", QString()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The same dialog object is reused for every case, so it is reset to add mode each time.
    frmOrganizationsDialog->MakeCreateDialog();
    const bool tooLong = c.message == QLatin1String("*");
    const int result = runModal(frmOrganizationsDialog, [&](QWidget* d) {
      fill(d, QString::fromUtf8(c.code), QString::fromUtf8(c.name));
      // An account longer than the database keeps is refused by the database.
      if (tooLong) type(d, QStringLiteral("edtOrganizationsSch"), QString(51, QLatin1Char('7')));
      click(d, QStringLiteral("btnOK"));
      // Right after OK, a refused dialog is still open and a saved one is closed.
      EXPECT_EQ(d->isVisible(), !c.message.isEmpty());
    });
    EXPECT_EQ(result, c.message.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
    const QStringList shown = takeMessages();
    // Only "truncation" is checked, because the rest of this message is the database's own text.
    if (tooLong) {
      ASSERT_EQ(shown.size(), 1);
      EXPECT_TRUE(shown[0].contains(QLatin1String("truncation"))) << shown[0].toStdString();
    } else {
      EXPECT_EQ(shown, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // The case refused by the database saved nothing, so the next case can save the same code. The
    // last code, with every group non-zero, is valid too. n ends at 2.
    if (c.message.isEmpty()) ++n;
  }
  // The seeded institution plus the n saved ones: 1 + 2 = 3 rows.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS")), QString::number(1 + n));
}

// A code stored before the check (an import's, an older database's) stays
// as it is when only other fields change; a changed code is checked.
TEST_F(OrganizationsWindow, AStoredShortCodeIsKeptUntilItIsChanged) {
  // The row with ID 900 gets a ten-digit code through plain SQL, so the dialog never checked it.
  addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Орган"));
  ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral(
      "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (900, '0101000107', 'Школа', 2)")));
  const struct {
    const char* code;  // typed over the stored one; nullptr leaves it
    const char* message;
  } cases[] = {
      {nullptr, ""},
      {"0101000108", "Код учреждения должен состоять из 16 цифр!"},
      {"0101000100070000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code ? c.code : "stored");
    runModal(frmOrganizations, [&](QWidget* w) {
      // The row is found by name, because its stored code does not have the form the other rows
      // use.
      ASSERT_TRUE(clickRow(grid(), QStringLiteral("OrgName"), QStringLiteral("Школа")));
      whenModal(QStringLiteral("frmOrganizationsDialog"), [&](QWidget* d) {
        if (c.code) type(d, QStringLiteral("edtOrganizationsCode"), QString::fromLatin1(c.code));
        type(d, QStringLiteral("edtOrganizationsSch"), QStringLiteral("03123"));
        click(d, QStringLiteral("btnOK"));
        // The dialog stays open only in the case that expects a message.
        EXPECT_EQ(d->isVisible(), *c.message != 0);
      });
      key(grid(), Qt::Key_Return);
      click(w, QStringLiteral("tlbtnClose"));
    });
    // Messages are taken after the window closes. The shown list therefore covers the whole open,
    // save and close of each case.
    EXPECT_EQ(takeMessages(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
  }
  // The stored ten-digit code survived the first case and the refused second case. Only the third
  // case replaced it, and every case wrote the account.
  EXPECT_EQ(scalar(QStringLiteral("SELECT ORGCODE || ' ' || ORGSCH FROM ORGANIZATIONS WHERE ID = 900")),
            QStringLiteral("0101000100070000 03123"));
}

// Four names, two of them the same word in different case. The row picked in the grid also picks
// the column that is searched.
TEST_F(OrganizationsWindow, SearchLooksInTheSelectedColumnWrapsAndColoursTheBox) {
  addOrganization(QStringLiteral("0100000000000000"), QStringLiteral("Финансовый орган"));
  addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа №1"));
  addOrganization(QStringLiteral("0102000000000000"), QStringLiteral("Больница"));
  addOrganization(QStringLiteral("0103000000000000"), QStringLiteral("ШКОЛА №2"));
  runModal(frmOrganizations, [&](QWidget* w) {
    QLineEdit* box = frmOrganizations->SearchBox();
    EXPECT_EQ(box->objectName(), QStringLiteral("edtSearch"));
    const QColor normal = w->palette().color(QPalette::Base), highlight = w->palette().color(QPalette::Highlight);
    auto current = [&] { return grid()->DataSet()->fieldByName(QStringLiteral("ORGCODE")).asString(); };
    // byKey chooses between Return in the box and the search tool button; both must behave alike.
    auto find = [&](const QString& t, bool byKey) {
      type(w, QStringLiteral("edtSearch"), t);
      byKey ? key(box, Qt::Key_Return) : click(w, QStringLiteral("tlbtnSearch"));
    };
    // Starts on 0100000000000000 in the OrgName column, so the search goes through names.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("OrgName"), QStringLiteral("Финансовый орган")));
    find(QStringLiteral("школа"), true);
    EXPECT_EQ(current(), QStringLiteral("0101000000000000"));
    EXPECT_EQ(box->palette().color(QPalette::Base), normal);
    // After a hit the grid takes the focus. This holds only when the window is active, which a
    // test run may not give.
    EXPECT_TRUE(grid()->hasFocus() || !w->isActiveWindow());
    find(QStringLiteral("школа"), false);
    // The search is case-insensitive: "школа" finds "ШКОЛА №2" after "Школа №1". Another search
    // moves past the current row.
    EXPECT_EQ(current(), QStringLiteral("0103000000000000")) << "the next hit, case-insensitive";
    find(QStringLiteral("школа"), false);
    EXPECT_EQ(current(), QStringLiteral("0101000000000000")) << "wrapped to the first";
    find(QStringLiteral("поликлиника"), false);
    EXPECT_EQ(box->palette().color(QPalette::Base), highlight);
    EXPECT_EQ(current(), QStringLiteral("0101000000000000")) << "stays where it was";
    // Another column: the code.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("OrgCode"), QStringLiteral("0100000000000000")));
    find(QStringLiteral("0102"), false);
    EXPECT_EQ(current(), QStringLiteral("0102000000000000"));
    EXPECT_EQ(box->palette().color(QPalette::Base), normal);
    // Showing the list again gives the box its normal colour.
    find(QString(), false);
    EXPECT_EQ(box->palette().color(QPalette::Base), highlight) << "an empty text is never found";
  });
  // The box colour is checked against the window's own Base colour once the list is shown again.
  runModal(frmOrganizations, [&](QWidget*) {
    EXPECT_EQ(frmOrganizations->SearchBox()->palette().color(QPalette::Base),
              frmOrganizations->palette().color(QPalette::Base));
  });
}

// The entry is bound through InstallMainEntries and called with no parent. It opens the list
// modally with the first row 43 pixels high.
TEST_F(OrganizationsWindow, TheMainWindowsEntryOpensTheListWithTallRows) {
  addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
  TMainEntries entries;
  InstallMainEntries(entries);
  bool shown = false;
  whenModal(QStringLiteral("frmOrganizations"), [&](QWidget*) {
    shown = true;
    EXPECT_EQ(grid()->rowHeight(0), 43);
  });
  entries.Organizations(nullptr);
  EXPECT_TRUE(shown);
}
