/*
 * Sets up the Treasury export tests by extending the shipped-database test. SetUp fills a session
 * for report set 7, organization 501 and March 2024, inserts catalog rows, registers forms 901 and
 * 902 and stores their data, so every test starts from the same rows. run writes a template text
 * in CP1251, empties the output folder, runs TFKExport and collects each output file both raw and
 * decoded into Output. linesBlock and cellsBlock prepend the header lines a template block needs
 * for each form.
 */
#pragma once
// The Treasury export tests' world: a copy of the database the program's
// creation makes, with one institution and its requisites, a monthly report
// set holding a multi-row form (901) and a single-value form (902, its
// template in the program folder's TEMPLATES/), a few catalog elements and
// stored data of March 2024; and a run of a template text over it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "exchange/ExportControl.h"
#include "exchange/ExportFK.h"
#include "exchange/FSManager.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"

namespace fktest {

using qyv::Variant;

// These ids match the rows SetUp inserts: the organization, the two forms, three accounts, two
// KOSGU entries, two KBK entries and three KVR entries.
constexpr qint64 kOrg = 501;
constexpr qint64 kLines = 901, kCells = 902;
constexpr qint64 kAcc020111 = 101, kAcc030404 = 102, kAcc040110 = 103;
constexpr qint64 kKosgu211 = 11, kKosgu221 = 13;
constexpr qint64 kKbk130 = 21, kKbk180 = 22;
// kKvrDash has the code "24-4" and kKvrLong the seven-character code "1234567".
constexpr qint64 kKvr244 = 41, kKvrDash = 42, kKvrLong = 43;

// Builds one stored row. The group number goes into FLD_NUMGROUP as a double, then each given
// field is set, with a later pair overriding an earlier one for the same field.
inline TFieldMR line(int group, std::initializer_list<std::pair<TFieldAttribEnum, Variant>> values) {
  TFieldMR r;
  r[FLD_NUMGROUP] = Variant(static_cast<double>(group));
  for (const auto& [a, v] : values) r[a] = v;
  return r;
}

// A run's result: the files by name, their text with CR LF read as "\n".
struct Output {
  // The file names Run returned, in its own order.
  QStringList names;
  QString error;
  // Text decoded from CP1251, while raw keeps the bytes for checks on encoding and line ends.
  QMap<QString, QString> files;
  QMap<QString, QByteArray> raw;
  // The lines between "#$" and the "#" that ends each section (every line
  // of a file without sections).
  QStringList rows(const QString& name) const {
    // Empty lines are dropped first, so blank lines never appear in the result.
    const QStringList all = files.value(name).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without any "#$" line, the whole file counts as rows.
    if (!all.contains(QStringLiteral("#$"))) return all;
    QStringList out;
    // in starts false, so lines before the first "#$" are dropped, and any "#" line other than
    // "#$" closes a section. For example, "a", "#$", "b", "#", "c" give only "b".
    bool in = false;
    for (const QString& l : all) {
      if (l == QLatin1String("#$")) in = true;
      else if (l.startsWith(QLatin1Char('#'))) in = false;
      else if (in) out << l;
    }
    return out;
  }
};

class FkExport : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE stops SetUp when the base fixture could not prepare the database
    // copy.
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    templates = ownProgramFolder();
    outDir = env.dir + QStringLiteral("/out");
    QDir().mkpath(outDir);
    // The single-value form's workbook is copied from the fixtures; form 902's version row names
    // this file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_FK_FIXTURES "/cells_001.xls"), templates + "cells_001.xls"));
    TSession& s = env.session;
    // These fields select the report set, organization and period that the export and period()
    // work from.
    s.ReportSetId = 7;
    s.ReportSet = QStringLiteral("Бюджетная отчетность (месячная)");
    s.OrganizationId = kOrg;
    s.MonthStr = QStringLiteral("03");
    s.YearStr = QStringLiteral("2024");
    org.Id = kOrg;
    // Matches ORGTYPE 2 in the ORGANIZATIONS row below.
    org.OrgType = 2;
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
             "'Школа', 'Школа номер один', 2)",
             "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, OKATO, RUKFIO, GLBUHFIO, ISPFIO, ISPDOLG, ISPTEL) VALUES "
             "(501, '00312', '45382000', 'Иванов И.И.', 'Петрова П.П.', 'Сидоров С.С.', 'Бухгалтер', '123-45-67')",
             "INSERT INTO REPORTSETS (ID, CATELNAME) VALUES (7, 'Бюджетная отчетность (месячная)')",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (101, '020111000', "
             "'Расчеты', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (102, '030404000', "
             "'Внутренние', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (103, '040110180', "
             "'Доходы', 0, 0, 2024)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (11, '211', 'Оплата', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (13, '221', 'Связь', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (21, '71000000000000000130', 'КБК', "
             "0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (22, '71000000000000000180', 'КБК', "
             "1, 2024)",
             "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (41, '244', 'Закупка')",
             "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (42, '24-4', 'Закупка')",
             "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (43, '1234567', 'Длинный')"})
      exec(QString::fromUtf8(sql));
    // Form 901 has type 1 and a SELECTCOLS list naming the fields its rows carry. Form 902 has
    // type 0 and no list, which is stored as NULL.
    addReport(kLines, 1, QStringLiteral("lines_001.xls"),
              QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_KBK,FLD_KOSGU,FLD_ACCD,FLD_KVR,FLD_DK,FLD_SUM1,FLD_SUM2,FLD_SUM3,FLD_SUM12"));
    addReport(kCells, 0, QStringLiteral("cells_001.xls"));
    // Four rows are in group 1, one in group 2 and one in group 3. The group-1 rows include a
    // negative sum, a sum of -0.004, a row with no sums and a text holding "|" and a line break.
    storeLines({
        line(1, {{FLD_KBK, Variant(kKbk130)}, {FLD_KOSGU, Variant(kKosgu211)}, {FLD_ACCD, Variant(kAcc020111)},
                 {FLD_KVR, Variant(kKvr244)}, {FLD_DK, Variant("Первая")}, {FLD_SUM1, Variant(1000.5)},
                 {FLD_SUM2, Variant(400.0)}}),
        line(1, {{FLD_KBK, Variant(kKbk130)}, {FLD_KOSGU, Variant(kKosgu221)}, {FLD_ACCD, Variant(kAcc030404)},
                 {FLD_KVR, Variant(kKvrDash)}, {FLD_SUM1, Variant(-7.0)}, {FLD_SUM3, Variant(-0.004)}}),
        line(1, {{FLD_KBK, Variant(kKbk180)}, {FLD_KOSGU, Variant(kKosgu211)}, {FLD_ACCD, Variant(kAcc040110)},
                 {FLD_KVR, Variant(kKvrLong)}}),
        line(1, {{FLD_KBK, Variant(kKbk180)}, {FLD_KOSGU, Variant(kKosgu211)}, {FLD_ACCD, Variant(kAcc020111)},
                 {FLD_DK, Variant("Вторая|с\nпереводом")}, {FLD_SUM1, Variant(30.0)}, {FLD_SUM12, Variant(9.0)}}),
        line(2, {{FLD_KBK, Variant(kKbk130)}, {FLD_KOSGU, Variant(kKosgu211)}, {FLD_ACCD, Variant(kAcc020111)},
                 {FLD_SUM1, Variant(55.0)}}),
        line(3, {{FLD_KBK, Variant(kKbk130)}, {FLD_SUM12, Variant(9.0)}}),
    });
    // UF_2 is left unstored, and UF_5 is stored as zero.
    storeCells({{"UF_1", 100.0}, {"UF_3", 20.25}, {"UF_4", 5.0}, {"UF_5", 0.0}});
  }

  void exec(const QString& sql, const TSqlParams& params = {}) {
    // On failure, the message carries the statement and the database's last error.
    ASSERT_TRUE(env.dm.ExecStatement(sql, params)) << sql.toStdString() << ": " << env.dm.GetLastError().toStdString();
  }
  // The day number of the session's period, as passed to FormHeaders_Syn.
  double period() const { return Variant::dayNumberOf(env.session.GetPeriod()); }

  void addReport(qint64 id, int type, const QString& file, const QString& select = QString()) {
    // The code is "0503" followed by the id, so 901 gives "0503901", and the name is "Форма 901".
    exec(QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, SELECTCOLS) VALUES "
                        "(:ID, :CODE, :NAME, :TYPE, 0, :SEL)"),
         {{"ID", id}, {"CODE", QStringLiteral("0503%1").arg(id)}, {"NAME", QStringLiteral("Форма %1").arg(id)},
          {"TYPE", type}, {"SEL", select.isEmpty() ? Variant::null() : Variant(select)}});
    // A single version 001, valid from 2010 to 2099 so that March 2024 falls inside, naming the
    // form's file.
    exec(QStringLiteral("INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES (:ID, "
                        ":REP, '2010-01-01', '2099-12-31', '001', :FILE)"),
         {{"ID", id}, {"REP", id}, {"FILE", file}});
    // Linking the form to report set 7 places it in the session's set.
    exec(QStringLiteral("INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (:ID, 7)"), {{"ID", id}});
  }
  void storeLines(const QList<TFieldMR>& lines) {
    // The header of form 901 for the organization and period. An id of 0 or less means failure.
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, kLines, period(), 2, 2);
    ASSERT_GT(h, 0) << env.dm.GetLastError().toStdString();
    TFieldAttribEnumArray select;
    // SELECTCOLS is read back from REPORTS and parsed, so the rows are stored with the same column
    // list the form declares.
    StrToAttribArray(env.dm.Catalog_GetFieldById("REPORTS", kLines, "SELECTCOLS", false).toString(), select);
    // A return of -1 marks a failed row store.
    for (const TFieldMR& l : lines)
      ASSERT_NE(env.dm.FormMetaDataMR_Syn(kLines, h, "UF_1", "UF_1", 0, l, select), -1)
          << env.dm.GetLastError().toStdString();
  }
  void storeCells(const QList<QPair<QString, double>>& cells) {
    const qint64 h = env.dm.FormHeaders_Syn(kOrg, kCells, period(), 2, 2);
    ASSERT_GT(h, 0) << env.dm.GetLastError().toStdString();
    // Each cell is stored under its code, and -1 means the store failed.
    for (const auto& [code, value] : cells)
      ASSERT_NE(env.dm.FormMetaData_Syn(kCells, h, code, code, 2, QString(), 0, value), -1);
  }

  // The template text (lines joined by line breaks) written as the program
  // reads it, then run.
  Output run(const QStringList& lines) {
    // The template file is rewritten before every run, so each test sees only its own text.
    QFile t(templates + "FK_EXPORT.TXT");
    EXPECT_TRUE(t.open(QIODevice::WriteOnly));
    // Encoded to CP1251, with CR LF after every line including the last.
    t.write(qyv::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    t.close();
    // Old files are removed first, so the collected output comes from this run only.
    for (const QString& f : QDir(outDir).entryList(QDir::Files)) QFile::remove(QDir(outDir).filePath(f));
    TFKExport engine(env.dm, env.session);
    Output out;
    // Run returns the names of the files it wrote, and LastError is read right after it.
    out.names = engine.Run(org, templates + "FK_EXPORT.TXT", outDir);
    out.error = engine.LastError();
    // Only files directly in outDir are read. Each is kept raw and also decoded, with CR LF turned
    // into "\n".
    for (const QString& f : QDir(outDir).entryList(QDir::Files)) {
      QFile file(QDir(outDir).filePath(f));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      out.raw[f] = bytes;
      QString text = qyv::fromCp1251(bytes);
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      out.files[f] = text;
    }
    return out;
  }

  // A block of the multi-row form's group 1 with the body lines given.
  static QStringList linesBlock(const QString& form, const QStringList& body) {
    // Header lines naming form 901, FINID 2 and group 1, followed by the body.
    return QStringList{QStringLiteral("#FK_FORM=") + form, QStringLiteral("#REPORTID=901"), QStringLiteral("#FINID=2"),
                       QStringLiteral("#NUM_GROUP=1")} +
           body;
  }
  static QStringList cellsBlock(const QString& form, const QStringList& body) {
    // Header lines naming form 902 and FINID 2 with its INPUT_RANGE, INPUT_STRS and INPUT_SUMS
    // settings, followed by the body.
    return QStringList{QStringLiteral("#FK_FORM=") + form, QStringLiteral("#REPORTID=902"), QStringLiteral("#FINID=2"),
                       QStringLiteral("#INPUT_RANGE=1,2,0"), QStringLiteral("#INPUT_STRS=2,1,3"),
                       QStringLiteral("#INPUT_SUMS=4,5")} +
           body;
  }

  // The organization passed to every run; SetUp sets its id and type.
  TOrganizationEntity org;
  // templates is the program folder that receives FK_EXPORT.TXT and the workbook; outDir receives
  // the export files.
  QString templates, outDir;
};

}  // namespace fktest
