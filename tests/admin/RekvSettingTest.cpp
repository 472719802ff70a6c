// The institution requisites window.
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QTableView>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/SelectionDialog.h"
#include "shell/RekvSetting.h"

using namespace admintest;

namespace {

// The question asked when requisites are saved, about the reports of the current period.
const QString kPeriodQuestion = QStringLiteral("Обновить реквизиты внутри всех отчетов текущего периода?");
// The question asked when the institution changes with typed values unsaved.
const QString kUnsaved = QStringLiteral("Реквизиты учреждения не сохранены. Сохранить?");

// Two institutions are set up. The school gets two headers for report 127, March and April 2016,
// and only the March one is in the session's period.
class RekvSettingWindow : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    school = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
    hospital = addOrganization(QStringLiteral("0102000000000000"), QStringLiteral("Больница"));
    const qint64 report = addReport(QStringLiteral("127"), QStringLiteral("0503127"));
    // Two reports of the school: one in the session's period, one in another.
    inPeriod = dmDB->FormHeaders_Syn(school, report, qyv::Variant::dayNumberOf(QDate(2016, 3, 1)), 1, 2);
    otherPeriod = dmDB->FormHeaders_Syn(school, report, qyv::Variant::dayNumberOf(QDate(2016, 4, 1)), 1, 2);
    ASSERT_GT(inPeriod, 0);
    ASSERT_GT(otherPeriod, 0);
  }
  // Empty when the institution has no ORGREKV row yet.
  QString stored(qint64 org, const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM ORGREKV WHERE ID_ORGANIZATION = :ID").arg(QLatin1String(column)),
                  {{"ID", org}});
  }
  QString inHeader(qint64 head, const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM FORMHEADERS WHERE ID = :ID").arg(QLatin1String(column)),
                  {{"ID", head}});
  }
  // Every question must have this caption and OK as default. The queue is cleared so the next
  // check sees only new questions.
  QStringList questions() {
    QStringList out;
    for (const qyv::MessageRequest& m : env->dialogs.messages) {
      EXPECT_EQ(m.caption, QStringLiteral("Вопрос"));
      EXPECT_EQ(m.defaultButton, qyv::dbOk);
      out << m.text;
    }
    env->dialogs.messages.clear();
    return out;
  }
  static TNoDropDownBox* box(QWidget* w) { return child<TNoDropDownBox>(w, QStringLiteral("cbDefaultOrganization")); }
  qint64 school = 0, hospital = 0, inPeriod = 0, otherPeriod = 0;
};

}  // namespace

// A first Apply answered OK inserts the row and copies the head's name into the period's header
// only. A second Apply answered Cancel updates the row but not the header.
TEST_F(RekvSettingWindow, AppliedRequisitesPersistAndGoIntoTheReportsOfThePeriodWhenAsked) {
  env->session.OrganizationId = school;
  TfrmRekvSetting frm;
  runModal(&frm, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Реквизиты учреждения"));
    EXPECT_EQ(box(w)->currentText(), QStringLiteral("Школа"));
    EXPECT_EQ(text(w, QStringLiteral("edtOKPO")), QString()) << "no row yet";
    type(w, QStringLiteral("edtOKPO"), QStringLiteral("12345678"));
    type(w, QStringLiteral("edtRukFio"), QStringLiteral("Иванов Иван Иванович"));
    env->dialogs.answer(qyv::dbOk);
    click(w, QStringLiteral("btnApply"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(questions(), QStringList{kPeriodQuestion});
    EXPECT_EQ(stored(school, "OKPO"), QStringLiteral("12345678")) << "the first save inserts the row";
    EXPECT_EQ(inHeader(inPeriod, "RUKFIO"), QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(inHeader(otherPeriod, "RUKFIO"), QString()) << "only the session's period";

    // One letter more, the question declined: the row only.
    type(w, QStringLiteral("edtRukFio"), QStringLiteral("Иванов Иван Ивановичъ"));
    env->dialogs.answer(qyv::dbCancel);
    click(w, QStringLiteral("btnApply"));
    EXPECT_EQ(questions(), QStringList{kPeriodQuestion});
    EXPECT_EQ(stored(school, "RUKFIO"), QStringLiteral("Иванов Иван Ивановичъ"));
    EXPECT_EQ(inHeader(inPeriod, "RUKFIO"), QStringLiteral("Иванов Иван Иванович"));

    // Nothing typed since: OK writes nothing and asks nothing.
    dmDB->ExecStatement(QStringLiteral("UPDATE ORGREKV SET OKPO = '1' WHERE ID_ORGANIZATION = :ID"), {{"ID", school}});
    click(w, QStringLiteral("btnOK"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(questions(), QStringList());
    EXPECT_EQ(stored(school, "OKPO"), QStringLiteral("1"));
  });

  // Shown again, the window reads what is stored; Cancel asks nothing.
  TfrmRekvSetting again;
  runModal(&again, [&](QWidget* w) {
    EXPECT_EQ(text(w, QStringLiteral("edtRukFio")), QStringLiteral("Иванов Иван Ивановичъ"));
    type(w, QStringLiteral("edtOKPO"), QStringLiteral("99"));
    click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(questions(), QStringList());
  EXPECT_EQ(stored(school, "OKPO"), QStringLiteral("1"));
}

// Switching by keyboard with a typed INN asks both questions in order, and the queued answers are
// used in that order. The school's INN is saved, and the hospital shows its own empty value.
TEST_F(RekvSettingWindow, TypedValuesAreSavedForTheInstitutionTheyWereTypedFor) {
  env->session.OrganizationId = school;
  TfrmRekvSetting frm;
  runModal(&frm, [&](QWidget* w) {
    type(w, QStringLiteral("edtINN"), QStringLiteral("7701000001"));
    // Another institution by its first letter; the question is answered OK, the period's one Cancel.
    env->dialogs.answer(qyv::dbOk);
    env->dialogs.answer(qyv::dbCancel);
    typeKeys(box(w), QStringLiteral("Б"));
    EXPECT_EQ(questions(), (QStringList{kUnsaved, kPeriodQuestion}));
    EXPECT_EQ(box(w)->currentText(), QStringLiteral("Больница"));
    EXPECT_EQ(stored(school, "INN"), QStringLiteral("7701000001"));
    EXPECT_EQ(stored(hospital, "INN"), QString());
    EXPECT_EQ(text(w, QStringLiteral("edtINN")), QString()) << "the hospital's own requisites";

    // Declined, after a choice in the picker: the typed values are dropped.
    type(w, QStringLiteral("edtINN"), QStringLiteral("7702000002"));
    // This time the unsaved question is declined. The hospital's typed INN is dropped, and the
    // school's stored value is shown again.
    env->dialogs.answer(qyv::dbCancel);
    whenModal(QStringLiteral("frmSelectionDialog"), [&](QWidget* p) {
      auto* grid = child<QTableView>(p, QStringLiteral("dbgSelection"));
      // Row 0 is the school.
      grid->setCurrentIndex(grid->model()->index(0, 2));
      click(p, QStringLiteral("tlbtnChoice"));
    });
    box(w)->showPopup();
    EXPECT_EQ(questions(), QStringList{kUnsaved});
    EXPECT_EQ(box(w)->currentText(), QStringLiteral("Школа"));
    EXPECT_EQ(text(w, QStringLiteral("edtINN")), QStringLiteral("7701000001"));
    EXPECT_EQ(stored(hospital, "INN"), QString());
  });
}

// With session -1 the box starts on the first institution. The picker lists both, opens on the
// current one, and the choice decides which ORGREKV row OK writes.
TEST_F(RekvSettingWindow, ThePickedInstitutionIsTakenAlsoWithoutOneInTheSession) {
  env->session.OrganizationId = -1;
  TfrmRekvSetting frm;
  runModal(&frm, [&](QWidget* w) {
    EXPECT_EQ(box(w)->currentText(), QStringLiteral("Школа")) << "the first one";
    whenModal(QStringLiteral("frmSelectionDialog"), [&](QWidget* p) {
      EXPECT_EQ(p->windowTitle(), QStringLiteral("Выбор организации"));
      auto* grid = child<QTableView>(p, QStringLiteral("dbgSelection"));
      EXPECT_EQ(grid->model()->rowCount(), 2);
      EXPECT_EQ(grid->currentIndex().row(), 0) << "on the selected institution";
      grid->setCurrentIndex(grid->model()->index(1, 2));
      click(p, QStringLiteral("tlbtnChoice"));
    });
    box(w)->showPopup();
    EXPECT_EQ(box(w)->currentText(), QStringLiteral("Больница"));
    type(w, QStringLiteral("edtOKATO"), QStringLiteral("45000000"));
    click(w, QStringLiteral("btnOK"));
  });
  EXPECT_EQ(stored(hospital, "OKATO"), QStringLiteral("45000000"));
}

// A paste holding a letter is refused whole and a digits-only paste is taken. Typing drops letters
// one by one. Each edit in the table is typed "1А" plus thirty 2s (32 characters) and cut to its
// maximum length. For example, edtKPP keeps "1А2222222" (9) and edtOKPO keeps "1" plus nine 2s
// (10). The letter survives only where digits is false.
TEST_F(RekvSettingWindow, CodeEditsTakeDigitsOnlyAndAPasteWithAnythingElseIsRefusedWhole) {
  TfrmRekvSetting frm;
  runModal(&frm, [&](QWidget* w) {
    auto* inn = child<QLineEdit>(w, QStringLiteral("edtINN"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12a"));
    inn->paste();
    EXPECT_EQ(inn->text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("1234"));
    inn->paste();
    EXPECT_EQ(inn->text(), QStringLiteral("1234"));
    typeKeys(inn, QStringLiteral("5б6"));
    EXPECT_EQ(inn->text(), QStringLiteral("123456"));
    struct Edit {
      const char* name;
      int maxLength;
      bool digits;
    } edits[] = {{"edtOKPO", 10, true},     {"edtOKATO", 11, true},    {"edtINN", 10, true},
                 {"edtKPP", 9, false},      {"edtFNSCOD", 4, true},    {"edtOKVED", 11, false},
                 {"edtOKPOU", 10, true},    {"edtGlBK", 10, true},     {"edtINNU", 10, true},
                 {"edtRukDolg", 20, false}, {"edtIspDolg", 20, false}, {"edtIspTel", 20, false}};
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.name);
      type(w, QString::fromLatin1(e.name), QStringLiteral("1А") + QString(30, QLatin1Char('2')));
      const QString t = text(w, QString::fromLatin1(e.name));
      EXPECT_EQ(t.size(), e.maxLength);
      EXPECT_EQ(t.contains(QStringLiteral("А")), !e.digits);
    }
    click(w, QStringLiteral("btnCancel"));
  });
}
