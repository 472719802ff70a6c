// The Treasury files of the shipped forms, written by the program's own
// export with the shipped template, against the files kept as the expected
// result.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "core/base/AppPath.h"
#include "core/base/TempDir.h"
#include "exchange/ExportTemplate.h"
#include "platform/Cp1251.h"

namespace {

using qyv::Variant;

constexpr qint64 kOrg = 501;

TFieldMR line(int group, std::initializer_list<std::pair<TFieldAttribEnum, Variant>> values) {
  TFieldMR r;
  r[FLD_NUMGROUP] = Variant(static_cast<double>(group));
  for (const auto& [a, v] : values) r[a] = v;
  return r;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ShippedFk : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
    previousExe_ = gAppExeName;
    gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
    TSession& s = env.session;
    s.TemplatesDir = QStringLiteral("TEMPLATES/");
    s.ReportSetId = 1;
    s.ReportSet = QStringLiteral("Бюджетная отчетность (месячная)");
    s.OrganizationId = kOrg;
    s.MonthStr = QStringLiteral("03");
    s.YearStr = QStringLiteral("2024");
    org.Id = kOrg;
    org.OrgType = 0;  // every form of the set
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
             "'Школа', 'Школа номер один', 0)",
             "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, OKATO, RUKFIO, GLBUHFIO, ISPFIO, ISPDOLG, ISPTEL) VALUES "
             "(501, '00312', '45382000', 'Иванов И.И.', 'Петрова П.П.', 'Сидоров С.С.', 'Бухгалтер', '123-45-67')",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (101, '020531000', "
             "'Расчеты по доходам', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (102, '030221000', "
             "'Расчеты по услугам связи', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (103, '020631000', "
             "'Авансы', 0, 0, 2024)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (11, '131', 'Доходы от услуг', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (12, '561', 'Увеличение', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (13, '221', 'Услуги связи', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (21, '00000000000000000130', "
             "'Доходы от услуг', 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (22, '00000000000000000244', "
             "'Закупка', 0, 2024)"})
      exec(QString::fromUtf8(sql));
    // 0503127: revenues, expenses, sources
    storeLines(58, 1, 1,
               {line(1, {{FLD_CODESTR, Variant("010")}, {FLD_KBK, Variant(qint64(21))}, {FLD_SUM1, Variant(5000.0)},
                         {FLD_SUM2, Variant(4000.0)}, {FLD_SUM6, Variant(4000.0)}}),
                line(2, {{FLD_CODESTR, Variant("200")}, {FLD_KBK, Variant(qint64(22))}, {FLD_SUM1, Variant(3000.0)},
                         {FLD_SUM2, Variant(2500.5)}, {FLD_SUM6, Variant(2500.5)}}),
                line(3, {{FLD_CODESTR, Variant("500")}, {FLD_SUM1, Variant(-2000.0)}, {FLD_SUM2, Variant(-1499.5)}})});
    // 0503169, debit and credit: the KOSGU code 561 reads 001 from 2021
    storeLines(48, 1, 1,
               {line(1, {{FLD_ACCD, Variant(qint64(101))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM1, Variant(100.0)},
                         {FLD_SUM2, Variant(50.0)}, {FLD_SUM9, Variant(150.0)}}),
                line(1, {{FLD_ACCD, Variant(qint64(103))}, {FLD_KOSGU, Variant(qint64(12))}, {FLD_SUM1, Variant(7.5)}})});
    storeLines(50, 1, 1,
               {line(1, {{FLD_ACCD, Variant(qint64(102))}, {FLD_KOSGU, Variant(qint64(13))}, {FLD_SUM1, Variant(20.0)}})});
    // 0503769 of kind 2: a line whose only figure is last year's (column 12)
    storeLines(56, 2, 2,
               {line(1, {{FLD_ACCD, Variant(qint64(101))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM1, Variant(10.0)}}),
                line(1, {{FLD_ACCD, Variant(qint64(103))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM12, Variant(9.0)}})});
    // 0503737 of kinds 2 and 4
    storeCells(55, 2, {{"UF_304", 1000.0}, {"UF_305", 600.0}, {"AF_309", 600.0}, {"AF_310", 400.0}});
    storeCells(55, 4, {{"UF_404", 200.0}, {"AF_410", 200.0}});
  }
  void TearDown() override { gAppExeName = previousExe_; }

  void exec(const QString& sql) { ASSERT_TRUE(env.dm.ExecStatement(sql)) << sql.toStdString(); }
  double period() const { return Variant::dayNumberOf(env.session.GetPeriod()); }
  void storeLines(qint64 report, qint64 fin, int type, const QList<TFieldMR>& lines) {
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, report, period(), fin, type);
    ASSERT_GT(h, 0) << env.dm.GetLastError().toStdString();
    TFieldAttribEnumArray select;
    StrToAttribArray(env.dm.Catalog_GetFieldById("REPORTS", report, "SELECTCOLS", false).toString(), select);
    for (const TFieldMR& l : lines)
      ASSERT_NE(env.dm.FormMetaDataMR_Syn(report, h, "US_1", "US_1", 0, l, select), -1)
          << env.dm.GetLastError().toStdString();
  }
  void storeCells(qint64 report, qint64 fin, const QList<QPair<QString, double>>& cells) {
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, report, period(), fin, 2);
    ASSERT_GT(h, 0) << env.dm.GetLastError().toStdString();
    for (const auto& [code, value] : cells)
      ASSERT_NE(env.dm.FormMetaData_Syn(report, h, code, code, 2, QString(), 0, value), -1);
  }

  schematest::Env env;
  TOrganizationEntity org;

 private:
  QString previousExe_;
};

TEST_F(ShippedFk, GoldenFilesOfTheShippedForms) {
  QString error;
  const QStringList names = ExportFK(org, &error);
  ASSERT_EQ(error, QString());
  ASSERT_EQ(names, QStringList({"0503127M01.TXT", "0503737M01.TXT", "0503169M01.TXT", "0503769M01.TXT"}));
  for (const QString& name : names) {
    const QByteArray made = readFile(qyv::privateTempDir() + name);
    const QByteArray expected = readFile(QStringLiteral(QYV_FIXTURE_DIR "/") + name);
    EXPECT_EQ(qyv::fromCp1251(made), qyv::fromCp1251(expected)) << name.toStdString();
  }

  // with the setting on, the line of last year's figures is written too
  env.session.ExportFK_0503769_1214_otd = true;
  ASSERT_EQ(ExportFK(org, &error).size(), 4);
  const QString f769 = qyv::fromCp1251(readFile(qyv::privateTempDir() + "0503769M01.TXT"));
  EXPECT_TRUE(f769.contains(QStringLiteral("2|020631000|131|0|0|0|0|0|0|0|0|0|9.00|0|0|\r\n"))) << f769.toStdString();
}

}  // namespace
