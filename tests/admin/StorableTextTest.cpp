// Characters the database's character set cannot hold, typed into the
// administration dialogs: OK refuses them by name and stores nothing; the
// same dialog saves once the character is gone.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QTabWidget>

#include <functional>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/Catalog.h"
#include "shell/CatalogDialog.h"
#include "shell/Combinations.h"
#include "shell/Organizations.h"
#include "shell/ReportConfig.h"
#include "shell/Users.h"

using namespace admintest;

namespace {

// Typed as a keyboard sends it: one key event per character, a character
// beyond the basic plane (both halves of its surrogate pair) included.
void typeText(QWidget* window, const QString& editName, const QString& text) {
  // A missing edit is skipped silently; the asserts on its text catch that case.
  auto* e = child<QLineEdit>(window, editName);
  if (!e) return;
  e->clear();
  // toUcs4 gives code points, so a character outside the basic plane arrives as one key event
  // whose text holds both surrogate halves.
  for (char32_t c : text.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(e, &press);
  }
}

// One dialog to check: the window that opens it, the edit under test, the refused and accepted
// texts, the character named in the message, and the query that counts its rows.
struct Case {
  const char* what;
  std::function<QDialog*()> list;
  std::function<void(QWidget* list)> open;  // brings up the dialog
  const char* dialog;
  std::function<void(QWidget* dialog)> fill;  // every field valid
  const char* edit;
  QString refused, ch, accepted;
  const char* count;  // rows of what the dialog saves
};

class StorableText : public Fixture {};

TEST_F(StorableText, EveryDialogRefusesACharacterOutsideTheCharacterSetAndStoresNothing) {
  // An existing organization, a report for the version case, and the KOSGU catalog that frmCatalog
  // edits.
  addOrganization(QStringLiteral("0100000000000000"), QStringLiteral("Финансовый орган"));
  const qint64 report = addReport(QStringLiteral("12700"), QStringLiteral("0503127"));
  ASSERT_GT(report, 0);
  frmCatalog->InitCat(QStringLiteral("KOSGU"), QStringLiteral("КОСГУ"), 3);
  // In most cases the dialog is opened by the window's Add button.
  const auto add = [](QWidget* w) { click(w, QStringLiteral("tlbtnAdd")); };
  // The users dialog also needs a password to save.
  const auto password = [](QWidget* d) {
    typeText(d, QStringLiteral("edtUserPassword"), QStringLiteral("пароль-пользователя"));
  };
  // both names are refused for their own sign, never as each other's duplicate
  const QList<Case> cases{
      {"a user's name with a check mark", [] { return static_cast<QDialog*>(frmUsers); }, add, "frmUsersDialog", password,
       "edtUserName", QStringLiteral("Ivan ✓"), QStringLiteral("✓"), QStringLiteral("Ivan"),
       "SELECT COUNT(*) FROM USERS"},
      {"a user's name with a face", [] { return static_cast<QDialog*>(frmUsers); }, add, "frmUsersDialog", password,
       "edtUserName", QStringLiteral("Ivan 😀"), QStringLiteral("😀"), QStringLiteral("Ivan 2"),
       "SELECT COUNT(*) FROM USERS"},
      {"an institution's e-mail", [] { return static_cast<QDialog*>(frmOrganizations); }, add, "frmOrganizationsDialog",
       [](QWidget* d) {
         typeText(d, QStringLiteral("edtOrganizationsCode"), QStringLiteral("0101000000000000"));
         typeText(d, QStringLiteral("edtOrganizationsName"), QStringLiteral("Школа"));
       },
       "edtOrganizationsEMail", QStringLiteral("a@b ✓"), QStringLiteral("✓"), QStringLiteral("a@b"),
       "SELECT COUNT(*) FROM ORGANIZATIONS"},
      {"a KOSGU code in Arabic digits", [] { return static_cast<QDialog*>(frmCatalog); }, add, "frmCatalogDialog",
       [](QWidget* d) { typeText(d, QStringLiteral("edtCatElName"), QStringLiteral("Прочие расходы")); },
       "edtCatElCode", QStringLiteral("١٢٣"), QStringLiteral("١"), QStringLiteral("123"),
       "SELECT COUNT(*) FROM KOSGU"},
      {"a combination's name", [] { return static_cast<QDialog*>(frmCombinations); }, add, "frmCombinationsDialog",
       [](QWidget* d) {
         // All four account fields are filled with digits only, so only the name can hold a
         // refused character.
         const char* edits[] = {"edtCombinationsSCH_DK1", "edtCombinationsSCH_DK2", "edtCombinationsSCH_DK3",
                                "edtCombinationsDK"};
         const char* values[] = {"302", "11", "730", "2"};
         for (int i = 0; i < 4; ++i) typeText(d, QString::fromLatin1(edits[i]), QString::fromLatin1(values[i]));
       },
       "edtCombinationsCombName", QStringLiteral("Расчеты ✔"), QStringLiteral("✔"), QStringLiteral("Расчеты"),
       "SELECT COUNT(*) FROM COMBINATIONS"},
      {"a report's name", [] { return static_cast<QDialog*>(frmReportConfig); }, add, "frmCatalogDialog",
       [](QWidget* d) {
         typeText(d, QStringLiteral("edtCatElCode"), QStringLiteral("76900"));
         // Index 0 of the type and subtype lists is picked, so the combos are not left without a
         // choice.
         child<QComboBox>(d, QStringLiteral("cbCatElType"))->setCurrentIndex(0);
         child<QComboBox>(d, QStringLiteral("cbCatElSubType"))->setCurrentIndex(0);
       },
       "edtCatElName", QStringLiteral("0503769 ★"), QStringLiteral("★"), QStringLiteral("0503769"),
       "SELECT COUNT(*) FROM REPORTS"},
      {"a report version's text", [] { return static_cast<QDialog*>(frmReportConfig); },
       [](QWidget* w) {
         // The version dialog opens only after a report is picked on the versions page.
         child<QTabWidget>(w, QStringLiteral("pcReportConfig"))->setCurrentIndex(2);
         ASSERT_TRUE(clickRow(child<TDataGrid>(w, QStringLiteral("dbgReportsForVer")), QStringLiteral("CatElName"),
                              QStringLiteral("0503127")));
         click(w, QStringLiteral("tlbtnAdd"));
       },
       "frmReportVersionDialog", [](QWidget*) {}, "edtReportVersionText", QStringLiteral("7🙂"), QStringLiteral("🙂"),
       QStringLiteral("7"), "SELECT COUNT(*) FROM REPORTVERSIONS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row count before the dialog, compared after the refusal and after the save.
    const QString before = scalar(QString::fromLatin1(c.count));
    runModal(c.list(), [&](QWidget* w) {
      // The handler is set before the window opens the modal dialog.
      whenModal(QString::fromLatin1(c.dialog), [&](QWidget* d) {
        c.fill(d);
        typeText(d, QString::fromLatin1(c.edit), c.refused);
        // The edit takes the character as typed; the refusal comes only on OK.
        ASSERT_EQ(text(d, QString::fromLatin1(c.edit)), c.refused) << "typed as it is";
        click(d, QStringLiteral("btnOK"));
        // OK leaves the dialog open.
        EXPECT_TRUE(d->isVisible());
        // The message names the one character that cannot be stored.
        EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Символ «%1» не может быть сохранен").arg(c.ch)});
        // The focus returns to the edit that holds the character.
        EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, QString::fromLatin1(c.edit)));
        // The refusal stores nothing.
        EXPECT_EQ(scalar(QString::fromLatin1(c.count)), before);
        // the same dialog without the character saves
        typeText(d, QString::fromLatin1(c.edit), c.accepted);
        click(d, QStringLiteral("btnOK"));
        // Any messages shown are printed when the dialog fails to close.
        EXPECT_FALSE(d->isVisible()) << takeMessages().join(' ').toStdString();
      });
      c.open(w);
      // The window is closed so that runModal returns.
      click(w, QStringLiteral("tlbtnClose"));
    });
    // Exactly one row is added: the accepted save, and nothing from the refused attempt.
    EXPECT_EQ(scalar(QString::fromLatin1(c.count)).toInt(), before.toInt() + 1);
  }
}

}  // namespace
