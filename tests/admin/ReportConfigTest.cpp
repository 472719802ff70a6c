// The report configuration window and the version dialog.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/CatalogDialog.h"
#include "shell/ReportConfig.h"

using namespace admintest;

namespace {

// Tests of the report configuration window, each run on its own empty configuration; the helpers
// reach the window's widgets by their object names.
class ReportConfigWindow : public Fixture {
 protected:
  // The window is tried on an empty configuration.
  ReportConfigWindow() { configuration = schematest::Configuration::Own; }
  // Looks up a data grid of the window by its object name.
  static TDataGrid* grid(QWidget* w, const char* name) { return child<TDataGrid>(w, QString::fromLatin1(name)); }
  // Whether the toolbar shows the button.
  static bool onToolbar(QWidget* w, const char* name) {
    // The button is found through the toolbar's actions: the widget of each action is compared by
    // object name, and that action's visibility is what the toolbar shows.
    auto* bar = child<QToolBar>(w, QStringLiteral("tbList"));
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) && bar->widgetForAction(a)->objectName() == QLatin1String(name)) return a->isVisible();
    // No action carries a widget of that name, so the test is marked failed and the button counts
    // as hidden.
    ADD_FAILURE() << "no button " << name;
    return false;
  }
  // The tests use page 1 for the report sets and page 2 for the report versions.
  static void page(QWidget* w, int index) { child<QTabWidget>(w, QStringLiteral("pcReportConfig"))->setCurrentIndex(index); }
  // One version through the dialog: the dates and the text; true when saved.
  static bool version(QWidget* d, const QDate& from, const QDate& to, const QString& ver) {
    // Both dates and the version text are set before OK, so each case checks one complete entry.
    child<QDateTimeEdit>(d, QStringLiteral("dtpReportVersionDateFrom"))->setDate(from);
    child<QDateTimeEdit>(d, QStringLiteral("dtpReportVersionDateTo"))->setDate(to);
    type(d, QStringLiteral("edtReportVersionText"), ver);
    click(d, QStringLiteral("btnOK"));
    // The dialog hides only when OK has saved the entry; a refused entry leaves it open with a
    // message.
    return !d->isVisible();
  }
};

}  // namespace

// A report is added through the catalog dialog, edited, and deleted from the reports grid, with no
// message shown along the way.
TEST_F(ReportConfigWindow, AReportIsAddedChangedAndRemoved) {
  runModal(frmReportConfig, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Конфигурация отчетов"));
    EXPECT_EQ(child<QWidget>(w, QStringLiteral("tlbtnAdd"))->property("text").toString(), QStringLiteral("Добавить отчет"));
    // On the reports page the include and exclude buttons are hidden; they belong to the sets
    // page.
    EXPECT_FALSE(onToolbar(w, "tlbtnInclude"));
    EXPECT_FALSE(onToolbar(w, "tlbtnExclude"));
    TDataGrid* reports = grid(w, "dbgReports");
    // The handler is set before Insert opens the dialog, because the modal dialog holds the test
    // until it closes.
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      EXPECT_EQ(child<QLabel>(d, QStringLiteral("lblCatElType"))->text(), QStringLiteral("Шаблон отчета"));
      EXPECT_EQ(child<QLabel>(d, QStringLiteral("lblCatElSubType"))->text(), QStringLiteral("Для учреждений"));
      EXPECT_FALSE(child<QWidget>(d, QStringLiteral("edtCatElNameShort"))->isVisible());
      // The subtype list offers four entries.
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbCatElSubType"))->count(), 4);
      type(d, QStringLiteral("edtCatElCode"), QStringLiteral("1270099"));
      type(d, QStringLiteral("edtCatElName"), QStringLiteral("0503127"));
      // Type index 1 and subtype index 2 are read back below as the display texts of the new row.
      child<QComboBox>(d, QStringLiteral("cbCatElType"))->setCurrentIndex(1);
      child<QComboBox>(d, QStringLiteral("cbCatElSubType"))->setCurrentIndex(2);
      click(d, QStringLiteral("btnOK"));
    });
    key(reports, Qt::Key_Insert);
    // The typed code has seven digits, yet the row is found by 12700: the test expects the stored
    // code cut to five digits.
    ASSERT_TRUE(clickRow(reports, QStringLiteral("CatElCode"), QStringLiteral("12700")));
    qyv::fb::Dataset* ds = reports->DataSet();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELTYPESTR")).asString(), QStringLiteral("С множ строками"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELSUBTYPESTR")).asString(), QStringLiteral("Для бюдж/автоном"));

    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      // Editing opens on the stored subtype, index 2, and moves it to index 1.
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbCatElSubType"))->currentIndex(), 2);
      child<QComboBox>(d, QStringLiteral("cbCatElSubType"))->setCurrentIndex(1);
      click(d, QStringLiteral("btnOK"));
    });
    // Return on the current row opens the same dialog for editing.
    key(reports, Qt::Key_Return);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CATELSUBTYPESTR")).asString(), QStringLiteral("Для казенных"));
    // Delete removes the row without any message, as the empty message list at the end confirms.
    key(reports, Qt::Key_Delete);
    EXPECT_TRUE(reports->IsEmpty());
    EXPECT_EQ(takeMessages(), QStringList());
  });
}

// Sets are added without a code, each report enters a set only once, and exclude, delete and
// rename act on the selected rows.
TEST_F(ReportConfigWindow, ASetIsAddedWithoutACodeAndTakesAReportOnce) {
  const qint64 r127 = addReport(QStringLiteral("127"), QStringLiteral("0503127"));
  addReport(QStringLiteral("169"), QStringLiteral("0503169"));
  runModal(frmReportConfig, [&](QWidget* w) {
    // On the sets page the Add button is relabelled for sets, and the include and exclude buttons
    // appear.
    page(w, 1);
    EXPECT_EQ(child<QWidget>(w, QStringLiteral("tlbtnAdd"))->property("text").toString(), QStringLiteral("Добавить набор"));
    EXPECT_TRUE(onToolbar(w, "tlbtnInclude"));
    EXPECT_TRUE(onToolbar(w, "tlbtnExclude"));
    TDataGrid* sets = grid(w, "dbgReportSets");
    TDataGrid* all = grid(w, "dbgReportsForSet");
    TDataGrid* inSet = grid(w, "dbgReportsInSet");
    // Both sets go through the catalog dialog with its code and type rows hidden.
    for (const char* name : {"Годовая отчетность", "Квартальная отчетность"}) {
      whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
        EXPECT_FALSE(child<QWidget>(d, QStringLiteral("edtCatElCode"))->isVisible()) << "no code is asked";
        EXPECT_FALSE(child<QWidget>(d, QStringLiteral("cbCatElType"))->isVisible());
        type(d, QStringLiteral("edtCatElName"), QString::fromUtf8(name));
        click(d, QStringLiteral("btnOK"));
        EXPECT_FALSE(d->isVisible());
      });
      click(w, QStringLiteral("tlbtnAdd"));
    }
    // LIST(DISTINCT) yields "$" alone only when every stored set has that code.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(DISTINCT CATELCODE) FROM REPORTSETS")), QStringLiteral("$"));
    ASSERT_TRUE(clickRow(sets, QStringLiteral("CatElName"), QStringLiteral("Квартальная отчетность")));
    // The report is picked from the list of all reports while the second set is current in the
    // upper grid.
    ASSERT_TRUE(clickRow(all, QStringLiteral("CatElName"), QStringLiteral("0503127")));
    click(w, QStringLiteral("tlbtnInclude"));
    EXPECT_EQ(column(inSet, QStringLiteral("CatElName")), QStringList{"0503127"});
    // recNo counts from 1; after the include, the current set is still the one clicked before it.
    EXPECT_EQ(column(sets, QStringLiteral("CatElName"))[sets->DataSet()->recNo() - 1],
              QStringLiteral("Квартальная отчетность")) << "the page comes back on the set";
    ASSERT_TRUE(clickRow(all, QStringLiteral("CatElName"), QStringLiteral("0503127")));
    // A second include of the same report is refused with one message and leaves the set's list
    // unchanged.
    click(w, QStringLiteral("tlbtnInclude"));
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Отчет уже включен в данный набор!")});
    EXPECT_EQ(column(inSet, QStringLiteral("CatElName")), QStringList{"0503127"});
    // The other set holds nothing; a click on it shows that.
    ASSERT_TRUE(clickRow(sets, QStringLiteral("CatElName"), QStringLiteral("Годовая отчетность")));
    // The lower grid follows the set that is current in the upper grid.
    EXPECT_TRUE(inSet->IsEmpty());
    ASSERT_TRUE(clickRow(sets, QStringLiteral("CatElName"), QStringLiteral("Квартальная отчетность")));
    ASSERT_TRUE(clickRow(inSet, QStringLiteral("CatElName"), QStringLiteral("0503127")));
    click(w, QStringLiteral("tlbtnExclude"));
    EXPECT_TRUE(inSet->IsEmpty());
    // Exclude removes the relation row from the database, not only from the grid.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REPORTRELATIONS WHERE ID_REPORT = :R"), {{"R", r127}}),
              QStringLiteral("0"));

    // Deleting removes the set selected in the upper grid; a change keeps the "$".
    ASSERT_TRUE(clickRow(sets, QStringLiteral("CatElName"), QStringLiteral("Годовая отчетность")));
    // Delete acts on the current set of the upper grid, even after the lower grids have been
    // clicked.
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_EQ(column(sets, QStringLiteral("CatElName")), QStringList{"Квартальная отчетность"});
    whenModal(QStringLiteral("frmCatalogDialog"), [&](QWidget* d) {
      EXPECT_EQ(text(d, QStringLiteral("edtCatElName")), QStringLiteral("Квартальная отчетность"));
      type(d, QStringLiteral("edtCatElName"), QStringLiteral("Квартальные отчеты"));
      click(d, QStringLiteral("btnOK"));
    });
    // Edit opens the dialog filled from the current set.
    click(w, QStringLiteral("tlbtnEdit"));
    EXPECT_EQ(column(sets, QStringLiteral("CatElName")), QStringList{"Квартальные отчеты"});
    EXPECT_EQ(takeMessages(), QStringList());
  });
  // After the window closes, the renamed set still has the code "$".
  EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(CATELCODE) FROM REPORTSETS")), QStringLiteral("$"));
  // The code row of the shared dialog is back for the catalogs.
  EXPECT_FALSE(child<QWidget>(frmCatalogDialog, QStringLiteral("edtCatElCode"))->isHidden());
}

// Versions are checked against their text and dates, and the template file for a date follows from
// the version that covers it.
TEST_F(ReportConfigWindow, VersionsWithTheirDatesDecideTheTemplateOfAPeriod) {
  const qint64 report = addReport(QStringLiteral("12700"), QStringLiteral("0503127"));
  runModal(frmReportConfig, [&](QWidget* w) {
    // Page 2 shows the versions of the report picked in its upper grid.
    page(w, 2);
    ASSERT_TRUE(clickRow(grid(w, "dbgReportsForVer"), QStringLiteral("CatElName"), QStringLiteral("0503127")));
    TDataGrid* versions = grid(w, "dbgReportVersions");
    struct Case {
      QDate from, to;
      const char* ver;
      const char* message;  // "" saved
    } cases[] = {
        {QDate(2016, 1, 1), QDate(2016, 12, 31), "", "Не указана версия отчета!"},
        {QDate(2016, 1, 2), QDate(2016, 1, 1), "1", "Дата начала должна быть меньше или равна дате окончания!"},
        {QDate(2016, 1, 1), QDate(2016, 12, 31), "1", ""},
        {QDate(2017, 1, 1), QDate(2017, 12, 31), "2", ""},
        {QDate(2018, 1, 1), QDate(2018, 1, 1), "3", ""},
        {QDate(2017, 6, 1), QDate(2018, 6, 1), "4", "Ошибка при добавлении версии отчета!"},
    };
    // Traced through: the first case has no text and the second starts after it ends, so both are
    // refused; the 2016 and 2017 versions and the single day 2018-01-01 are saved; 2017-06-01 to
    // 2018-06-01 overlaps versions 2 and 3, so it is refused, and three versions remain.
    for (const Case& c : cases) {
      // Failures are labelled with the version text of the case.
      SCOPED_TRACE(c.ver);
      whenModal(QStringLiteral("frmReportVersionDialog"), [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление версии"));
        // The start date of a new version is preset to today.
        EXPECT_EQ(child<QDateTimeEdit>(d, QStringLiteral("dtpReportVersionDateFrom"))->date(), QDate::currentDate());
        // A case with a message expects the dialog to stay open; a case without one expects it to
        // close.
        EXPECT_EQ(version(d, c.from, c.to, QString::fromUtf8(c.ver)), *c.message == 0);
      });
      click(w, QStringLiteral("tlbtnAdd"));
      // Each refused case shows exactly its own message, and each saved case shows none.
      EXPECT_EQ(takeMessages(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
    EXPECT_EQ(column(versions, QStringLiteral("Ver")).size(), 3);
    // The file name joins the report code and the version covering the date with an underscore and
    // adds .xls: 12700 with version 1 gives 12700_1.xls.
    EXPECT_EQ(dmDB->Template_GetFileName(report, QDate(2016, 3, 1)), QStringLiteral("12700_1.xls"));
    EXPECT_EQ(dmDB->Template_GetFileName(report, QDate(2017, 3, 1)), QStringLiteral("12700_2.xls"));
    EXPECT_EQ(dmDB->Template_GetFileName(report, QDate(2018, 1, 1)), QStringLiteral("12700_3.xls"));

    // The first version reaches back into 2015; the last one goes.
    ASSERT_TRUE(clickRow(versions, QStringLiteral("Ver"), QStringLiteral("1")));
    whenModal(QStringLiteral("frmReportVersionDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование версии"));
      // The edit dialog is filled from the clicked version.
      EXPECT_EQ(child<QDateTimeEdit>(d, QStringLiteral("dtpReportVersionDateTo"))->date(), QDate(2016, 12, 31));
      EXPECT_TRUE(version(d, QDate(2015, 1, 1), QDate(2016, 12, 31), QStringLiteral("1")));
    });
    // A double click on the current row opens the edit dialog whose handler is set above.
    QTest::mouseDClick(versions->viewport(), Qt::LeftButton, {},
                       versions->visualRect(versions->currentIndex()).center());
    // Once version 1 starts at 2015-01-01, a date in March 2015 finds its template.
    EXPECT_EQ(dmDB->Template_GetFileName(report, QDate(2015, 3, 1)), QStringLiteral("12700_1.xls"));
    ASSERT_TRUE(clickRow(versions, QStringLiteral("Ver"), QStringLiteral("3")));
    click(w, QStringLiteral("tlbtnDelete"));
    // With no version covering the date, no file name is returned.
    EXPECT_EQ(dmDB->Template_GetFileName(report, QDate(2018, 1, 1)), QString());
  });
}

// The search works on the grid clicked last, even when that grid is on another page.
TEST_F(ReportConfigWindow, SearchWaitsForAClickOnAGridOfThePage) {
  addReport(QStringLiteral("127"), QStringLiteral("0503127"));
  addReport(QStringLiteral("169"), QStringLiteral("0503169"));
  runModal(frmReportConfig, [&](QWidget* w) {
    page(w, 1);
    // The last click before the search falls on a grid of page 1.
    ASSERT_TRUE(clickRow(grid(w, "dbgReportsForSet"), QStringLiteral("CatElName"), QStringLiteral("0503127")));
    page(w, 2);
    TDataGrid* reports = grid(w, "dbgReportsForVer");
    QLineEdit* box = frmReportConfig->SearchBox();
    type(w, QStringLiteral("edtReportSearch"), QStringLiteral("169"));
    click(w, QStringLiteral("tlbtnSearch"));
    // The search acts on the page-1 grid, so the page-2 grid keeps its first row.
    EXPECT_EQ(reports->DataSet()->recNo(), 1) << "the last click was on the other page";
    // The search box keeps the window's normal background.
    EXPECT_EQ(box->palette().color(QPalette::Base), w->palette().color(QPalette::Base));
    // This click makes the page-2 grid the one the search works on.
    ASSERT_TRUE(clickRow(reports, QStringLiteral("CatElName"), QStringLiteral("0503127")));
    click(w, QStringLiteral("tlbtnSearch"));
    // The same search now moves the current row to the report whose name holds 169.
    EXPECT_EQ(reports->DataSet()->fieldByName(QStringLiteral("CATELNAME")).asString(), QStringLiteral("0503169"));
  });
}
