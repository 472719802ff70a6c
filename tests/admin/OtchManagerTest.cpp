// The report manager and the header dialog.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QTableView>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "shell/OtchManager.h"

using namespace admintest;

namespace {

// The period of a header is passed as the day number of the first of the month.
double day(int y, int m) { return qyv::Variant::dayNumberOf(QDate(y, m, 1)); }

// Two institutions are set up, one with an apostrophe in its name to test quoting. Report 127 has
// one version in 2016 and another in 2017. The five headers pass institution, report, period, fin
// code and institution type, in that order.
class OtchManagerWindow : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    school = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
    college = addOrganization(QStringLiteral("0102000000000000"), QStringLiteral("O'Brien college"));
    r127 = addReport(QStringLiteral("127"), QStringLiteral("0503127"));
    r169 = addReport(QStringLiteral("169"), QStringLiteral("0503169"));
    // One version for 2016, another from 2017.
    dmDB->ReportVersions_Add(r127, QDateTime(QDate(2016, 1, 1), QTime()), QDateTime(QDate(2016, 12, 31), QTime()), "1");
    dmDB->ReportVersions_Add(r127, QDateTime(QDate(2017, 1, 1), QTime()), QDateTime(QDate(2017, 12, 31), QTime()), "2");
    schoolMarch = dmDB->FormHeaders_Syn(school, r127, day(2016, 3), 1, 2);
    dmDB->FormHeaders_Syn(school, r127, day(2016, 3), 2, 2);
    dmDB->FormHeaders_Syn(school, r169, day(2016, 3), 1, 2);
    collegeApril = dmDB->FormHeaders_Syn(college, r127, day(2016, 4), 2, 1);
    collegeTypeless = dmDB->FormHeaders_Syn(college, r169, day(2016, 3), 1, 0);
  }
  TDataGrid* grid() { return frmOtchManager->Grid(); }
  // One line per row, "institution report period/fin", the same form as the expected lists.
  QStringList rows() {
    QStringList out;
    const QStringList org = column(grid(), QStringLiteral("OrgName")), rep = column(grid(), QStringLiteral("ReportName")),
                      per = column(grid(), QStringLiteral("Period")), fin = column(grid(), QStringLiteral("Fincode"));
    for (int i = 0; i < org.size(); ++i) out << org[i] + QLatin1Char(' ') + rep[i] + QLatin1Char(' ') + per[i] + QLatin1Char('/') + fin[i];
    return out;
  }
  // The filter cell is a line edit inside the grid, named edtFilter plus the column. Return
  // applies its text.
  void filterBy(const char* field, const QString& value) {
    QLineEdit* e = child<QLineEdit>(grid(), QStringLiteral("edtFilter") + QLatin1String(field));
    e->setText(value);
    key(e, Qt::Key_Return);
  }
  // The column name is put into the SQL text and the id is bound. An empty string means there is
  // no such header.
  QString header(qint64 id, const char* column) {
    return scalar(QStringLiteral("SELECT %1 FROM FORMHEADERS WHERE ID = :ID").arg(QLatin1String(column)), {{"ID", id}});
  }
  qint64 school = 0, college = 0, r127 = 0, r169 = 0, schoolMarch = 0, collegeApril = 0, collegeTypeless = 0;
};

}  // namespace

// Each non-empty value over A and B gives one condition, joined with "and". Its parameter is
// numbered over the used values only, so B alone gets :F1. A leading <>, >=, <=, >, < or == picks
// the operator, and % picks LIKE. A single "=" keeps a % literal. Operator characters inside the
// value are dropped, so "a<>b<>c" binds "abc" and "'1'='1" loses its "=". Empty values give no
// condition and no parameters.
TEST_F(OtchManagerWindow, TypedConditionsBindTheirValues) {
  struct Case {
    QStringList values;  // over the fields A, B
    const char* condition;
    QStringList bound;
  } cases[] = {
      {{"<>0503127", ""}, "A <> :F1", {"0503127"}},
      {{">=5", ""}, "A >= :F1", {"5"}},
      {{"<=5", ""}, "A <= :F1", {"5"}},
      {{">5", ""}, "A > :F1", {"5"}},
      {{"<5", ""}, "A < :F1", {"5"}},
      {{"==Школа", ""}, "A = :F1", {"Школа"}},
      {{"%школ%", ""}, "A LIKE :F1", {"%школ%"}},
      {{"=шко%", ""}, "A = :F1", {"шко%"}},
      {{"a<>b<>c", ""}, "A <> :F1", {"abc"}},
      {{"O'Brien", "01.03.2016"}, "A = :F1 and B = :F2", {"O'Brien", "01.03.2016"}},
      {{"", "x' OR '1'='1"}, "B = :F1", {"x' OR '1''1"}},
      {{"", ""}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.join(QLatin1Char('|')).toStdString());
    TSqlParams params;
    EXPECT_EQ(TfrmOtchManager::BuildCondition({"A", "B"}, c.values, params), QString::fromUtf8(c.condition));
    QStringList bound;
    for (const TSqlParam& p : params) bound << p.Value.toString();
    EXPECT_EQ(bound, c.bound);
  }
}

// The filter row starts hidden, with no cell for OrgCode. miByValues shows it. Filters on several
// columns stack until their cells are cleared.
TEST_F(OtchManagerWindow, TheFilterRowNarrowsTheListAndStaysForTheNextShowing) {
  const QStringList all{"Школа 0503127 03.2016/1", "Школа 0503127 03.2016/2", "Школа 0503169 03.2016/1",
                        "O'Brien college 0503169 03.2016/1", "O'Brien college 0503127 04.2016/2"};
  runModal(frmOtchManager, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Управление отчетами"));
    EXPECT_EQ(rows().size(), 5);
    EXPECT_FALSE(grid()->FilterRowVisible());
    EXPECT_FALSE(grid()->findChild<QLineEdit*>(QStringLiteral("edtFilterOrgCode"))) << "no filter cell";
    child<QAction>(w, QStringLiteral("miByValues"))->trigger();
    EXPECT_TRUE(grid()->FilterRowVisible());
    filterBy("ReportName", QStringLiteral("<>0503127"));
    EXPECT_EQ(rows(), (QStringList{"Школа 0503169 03.2016/1", "O'Brien college 0503169 03.2016/1"}));
    filterBy("ReportName", QString());
    filterBy("OrgName", QStringLiteral("O'Brien college"));
    EXPECT_EQ(rows(), (QStringList{"O'Brien college 0503169 03.2016/1", "O'Brien college 0503127 04.2016/2"}));
    // The quote and the OR are bound as a value, so no institution matches.
    filterBy("OrgName", QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(rows(), QStringList()) << "the text is a value, never query text";
    // LIKE with a bound "%'%" matches both rows of "O'Brien college".
    filterBy("OrgName", QStringLiteral("%'%"));
    EXPECT_EQ(rows().size(), 2);
    filterBy("OrgName", QString());
    filterBy("Period", QStringLiteral("01.04.2016"));
    EXPECT_EQ(rows(), QStringList{"O'Brien college 0503127 04.2016/2"});
    // A value the column cannot take leaves the list empty, and says why.
    takeMessages();
    // A text that is not a date makes the reading fail. The list is then empty and one message is
    // shown, with the details after the "\r\r".
    filterBy("Period", QStringLiteral("апрель"));
    EXPECT_EQ(rows(), QStringList());
    const QStringList told = takeMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Значение не подходит к данным базы данных по виду или размеру\r\r"
                                                  "Подробности: ")))
        << told[0].toStdString();
    filterBy("Period", QStringLiteral("01.03.2016"));
    filterBy("Fincode", QStringLiteral("2"));
    EXPECT_EQ(rows(), QStringList{"Школа 0503127 03.2016/2"});
  });
  // On the next showing the filter and the visible row are kept. miAllReports hides the row,
  // clears every cell and shows all five headers again.
  runModal(frmOtchManager, [&](QWidget* w) {
    EXPECT_EQ(rows(), QStringList{"Школа 0503127 03.2016/2"}) << "the filter stays";
    EXPECT_TRUE(grid()->FilterRowVisible());
    child<QAction>(w, QStringLiteral("miAllReports"))->trigger();
    EXPECT_FALSE(grid()->FilterRowVisible());
    EXPECT_EQ(grid()->FilterValue(grid()->ColumnOf(QStringLiteral("Fincode"))), QString());
    EXPECT_EQ(rows(), all);
  });
}

// Delete and the toolbar button both ask first. Cancel keeps the header, OK removes it, and then
// the current row goes back to the first.
TEST_F(OtchManagerWindow, ARemovalIsAskedFor) {
  runModal(frmOtchManager, [&](QWidget* w) {
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("OrgName"), QStringLiteral("O'Brien college")));
    const qint64 head = grid()->DataSet()->fieldByName(QStringLiteral("HEADID")).asInt64();
    // The answer is queued before the key that asks the question.
    env->dialogs.answer(qyv::dbCancel);
    key(grid(), Qt::Key_Delete);
    ASSERT_EQ(env->dialogs.messages.size(), 1);
    EXPECT_EQ(env->dialogs.messages[0].text, QStringLiteral("Удалить выбранный отчет?"));
    EXPECT_EQ(env->dialogs.messages[0].defaultButton, qyv::dbCancel);
    EXPECT_EQ(header(head, "ID"), QString::number(head));
    env->dialogs.answer(qyv::dbOk);
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_EQ(header(head, "ID"), QString());
    EXPECT_EQ(rows().size(), 4);
    EXPECT_EQ(grid()->DataSet()->recNo(), 1) << "on the first row";
  });
}

TEST_F(OtchManagerWindow, TheHeaderDialogRefusesAnIdentityThatExistsAndAVersionChange) {
  // change finds the row by its full text in the list and clicks its OrgName cell. Return then
  // opens the header dialog, where edit runs.
  auto change = [&](const QString& org, const QString& report, const QString& period, const QString& fin,
                    std::function<void(QWidget*)> edit) {
    runModal(frmOtchManager, [&](QWidget*) {
      const QStringList rowsNow = rows();
      const int r = int(rowsNow.indexOf(org + QLatin1Char(' ') + report + QLatin1Char(' ') + period + QLatin1Char('/') + fin));
      ASSERT_TRUE(clickCell(grid(), r, QStringLiteral("OrgName")));
      whenModal(QStringLiteral("frmFormHeaderMod"), edit);
      key(grid(), Qt::Key_Return);
    });
  };
  const QString exists = QStringLiteral("В базе уже существует отчет с такими параметрами!");

  // Unchanged: the report's own header matches.
  change(QStringLiteral("O'Brien college"), QStringLiteral("0503127"), QStringLiteral("04.2016"), QStringLiteral("2"),
         [&](QWidget* d) {
           EXPECT_EQ(d->windowTitle(), QStringLiteral("Изменение заголовка отчета"));
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbReport"))->currentText(), QStringLiteral("0503127"));
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrganization"))->currentText(), QStringLiteral("O'Brien college"));
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrgType"))->currentText(), QStringLiteral("казенное"));
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbFin"))->currentText().left(2), QStringLiteral("2 "));
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbMonth"))->currentText(), QStringLiteral("Апрель"));
           EXPECT_EQ(text(d, QStringLiteral("edtYear")), QStringLiteral("2016"));
           click(d, QStringLiteral("btnOK"));
           EXPECT_TRUE(d->isVisible());
           EXPECT_EQ(takeMessages(), QStringList{exists});
           // Into a month of another version of the report.
           type(d, QStringLiteral("edtYear"), QStringLiteral("2017"));
           click(d, QStringLiteral("btnOK"));
           EXPECT_EQ(takeMessages(), QStringList{QStringLiteral(
                                         "Невозможно изменение периода отчета \rиз-за несовпадения версий отчета в периодах!")});
           // A year that makes no date.
           type(d, QStringLiteral("edtYear"), QStringLiteral("0"));
           click(d, QStringLiteral("btnOK"));
           ASSERT_EQ(env->dialogs.messages.size(), 1);
           EXPECT_EQ(env->dialogs.messages[0].caption, QStringLiteral("QYV"));
           takeMessages();
           EXPECT_TRUE(d->isVisible());
           click(d, QStringLiteral("btnCancel"));
         });
  // Nothing was saved, so the college's period stays April 2016.
  EXPECT_EQ(header(collegeApril, "PERIOD"), QStringLiteral("01.04.2016"));

  // Onto another header's identity: the school's March report of kind 2.
  change(QStringLiteral("Школа"), QStringLiteral("0503127"), QStringLiteral("03.2016"), QStringLiteral("1"),
         [&](QWidget* d) {
           // Index 1 is fin code 2. That would match the school's second March header, which
           // already exists.
           child<QComboBox>(d, QStringLiteral("cbFin"))->setCurrentIndex(1);
           click(d, QStringLiteral("btnOK"));
           EXPECT_EQ(takeMessages(), QStringList{exists});
           // Within the version: to May, kind 2; the list reopens on the report.
           child<QComboBox>(d, QStringLiteral("cbMonth"))->setCurrentIndex(4);
           click(d, QStringLiteral("btnOK"));
           EXPECT_FALSE(d->isVisible());
         });
  EXPECT_EQ(header(schoolMarch, "PERIOD"), QStringLiteral("01.05.2016"));
  EXPECT_EQ(header(schoolMarch, "ID_FIN"), QStringLiteral("2"));
  EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("HEADID")).asInt64(), schoolMarch);

  // A header of type 0 shows as "бюджетное" and is stored so.
  change(QStringLiteral("O'Brien college"), QStringLiteral("0503169"), QStringLiteral("03.2016"), QStringLiteral("1"),
         [&](QWidget* d) {
           EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrgType"))->currentText(), QStringLiteral("бюджетное"));
           click(d, QStringLiteral("btnOK"));
           EXPECT_FALSE(d->isVisible());
         });
  // The header stored with type 0 is saved with ORGTYPE 2, the type the dialog showed it as.
  EXPECT_EQ(header(collegeTypeless, "ORGTYPE"), QStringLiteral("2"));
}

// With no institution in the session (-1), the picker still opens on the report's institution and
// the choice is saved into the header.
TEST_F(OtchManagerWindow, ThePickedInstitutionIsTakenAlsoWithoutOneInTheSession) {
  env->session.OrganizationId = -1;
  runModal(frmOtchManager, [&](QWidget*) {
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("Period"), QStringLiteral("04.2016")));
    whenModal(QStringLiteral("frmFormHeaderMod"), [&](QWidget* d) {
      whenModal(QStringLiteral("frmSelectionDialog"), [&](QWidget* p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Выбор организации"));
        auto* picker = child<QTableView>(p, QStringLiteral("dbgSelection"));
        // Row 1 is the college, the institution of the April header.
        EXPECT_EQ(picker->currentIndex().row(), 1) << "on the report's institution";
        // Row 0 is the school. The test then expects the saved header to point at it.
        picker->setCurrentIndex(picker->model()->index(0, 2));
        click(p, QStringLiteral("tlbtnChoice"));
      });
      child<TNoDropDownBox>(d, QStringLiteral("cbOrganization"))->showPopup();
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbOrganization"))->currentText(), QStringLiteral("Школа"));
      click(d, QStringLiteral("btnOK"));
      EXPECT_FALSE(d->isVisible());
    });
    key(grid(), Qt::Key_Return);
  });
  EXPECT_EQ(header(collegeApril, "ID_ORGANIZATION"), QString::number(school));
}
