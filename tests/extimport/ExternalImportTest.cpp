// Import of form 0503127 from the outside budget program's workbooks: every
// sheet layout into its cells, the rows' rules, the institutions matched,
// re-import, failures rolled back, and the parameters window through exec().
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "core/DBManager.h"
#include "core/FieldAttrib.h"
#include "core/SelectionDialog.h"
#include "core/Utils.h"
#include "exchange/ExternalImportControl.h"
#include "exchange/ExternalImportMode.h"
#include "platform/Variant.h"
#include "shell/MainEntries.h"

using qyv::Variant;

namespace {

// Fixture workbooks are looked up here; the trailing slash lets a bare file name be appended, and
// the same full path appears in the expected error texts.
const QString kDir = QStringLiteral(QYV_EXTIMPORT_FIXTURES "/");
// These ids match the ORGANIZATIONS rows inserted in SetUp, so tests can pass them as the chosen
// institution or compare them with stored ID_ORGANIZATION values.
constexpr qint64 kBody = 1, kSchool = 2, kGarden = 3, kOutsider = 4;

// The text the import reports for the outsider's row in rows.xls; messages() prefixes it with the
// caption, so cases compare against "Ошибка: " plus this.
const QString kMissingOutsider = QStringLiteral(
    "В справочнике не найдено учреждение с ИНН 7709999999 (Чужая школа).\r\rДанные по этому учреждению не загружаются.");

// Rows of a query, doubles written without the locale's separator.
QStringList query(const QString& sql) {
  // Each row becomes one string of its fields joined by '|', so a whole result compares as a
  // QStringList.
  QStringList out;
  dmDB->ExecCommandRead(Variant(0), sql, {}, [&out](qyv::fb::Query& q) {
    for (; !q.eof(); q.next()) {
      QStringList fields;
      for (int i = 0; i < q.fieldCount(); ++i) {
        const Variant v = q.field(i);
        // Doubles print with up to 15 significant digits and a dot, so 1000.5 gives "1000.5" and
        // 400.0 gives "400"; a NULL KOSGU from the left join shows as an empty field, hence "||"
        // in the expectations.
        fields << (v.kind() == Variant::Kind::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString());
      }
      out << fields.join('|');
    }
    return Variant(1);
  });
  return out;
}

// institution|group|line|code|KBK|KOSGU|sums 1-8 of the report's stored lines
QStringList stored() {
  // Ordered by institution and then KBK code, so expected lists must be written in that order;
  // only headers of report 58 are read, the same report seedSchoolLine writes.
  return query(QStringLiteral(
      "SELECT H.ID_ORGANIZATION, D.NUM_GROUP, D.NUM_STR, D.CODE_STR, K.CATELCODE, G.CATELCODE, D.SUM1, D.SUM2, "
      "D.SUM3, D.SUM4, D.SUM5, D.SUM6, D.SUM7, D.SUM8 FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER "
      "LEFT JOIN KBK K ON K.ID = D.ID_KBK LEFT JOIN KOSGU G ON G.ID = D.ID_KOSGU WHERE H.ID_REPORT = 58 "
      "ORDER BY 1, 5"));
}

// Each test opens its own copy of the schema database, logs in as the body for March 2024 and
// inserts the four institutions.
class ExternalImport : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // An ASSERT in SetUp ends the test at once if the copy cannot be opened.
    ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
    env.session.OrganizationId = kBody;
    env.session.MonthStr = QStringLiteral("03");
    env.session.YearStr = QStringLiteral("2024");
    // All four rows have ORGTYPE 1; the outsider's code begins 0102, unlike the others' 0101.
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
             "(1, '0101000000000000', 'Управление', 'Управление образования', '7700000001', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
             "(2, '0101000100000000', 'Школа', 'Школа номер один', '7701234567', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
             "(3, '0101000200000000', 'Детский сад', 'Детский сад номер два', '7702000002', 1)",
             // a subordinate of another body
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
             "(4, '0102000100000000', 'Чужая школа', 'Школа другого управления', '7709999999', 1)"})
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << sql;
  }

  // Finance kind is always 1 and the period is 1 March of the given year; the 2015 cases use this
  // to reach the years in which KOSGU codes are still kept.
  bool run(const QString& file, qint64 org, bool all, int year = 2024) {
    return TExternalImportControl(kDir + file, org, all, 1, QDate(year, 3, 1)).ExecuteExternalImport();
  }
  // Each recorded dialog message becomes "caption: text", so one comparison checks both the
  // caption and the wording.
  QStringList messages() const {
    QStringList out;
    for (const qyv::MessageRequest& m : env.dialogs.messages) out << m.caption + ": " + m.text;
    return out;
  }
  // A line written before the import, as the entry window would.
  void seedSchoolLine() {
    // The header for the school, report 58 and 1 March 2024 must get a positive id before a line
    // can be attached to it.
    const qint64 h = env.dm.FormHeaders_Syn(kSchool, 58, Variant::dayNumberOf(QDate(2024, 3, 1)), 1, 1);
    ASSERT_GT(h, 0);
    TFieldAttribEnumArray select;
    // The report's SELECTCOLS are parsed into the attribute list that FormMetaDataMR_Syn uses to
    // decide which fields of the record to write.
    StrToAttribArray(env.dm.Catalog_GetFieldById("REPORTS", 58, "SELECTCOLS", false).toString(), select);
    TFieldMR r;
    // Group 1, code 10, sum 5 is a line no fixture produces, so later checks can tell whether it
    // survived or was replaced.
    r[FLD_NUMGROUP] = Variant(1.0);
    r[FLD_CODESTR] = Variant(10.0);
    r[FLD_SUM1] = Variant(5.0);
    ASSERT_NE(env.dm.FormMetaDataMR_Syn(58, h, "US_1", "US_1", 2, r, select), -1);
  }
  // Every path through the import, success or failure, must end its transaction and clear
  // NoStartEndTransaction.
  void expectDataModuleIdle() {
    EXPECT_FALSE(env.dm.NoStartEndTransaction);
    EXPECT_FALSE(env.dm.IBTransactionExecute.active());
  }

  // Holds the database copy, the session, the data module dm and the recorded dialog calls the
  // tests inspect.
  schematest::Env env;
};

TEST_F(ExternalImport, EachLayoutIntoItsCells) {
  // Every layout fixture carries this same KBK, so only the KOSGU field and the sums differ
  // between cases.
  const QString kbk = QStringLiteral("00107020100200000244");
  struct Case {
    const char* file;
    qint64 org;
    bool all;
    int year;
    const char* line;  // the one stored line after the KBK: KOSGU|sums 1-8
  };
  // Layouts 2-4 write the chosen institution's report whatever INN their
  // rows carry (theirs is the kindergarten's); layout 1 follows the row's INN.
  const Case cases[] = {
      {"l4", kSchool, false, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l3both", kSchool, false, 2024, "|1000.5|800.25|400|0|0|400|600.5|600.5"},
      {"l3", kSchool, false, 2024, "|1000.5|800.25|400|0|0|400|600.5|600.5"},
      {"l1krks", 0, true, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l1kcs18", 0, true, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l1kcs17", 0, true, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l1", 0, true, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l2kfsr", kSchool, false, 2024, "|1000.5|800.25|400|0|0|400|600.5|600.5"},
      {"l2cash", kSchool, false, 2024, "|1000.5|800.25|400|0|0|400|600.5|600.5"},
      {"l2", kSchool, false, 2024, "|1000.5|1000.5|400|0|0|400|600.5|600.5"},
      {"l1", 0, true, 2015, "226|1000.5|1000.5|400|0|0|400|600.5|600.5"},  // KOSGU kept up to 2015
  };
  // Headers are cleared before each case, and stored() joins lines to headers, so it shows only
  // this case's lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.year));
    ASSERT_TRUE(env.dm.ExecStatement("DELETE FROM FORMHEADERS"));
    // On failure the recorded messages are printed to show why the import refused.
    ASSERT_TRUE(run(QString::fromLatin1(c.file) + ".xls", c.org, c.all, c.year)) << messages().join('\n').toStdString();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2|2|29|201|") + kbk + "|" + QString::fromUtf8(c.line)});
    EXPECT_EQ(messages(), QStringList());
    expectDataModuleIdle();
    // from 2016 the KOSGU codes are neither stored nor added
    EXPECT_EQ(query("SELECT COUNT(*) FROM KOSGU WHERE CATELCODE = '226'"), QStringList{c.year > 2015 ? "0" : "1"});
  }
  // the headers: the period, the kind, institution type 1, created now and not yet loaded or accepted
  EXPECT_EQ(query("SELECT ID_ORGANIZATION, ID_REPORT, CAST(PERIOD AS VARCHAR(10)), ID_FIN, ORGTYPE, "
                  "IIF(DATECREATE IS NULL, 0, 1), IIF(DATELOAD IS NULL AND DATEACCEPT IS NULL, 0, 1) FROM FORMHEADERS"),
            QStringList{"2|58|2015-03-01|1|1|1|0"});
  // the codes missing from the catalogs were added: KBK type 1
  EXPECT_EQ(query("SELECT CATELNAME, CATELTYPE FROM KBK WHERE CATELCODE = '" + kbk + "'"),
            QStringList{kbk + "|1"});
}

TEST_F(ExternalImport, RowsMergedSkippedAndMatchedAmongSubordinates) {
  struct Case {
    const char* what;
    qint64 org;
    bool all;
    QStringList institutions;  // whose lines are stored
    QStringList messages;
  };
  // The kindergarten's single line; being institution 3, it sorts after the school's three lines.
  const QString garden = QStringLiteral("3|2|29|201|00208010200300000611||50|50|50|0|0|50|0|0");
  // The school's second group adds to its first; its first line is a new
  // group's (29) only when other institutions' rows came between.
  const auto school = [](int returning) {
    return QStringList{
        // the rows of one code added together
        QStringLiteral("2|2|30|201|00107020100200000111||0|0|6|0|0|6|-6|-6"),
        QStringLiteral("2|2|29|201|00107020100200000244||110|110|44|0|0|44|66|66"),
        QStringLiteral("2|2|%1|201|00107090100200000244||20|20|20|0|0|20|0|0").arg(returning),
    };
  };
  const Case cases[] = {
      {"all institutions", 0, true, school(29) + QStringList{garden}, {"Ошибка: " + kMissingOutsider}},
      // "Все учреждения" stands over the institution chosen
      {"all with one chosen", kGarden, true, school(29) + QStringList{garden}, {"Ошибка: " + kMissingOutsider}},
      {"the chosen one only", kSchool, false, school(30), {}},
      {"the outsider chosen", kOutsider, false, {}, {"Ошибка: " + kMissingOutsider}},
  };
  // Every case starts with no headers and no messages, since each compares the full stored list
  // and the full message list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(env.dm.ExecStatement("DELETE FROM FORMHEADERS"));
    env.dialogs.messages.clear();
    // The run succeeds exactly when some institution's lines were stored: choosing only the
    // outsider stores nothing and returns false, while the "all" cases report the outsider yet
    // still succeed.
    EXPECT_EQ(run("rows.xls", c.org, c.all), !c.institutions.isEmpty());
    EXPECT_EQ(stored(), c.institutions);
    EXPECT_EQ(messages(), c.messages);
    expectDataModuleIdle();
  }
}

TEST_F(ExternalImport, ReimportReplacesTheInstitutionsLines) {
  // The seeded line is group 1, code 10; it does not appear among the four lines after the import,
  // so the import replaced it.
  seedSchoolLine();
  ASSERT_TRUE(run("rows.xls", 0, true));
  const QStringList first = stored();
  // Four lines: three for the school and one for the kindergarten.
  ASSERT_EQ(first.size(), 4);
  ASSERT_TRUE(run("rows.xls", 0, true));
  EXPECT_EQ(stored(), first);
  // The second run reuses the two institutions' headers instead of adding new ones.
  EXPECT_EQ(query("SELECT COUNT(*) FROM FORMHEADERS"), QStringList{"2"});
}

TEST_F(ExternalImport, FailuresChangeNothing) {
  seedSchoolLine();
  const QStringList before = stored();
  const QStringList kbkBefore = query("SELECT COUNT(*) FROM KBK");
  const QStringList kosguBefore = query("SELECT COUNT(*) FROM KOSGU");
  // Each file must fail with exactly one error; year 2015 is used so the run would also have added
  // KOSGU codes, which lets the KOSGU count show the rollback.
  for (const char* file : {"notxls.xls", "truncated.xls", "missing.xls", "fail.xls"}) {
    SCOPED_TRACE(file);
    env.dialogs.messages.clear();
    // Progress calls are cleared so that last() refers to this run only.
    env.dialogs.progressCalls.clear();
    EXPECT_FALSE(run(QString::fromLatin1(file), 0, true, 2015));
    ASSERT_EQ(env.dialogs.messages.size(), 1) << messages().join('\n').toStdString();
    EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(env.dialogs.messages[0].text.isEmpty());
    EXPECT_EQ(stored(), before);
    // the codes the run added went with it
    EXPECT_EQ(query("SELECT COUNT(*) FROM KBK"), kbkBefore);
    EXPECT_EQ(query("SELECT COUNT(*) FROM KOSGU"), kosguBefore);
    ASSERT_FALSE(env.dialogs.progressCalls.isEmpty());
    EXPECT_EQ(env.dialogs.progressCalls.last().pos, -1);  // the progress window closed
    expectDataModuleIdle();
  }
}

// A sum cell that holds no sum the database keeps to the kopeck refuses the
// workbook, naming the file, the cell and what it holds; nothing is stored.
// Sums written as texts the way people write them read as ever.
TEST_F(ExternalImport, ASumThatIsNoSumRefusesTheWorkbookNamingItsCell) {
  // sums.xls holds sums written as text, which are read into the stored values shown, including
  // the negative -5000.
  ASSERT_TRUE(run("sums.xls", kSchool, false));
  EXPECT_EQ(stored(), QStringList{"2|2|29|201|00107020100200000244||1000.5|1000.5|-5000|0|0|-5000|6000.5|6000.5"});
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
  const QStringList before = stored();
  // Entries are in the order of the fixtures hostile-1 to hostile-6, so n - 1 picks the text
  // written in that file's cell.
  const QString hostile[] = {QString(40, QLatin1Char('9')), QStringLiteral("1E+308"), QStringLiteral("1e5"),
                             QStringLiteral("0.") + QString(38, QLatin1Char('0')) + QLatin1Char('1'), QStringLiteral("+"),
                             QStringLiteral(",")};
  for (int n = 1; n <= 6; ++n) {
    const QString file = QStringLiteral("hostile-%1.xls").arg(n);
    SCOPED_TRACE(file.toStdString());
    env.dialogs.messages.clear();
    EXPECT_FALSE(run(file, kSchool, false));
    // the plan is in column R of the layout, the second data row
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Ошибка: Файл %1, строка 21, ячейка R21: ").arg(kDir + file) +
                                      NotASumText(hostile[n - 1]) + QLatin1Char('.')});
    EXPECT_EQ(stored(), before);
    expectDataModuleIdle();
  }
  // sums that are formulas without results or words store nothing, and say so
  for (const char* file : {"formulas.xls", "words.xls"}) {
    SCOPED_TRACE(file);
    env.dialogs.messages.clear();
    EXPECT_FALSE(run(QString::fromLatin1(file), kSchool, false));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Сообщение: ") + NothingToImportText(kDir + QString::fromLatin1(file))});
    EXPECT_EQ(stored(), before);
  }
}

// A code the database refuses to add (its key is taken: the catalog's
// generator lags behind its rows) names the workbook's line and its code
// before the engine's text, and nothing of the file is kept.
TEST_F(ExternalImport, ARefusedCodeNamesItsLineFirst) {
  // Captured before the KBK row is inserted; the table read here holds no KBK rows, so the insert
  // cannot change it.
  const QStringList before = stored();
  // GEN_ID with step 0 reads the generator without advancing it, so this row takes the key the
  // import's first new KBK would be given.
  ASSERT_TRUE(env.dm.ExecStatement(QStringLiteral("INSERT INTO KBK (ID, CATELCODE, CATELNAME) "
                                                  "VALUES (GEN_ID(GEN_KBK_ID, 0) + 1, 'taken', 'taken')")));
  EXPECT_FALSE(run("rows.xls", 0, true));
  ASSERT_EQ(env.dialogs.messages.size(), 1) << messages().join('\n').toStdString();
  const QString text = env.dialogs.messages[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Строка 20 книги, КБК 00107020100200000244: Такая запись в базе данных "
                                             "уже есть\r\rПодробности: ")))
      << text.toStdString();
  // The name of the violated key constraint from the engine must be part of the text.
  EXPECT_TRUE(text.contains(QStringLiteral("PK_KBK"))) << text.toStdString();
  EXPECT_EQ(stored(), before);
  expectDataModuleIdle();
}

// The window of the main window's command, through its entries.
class ExternalImportWindow : public ExternalImport {
 protected:
  // The main window's entries are installed first; both the window factory and the import command
  // must be set before a test can use them.
  void SetUp() override {
    ExternalImport::SetUp();
    InstallMainEntries(entries);
    ASSERT_TRUE(entries.ExternalImportWindow && entries.ExternalImport);
  }
  TMainEntries entries;
};

TEST_F(ExternalImportWindow, ChoicesThroughThePickerImportIntoTheChosenInstitution) {
  // The test owns the dialog and gives it no parent.
  std::unique_ptr<QDialog> frm(entries.ExternalImportWindow(nullptr));
  // The next file request is answered with this path, so clicking the file-name button fills it in
  // without a real file dialog.
  env.dialogs.answerFile(kDir + "l3.xls");
  QStringList shown, picker;
  // As used here, each step is keyed by the object name of the modal window it handles, and seen()
  // lists the windows reached in order.
  ModalSteps steps;
  steps.then("frmExternalImportMode", [&](QWidget* w) {
    shown << w->windowTitle();
    for (const char* name : {"gbExternalImportModeFileName", "gbExternalImportModeSettings"})
      shown << w->findChild<QGroupBox*>(name)->title();
    for (const char* name : {"lblExternalImportModeOrg", "lblExternalImportModeFin", "lblExternalImportModePeriod"})
      shown << w->findChild<QLabel*>(name)->text();
    auto* all = w->findChild<QCheckBox*>("cbAllOrg");
    // The check box's text followed by 0 or 1 for its state; the window opens with it unchecked.
    shown << all->text() + QString::number(all->isChecked());
    auto* org = w->findChild<QComboBox*>("cbExternalImportModeOrg");
    QStringList orgs;
    for (int i = 0; i < org->count(); ++i) orgs << org->itemText(i);
    // Only the body's two subordinates are listed, neither the body nor the outsider, and none is
    // selected (index -1).
    shown << orgs.join(',') + "@" + QString::number(org->currentIndex());
    auto* fin = w->findChild<QComboBox*>("cbExternalImportModeFin");
    shown << QString::number(fin->count()) + ":" + fin->currentText();
    shown << w->findChild<QComboBox*>("cbExternalImportModeMonth")->currentText() + " " +
                 w->findChild<QLineEdit*>("edtExternalImportModeYear")->text();
    for (const char* name : {"btnExternalImportModeOK", "btnExternalImportModeCancel"})
      shown << w->findChild<QPushButton*>(name)->text();
    // "1" means OK is the default button, so Enter accepts the window.
    shown << QString::number(w->findChild<QPushButton*>("btnExternalImportModeOK")->isDefault());

    w->findChild<QPushButton*>("btnExternalImportModeFileName")->click();
    // Registered before the click on the institution box so that it is waiting when the picker
    // opens.
    steps.then("frmSelectionDialog", [&](QWidget* p) {
      auto* dlg = static_cast<TfrmSelectionDialog*>(p);
      picker << dlg->windowTitle();
      // The picker offers the same two subordinates as the combo box.
      picker << QString::number(dlg->Grid()->model()->rowCount());
      // Selects the kindergarten by its ID before pressing the choice button.
      dlg->LocateRow("ID", kGarden);
      p->findChild<QToolButton*>("tlbtnChoice")->click();
    });
    // Clicking the institution box opens the picker window rather than a drop-down list.
    QTest::mouseClick(org, Qt::LeftButton);
    // Month index 2 is March, since indexes count from 0; together with year 2025 this gives the
    // period 2025-03-01 checked at the end.
    w->findChild<QComboBox*>("cbExternalImportModeMonth")->setCurrentIndex(2);
    w->findChild<QLineEdit*>("edtExternalImportModeYear")->setText("2025");
    // After the picker closes, the combo box shows the chosen kindergarten.
    shown << org->currentText();
    w->findChild<QPushButton*>("btnExternalImportModeOK")->click();
  });
  ASSERT_EQ(frm->exec(), QDialog::Accepted);
  EXPECT_EQ(steps.seen(), QStringList({"frmExternalImportMode", "frmSelectionDialog"}));
  EXPECT_EQ(shown, QStringList({"Импорт из внешней бюджетной программы", "Имя файла", "Настройки", "Учреждение:",
                                "Вид финансового обеспечения:", "Отчетный период:", "Все учреждения0",
                                "Школа,Детский сад@-1", "1:1", "Март 2024", "OK", "Отмена", "1", "Детский сад"}));
  EXPECT_EQ(picker, QStringList({"Выбор организации", "2"}));

  // what the main window's command reads and runs
  TExternalImportArgs args;
  // The arguments are gathered from the widgets and the dialog's properties, the way the main
  // window's command reads them.
  args.fileName = frm->findChild<QLineEdit*>("edtExternalImportModeFileName")->text();
  EXPECT_EQ(args.fileName, kDir + "l3.xls");
  EXPECT_EQ(env.dialogs.fileRequests.size(), 1);
  EXPECT_EQ(env.dialogs.fileRequests.value(0).filter, QStringLiteral("xls (*.xls)"));
  args.orgId = frm->property("OrgId").toLongLong();
  args.finId = frm->property("FinId").toLongLong();
  args.allOrg = frm->findChild<QCheckBox*>("cbAllOrg")->isChecked();
  // The month index plus one, here "3", together with "2025" yields the header period 2025-03-01.
  args.period = TUtils::GeneratePeriod(
      QString::number(frm->findChild<QComboBox*>("cbExternalImportModeMonth")->currentIndex() + 1),
      frm->findChild<QLineEdit*>("edtExternalImportModeYear")->text());
  EXPECT_EQ(args.orgId, kGarden);
  EXPECT_EQ(args.finId, 1);
  ASSERT_TRUE(entries.ExternalImport(args));
  // The layout 3 line is stored under institution 3, the institution chosen in the picker.
  EXPECT_EQ(stored(), QStringList{"3|2|29|201|00107020100200000244||1000.5|800.25|400|0|0|400|600.5|600.5"});
  EXPECT_EQ(query("SELECT CAST(PERIOD AS VARCHAR(10)) FROM FORMHEADERS"), QStringList{"2025-03-01"});
}

TEST_F(ExternalImportWindow, EscapeCancelsAndNothingIsChosen) {
  std::unique_ptr<QDialog> frm(entries.ExternalImportWindow(nullptr));
  ModalSteps steps;
  // Escape closes the window as rejected.
  steps.then("frmExternalImportMode", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(frm->exec(), QDialog::Rejected);
  // A cancelled window leaves OrgId at 0, so no institution is chosen.
  EXPECT_EQ(frm->property("OrgId").toLongLong(), 0);
}

}  // namespace
