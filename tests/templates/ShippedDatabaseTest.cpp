// The shipped configuration in a database the program makes from its
// UPDATE/ folder: the forms of the report set in the main setting, their
// template files, the control rules, the line scan of a single-cell form,
// and a database made before them that gets them on its upgrade.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "ModalSteps.h"
#include "SchemaFixture.h"
#include "ShippedUpdate.h"
#include "TestSupport.h"
#include "core/RegManager.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/fb/Dataset.h"
#include "reports/TemplateMeta.h"
#include "reports/TemplateReader.h"
#include "shell/DmShellData.h"
#include "shell/MainSetting.h"

using qyv::Variant;

namespace {

const QString kSetName = QStringLiteral("Бюджетная отчетность (месячная)");
QDate march() { return QDate(2024, 3, 1); }

QStringList rowsOf(qyv::fb::DataSource* src, const QStringList& cols) {
  QStringList out;
  qyv::fb::Dataset* ds = src->dataSet();
  if (!ds->active()) return out;
  for (ds->first(); !ds->eof(); ds->next()) {
    QStringList r;
    for (const QString& c : cols) r << ds->fieldByName(c).asString();
    out << r.join(QLatin1Char('|'));
  }
  return out;
}

// A database made by the program's creation from the program folder's
// UPDATE/, with the program folder's TEMPLATES/ and private settings.
class ShippedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString config = qyvtest::freshDir(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("QYV_MACHINE_INI", (config + QStringLiteral("/machine.ini")).toUtf8());
    previousExe_ = gAppExeName;
    gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
    QString error;
    ASSERT_TRUE(makeDatabase(&error)) << error.toStdString();
    env.session.TemplatesDir = QStringLiteral("TEMPLATES/");
  }
  void TearDown() override { gAppExeName = previousExe_; }
  virtual bool makeDatabase(QString* error) { return env.create(QStringLiteral(QYV_PROGRAM_DIR "/UPDATE"), error); }

  QString scalar(const QString& sql) { return env.dm.ExecCommand(QString(), sql).toString(); }
  void exec(const QString& sql) { ASSERT_TRUE(env.dm.ExecStatement(sql)) << env.dm.GetLastError().toStdString(); }
  QStringList forms(qint64 set, int orgType) {
    return rowsOf(env.dm.Reports_GetFromSetByPeriod(set, march(), orgType, false), {"ID"});
  }

  schematest::Env env;

 private:
  QString previousExe_;
};

// As made before the shipped configuration: a copy without it.
class EarlierDatabase : public ShippedDatabase {
 protected:
  bool makeDatabase(QString* error) override { return env.openCopy(error, schematest::Configuration::Own); }
};

}  // namespace

TEST_F(ShippedDatabase, TheMainSettingOffersTheSetOfTheShippedForms) {
  TUtils utils;
  TUtils* previousUtils = gUtils;
  gUtils = &utils;
  TDmShellData data;
  gShellData = &data;
  env.session.ReportSetId = -1;
  env.session.OrganizationId = -1;
  env.session.MonthStr = QStringLiteral("03");
  env.session.YearStr = QStringLiteral("2024");
  {
    TfrmMainSetting frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmMainSetting"), [](QWidget* w) {
      auto* sets = w->findChild<QComboBox*>(QStringLiteral("cbDefaultReportSet"));
      ASSERT_TRUE(sets);
      ASSERT_EQ(sets->count(), 1);
      EXPECT_EQ(sets->itemText(0), kSetName);
      EXPECT_EQ(sets->currentIndex(), 0);
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnMainSettingOK")), Qt::LeftButton);
    });
    EXPECT_EQ(frm.exec(), int(QDialog::Accepted));
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmMainSetting")});
  }
  gShellData = nullptr;
  gUtils = previousUtils;
  const qint64 set = ReadRegCU(RegKeyRoot, QStringLiteral("DefaultReportSet")).toLongLong();
  EXPECT_EQ(env.dm.ReportSets_GetNameById(set), kSetName);

  // every form for all types; the state institutions' and the others' by type
  EXPECT_EQ(forms(set, 0), (QStringList{"58", "55", "48", "56", "50", "57"}));
  EXPECT_EQ(forms(set, 1), (QStringList{"58", "48", "50"}));
  EXPECT_EQ(forms(set, 3), (QStringList{"55", "56", "57"}));
  EXPECT_EQ(rowsOf(env.dm.Reports_GetFromSetByPeriod(set, QDate(2015, 12, 1), 0, false), {"ID"}), QStringList());
  // each version names a template of the program folder
  const struct {
    qint64 id;
    const char* code;
    const char* file;
  } files[] = {{58, "03127", "0503127_001.xls"}, {55, "03737", "0503737_001.xls"}, {48, "3169D", "0503169D_001.xls"},
               {50, "3169K", "0503169K_001.xls"}, {56, "3769D", "0503769D_001.xls"}, {57, "3769K", "0503769K_001.xls"}};
  for (const auto& f : files) {
    EXPECT_EQ(env.dm.Catalog_GetCodeById(QStringLiteral("REPORTS"), f.id), QString::fromLatin1(f.code));
    const QFileInfo file(TemplateFileName(f.id, march()));
    EXPECT_TRUE(file.exists()) << f.file;
    EXPECT_EQ(file.fileName(), QString::fromLatin1(f.file));
    EXPECT_EQ(env.dm.Reports_GetVersionByReportIdAndPeriod(f.id, march()), QStringLiteral("001"));
  }
  // the consolidated table belongs to a form of the set
  EXPECT_TRUE(QFile::exists(QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES/s_03737_001_Исполнение плана по учреждениям.xls")));
}

TEST_F(ShippedDatabase, TheControlRulesApplyToTheSet) {
  const double period = Variant::dayNumberOf(march());
  EXPECT_EQ(env.dm.CheckSets_GetIdByReportSetAndPeriod(1, period), 1);
  const QStringList rules = rowsOf(env.dm.Checks_GetAllFromReportSetAndPeriod(1, period),
                                   {"ID", "ID_REPORT_L", "FIN_L_STR", "COND", "ID_REPORT_R", "PERIODTYPE_R", "RESTYPESTR"});
  // every rule of check set 1 the update folder ships, each once
  QStringList shipped, read;
  for (const qyvtest::ShippedRule& r : qyvtest::shippedRules())
    if (r["ID_CHECKSET"] == "1")
      shipped << QStringList{r["ID"], r["ID_REPORT_L"], r["COND"], r["ID_REPORT_R"], r["PERIODTYPE_R"]}.join('|');
  for (const QString& rule : rules) {
    const QStringList f = rule.split('|');
    read << QStringList{f[0], f[1], f[3], f[4], f[5]}.join('|');
  }
  shipped.sort();
  read.sort();
  ASSERT_EQ(read, shipped);
  EXPECT_TRUE(rules[0].startsWith("1|58|")) << rules[0].toStdString();
  // the opening debts against the closing ones of the year before
  EXPECT_TRUE(rules[9].startsWith("10|56|") && rules[9].contains("|=|56|2|")) << rules[9].toStdString();
  EXPECT_TRUE(rules[10].contains("|>=|56|0|")) << rules[10].toStdString();  // from 0503737 to 0503769
  // every left and right report of a rule is a shipped form
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM CHECKS C WHERE NOT EXISTS (SELECT 1 FROM REPORTRELATIONS R WHERE "
                   "R.ID_REPORTSET = 1 AND R.ID_REPORT = C.ID_REPORT_L) OR NOT EXISTS (SELECT 1 FROM "
                   "REPORTRELATIONS R WHERE R.ID_REPORTSET = 1 AND R.ID_REPORT = C.ID_REPORT_R)"),
            QStringLiteral("0"));
}

TEST_F(ShippedDatabase, TheLineScanOfThePlanExecutionGivesLineAndAnalyticCodes) {
  env.dm.TempFormMetaStrs_Clear();
  QString error;
  ASSERT_TRUE(SyncTemplateMeta(1, 0, 0, false, {3, 1, 4}, march(), 55, &error)) << error.toStdString();
  const QStringList lines = rowsOf(env.dm.Catalog_GetAll(QStringLiteral("TEMPFORMSTRS"), QStringLiteral("NUM_STR"),
                                                         QStringLiteral("ID_REPORT = 55")),
                                   {"CODE_STR", "CODE_STR_DOP", "NAME_STR"});
  ASSERT_EQ(lines.size(), 16) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("010|x|Доходы - всего"));
  EXPECT_EQ(lines[1], QStringLiteral("030|120|    доходы от собственности"));
  EXPECT_EQ(lines[8], QStringLiteral("210|110|    расходы на выплаты персоналу"));
  EXPECT_EQ(lines[15], QStringLiteral("500|x|Источники финансирования дефицита средств - всего"));
  // the columns the copy into other forms reads: planned, by way of payment, in all
  EXPECT_EQ(scalar("SELECT MIN(NUM_COL) || '-' || MAX(NUM_COL) || ':' || COUNT(DISTINCT NUM_COL) FROM TEMPFORMMETA "
                   "WHERE ID_REPORT = 55"),
            QStringLiteral("5-11:7"));
}

TEST_F(EarlierDatabase, GetsTheShippedFormsOnItsUpgradeOnce) {
  // the user's own set and form holding the first ids, and the version before
  for (const char* sql : {"INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '$', 'Своя')",
                          "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1, '03737', 'Своя 737', 0)",
                          "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (1, 1)"})
    exec(QString::fromUtf8(sql));
  ASSERT_EQ(env.dm.SetDBVersion(QStringLiteral("00001")), QStringLiteral("00001"));
  env.session.UpdateDir = QStringLiteral(QYV_PROGRAM_DIR "/UPDATE/");
  const auto state = [&] {
    return QStringList{
        scalar("SELECT LIST(ID || ':' || CATELCODE, ' ') FROM (SELECT ID, CATELCODE FROM REPORTS ORDER BY ID)"),
        scalar("SELECT LIST(R.ID_REPORT, ' ') FROM (SELECT X.ID_REPORT FROM REPORTRELATIONS X JOIN REPORTSETS S ON "
               "S.ID = X.ID_REPORTSET WHERE S.CATELNAME = '" + kSetName + "' ORDER BY 1) R"),
        scalar("SELECT COUNT(*) FROM REPORTVERSIONS"), scalar("SELECT COUNT(*) FROM CHECKS"),
        scalar("SELECT COUNT(*) FROM CHECKRELATIONS C JOIN REPORTSETS S ON S.ID = C.ID_REPORTSET WHERE S.CATELNAME = '" +
               kSetName + "'"),
        scalar("SELECT LIST(ID_REPORT) FROM REPORTRELATIONS WHERE ID_REPORTSET = 1")};
  };
  TUpdInst u;
  ASSERT_TRUE(u.UpdateDB(false, false, false)) << u.GetLastError().toStdString();
  EXPECT_EQ(u.GetLastError(), QStringLiteral("Обновление базы данных успешно выполнено!"));
  // the form whose code the user's form took stays out; the user's set keeps its own form
  const QStringList after = state();
  EXPECT_EQ(after, (QStringList{"1:03737 48:3169D 50:3169K 56:3769D 57:3769K 58:03127", "48 50 56 57 58", "5",
                                 QString::number(qyvtest::shippedRules().size()), "1", "1"}));
  // the ids the program gives next lie beyond the shipped ones
  EXPECT_EQ(env.dm.Catalog_Add(QStringLiteral("REPORTS"), QStringLiteral("09999"), QStringLiteral("Новая"), QString(),
                               0, 0, -1),
            59);
  exec("DELETE FROM REPORTS WHERE ID = 59");
  // as the administrator's command does: on a connection of its own
  ASSERT_TRUE(env.dm.DisconnectDB());
  ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
  TUpdInst again;
  ASSERT_TRUE(again.UpdateDB(true, false, false)) << again.GetLastError().toStdString();
  EXPECT_EQ(state(), after) << "a second run adds nothing";
}
