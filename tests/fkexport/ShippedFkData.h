/*
 * Seeds a test database with one institution, its details and catalog rows, then stores March 2024
 * data for several forms through the data manager. Seed must run before StoreReports, because the
 * stored lines refer to catalog elements by fixed IDs and StoreLines and StoreCells tie every
 * header to kOrg. SetSession fills a session for the same institution and month. Any failed insert
 * or store stops the calling test through a gtest assertion.
 */
#pragma once
// The data of the shipped forms that the Treasury golden files hold: the
// institution and the catalog elements they name (Seed), and the stored
// reports of March 2024 (StoreReports). Shared by the export tests, which
// write the golden files from it, and the import tests, which read them back.
#include <gtest/gtest.h>

#include "core/DBManager.h"
#include "core/FieldAttrib.h"
#include "core/Session.h"
#include "reports/FieldEntity.h"

namespace shippedfk {

using qyv::Variant;

// Matches the ORGANIZATIONS row inserted by Seed and is used for every stored form header.
constexpr qint64 kOrg = 501;

// Builds one stored line: the group number is stored as a double under FLD_NUMGROUP, and each
// given field is then set. A later duplicate field overwrites the earlier one.
inline TFieldMR line(int group, std::initializer_list<std::pair<TFieldAttribEnum, Variant>> values) {
  TFieldMR r;
  r[FLD_NUMGROUP] = Variant(static_cast<double>(group));
  for (const auto& [a, v] : values) r[a] = v;
  return r;
}

// The session of the shipped set for March 2024 at the institution.
inline void SetSession(TSession& s) {
  s.TemplatesDir = QStringLiteral("TEMPLATES/");
  s.ReportSetId = 1;
  s.ReportSet = QStringLiteral("Бюджетная отчетность (месячная)");
  s.OrganizationId = kOrg;
  s.MonthStr = QStringLiteral("03");
  s.YearStr = QStringLiteral("2024");
}

// The catalog elements the stored reports name.
inline void SeedCatalogs(TdmDB& dm) {
  // The IDs inserted here (accounts 101 to 103, KOSGU 11 to 13, KBK 21 and 22) are the ones
  // StoreReports refers to.
  for (const char* sql : {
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
    ASSERT_TRUE(dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << dm.GetLastError().toStdString();
}

inline void Seed(TdmDB& dm) {
  // The ORGREKV row supplies the source code 00312, the OKATO code and the signatories' names and
  // phone.
  for (const char* sql : {
           "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
           "'Школа', 'Школа номер один', 0)",
           "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, OKATO, RUKFIO, GLBUHFIO, ISPFIO, ISPDOLG, ISPTEL) VALUES "
           "(501, '00312', '45382000', 'Иванов И.И.', 'Петрова П.П.', 'Сидоров С.С.', 'Бухгалтер', '123-45-67')"})
    ASSERT_TRUE(dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << dm.GetLastError().toStdString();
  SeedCatalogs(dm);
}

// Gets the header ID for the institution, report, period, kind of support and type, and asserts it
// is positive. Each line is then stored with the columns listed in the report's SELECTCOLS. A
// result of -1 fails the test.
inline void StoreLines(TdmDB& dm, double period, qint64 report, qint64 fin, int type, const QList<TFieldMR>& lines) {
  const qint64 h = dm.FormHeaders_Syn(kOrg, report, period, fin, type);
  ASSERT_GT(h, 0) << dm.GetLastError().toStdString();
  TFieldAttribEnumArray select;
  StrToAttribArray(dm.Catalog_GetFieldById("REPORTS", report, "SELECTCOLS", false).toString(), select);
  for (const TFieldMR& l : lines)
    ASSERT_NE(dm.FormMetaDataMR_Syn(report, h, "US_1", "US_1", 0, l, select), -1) << dm.GetLastError().toStdString();
}

// Single-value forms always use header type 2. Each cell code is passed as both code arguments
// with its value.
inline void StoreCells(TdmDB& dm, double period, qint64 report, qint64 fin, const QList<QPair<QString, double>>& cells) {
  const qint64 h = dm.FormHeaders_Syn(kOrg, report, period, fin, 2);
  ASSERT_GT(h, 0) << dm.GetLastError().toStdString();
  for (const auto& [code, value] : cells)
    ASSERT_NE(dm.FormMetaData_Syn(report, h, code, code, 2, QString(), 0, value), -1);
}

inline void StoreReports(TdmDB& dm, double period) {
  // 0503127: revenues, expenses, sources
  StoreLines(dm, period, 58, 1, 1,
             {line(1, {{FLD_CODESTR, Variant("010")}, {FLD_KBK, Variant(qint64(21))}, {FLD_SUM1, Variant(5000.0)},
                       {FLD_SUM2, Variant(4000.0)}, {FLD_SUM6, Variant(4000.0)}}),
              line(2, {{FLD_CODESTR, Variant("200")}, {FLD_KBK, Variant(qint64(22))}, {FLD_SUM1, Variant(3000.0)},
                       {FLD_SUM2, Variant(2500.5)}, {FLD_SUM6, Variant(2500.5)}}),
              line(3, {{FLD_CODESTR, Variant("500")}, {FLD_SUM1, Variant(-2000.0)}, {FLD_SUM2, Variant(-1499.5)}})});
  // 0503169, debit and credit: the KOSGU code 561 reads 001 from 2021
  StoreLines(dm, period, 48, 1, 1,
             {line(1, {{FLD_ACCD, Variant(qint64(101))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM1, Variant(100.0)},
                       {FLD_SUM2, Variant(50.0)}, {FLD_SUM9, Variant(150.0)}}),
              line(1, {{FLD_ACCD, Variant(qint64(103))}, {FLD_KOSGU, Variant(qint64(12))}, {FLD_SUM1, Variant(7.5)}})});
  // Report 50 holds the credit part of 0503169, next to report 48 above.
  StoreLines(dm, period, 50, 1, 1,
             {line(1, {{FLD_ACCD, Variant(qint64(102))}, {FLD_KOSGU, Variant(qint64(13))}, {FLD_SUM1, Variant(20.0)}})});
  // 0503769 of kind 2: a line whose only figure is last year's (column 12)
  StoreLines(dm, period, 56, 2, 2,
             {line(1, {{FLD_ACCD, Variant(qint64(101))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM1, Variant(10.0)}}),
              line(1, {{FLD_ACCD, Variant(qint64(103))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM12, Variant(9.0)}})});
  // 0503737 of kinds 2 and 4
  StoreCells(dm, period, 55, 2, {{"UF_304", 1000.0}, {"UF_305", 600.0}, {"AF_309", 600.0}, {"AF_310", 400.0}});
  // The same report 55 gets a second header under kind of support 4.
  StoreCells(dm, period, 55, 4, {{"UF_404", 200.0}, {"AF_410", 200.0}});
}

}  // namespace shippedfk
