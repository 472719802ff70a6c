#pragma once
// The XML export tests' world: a copy of the database the program's creation
// makes (the shipped forms and their set), one institution with complete
// requisites and stored reports of March 2024, the clock, the GUIDs and the
// pause before each site file fixed; and the checks of a written XML file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <pugixml.hpp>

#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "ShippedFkData.h"
#include "core/base/AppPath.h"
#include "platform/TempDir.h"
#include "exchange/ExportXml.h"
#include "platform/Cp1251.h"

namespace xmltest {

using qyv::Variant;

using shippedfk::kOrg;
using shippedfk::line;

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty when the file is well formed for pugixml (its text as UTF-8) and for
// xmllint; else what they said.
inline QString wellFormed(const QString& path, bool cp1251) {
  const QByteArray bytes = readFile(path);
  const QByteArray utf8 = cp1251 ? qyv::fromCp1251(bytes).toUtf8() : bytes;
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_buffer(utf8.constData(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) return QStringLiteral("pugixml: %1 at %2").arg(QString::fromUtf8(r.description())).arg(r.offset);
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
  if (!lint.waitForFinished(120000)) return QStringLiteral("xmllint did not finish");
  if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
    return QStringLiteral("xmllint: ") + QString::fromUtf8(lint.readAllStandardError());
  return QString();
}

class XmlExport : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    shippedfk::SetSession(env.session);
    org.Id = kOrg;
    org.OrgType = 0;  // every form of the set
    previousNow_ = TXmlExport::Now;
    previousGuid_ = TXmlExport::NewGuid;
    previousPause_ = TXmlExport::Pause;
    TXmlExport::Now = [] { return QDateTime(QDate(2024, 4, 5), QTime(14, 30, 5)); };
    TXmlExport::NewGuid = [this] {
      ++guids;
      return QUuid(QStringLiteral("{a1b2c3d4-0000-4000-8000-%1}").arg(guids, 12, 10, QLatin1Char('0')));
    };
    TXmlExport::Pause = [this](int ms) { pauses << ms; };
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
             "'Школа', 'Школа номер один', 0)",
             "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, OKATO, OKPO, INN, KPP, FNSCOD, OKVED, RUKFIO) VALUES (501, "
             "'00312', '45382000', '12345678', '7701234567', '770101001', '7701', '85.14', 'Иванов Иван Иванович')"})
      exec(QString::fromUtf8(sql));
    shippedfk::SeedCatalogs(env.dm);
    // 0503127: revenues and sources, no expenses
    storeLines(58, 1, 1,
               {line(1, {{FLD_CODESTR, Variant("010")}, {FLD_KBK, Variant(qint64(21))}, {FLD_SUM1, Variant(5000.0)},
                         {FLD_SUM2, Variant(4000.0)}, {FLD_SUM6, Variant(4000.0)}}),
                line(3, {{FLD_CODESTR, Variant("500")}, {FLD_SUM1, Variant(-2000.0)}, {FLD_SUM2, Variant(-1499.5)}})});
    // 0503169, debit only
    storeLines(48, 1, 1,
               {line(1, {{FLD_ACCD, Variant(qint64(101))}, {FLD_KOSGU, Variant(qint64(11))}, {FLD_SUM1, Variant(100.0)},
                         {FLD_SUM2, Variant(50.0)}, {FLD_SUM9, Variant(150.0)}}),
                line(1, {{FLD_ACCD, Variant(qint64(103))}, {FLD_KOSGU, Variant(qint64(12))}, {FLD_SUM1, Variant(7.5)}})});
    // 0503769 of kind 4, credit
    storeLines(57, 4, 2,
               {line(1, {{FLD_ACCD, Variant(qint64(102))}, {FLD_KOSGU, Variant(qint64(13))}, {FLD_SUM1, Variant(10.0)},
                         {FLD_SUM12, Variant(9.0)}})});
    // 0503737 of kinds 2 and 5
    storeCells(55, 2, {{"UF_304", 1000.0}, {"UF_305", 600.0}, {"AF_309", 600.0}, {"AF_310", 400.0}});
    storeCells(55, 5, {{"UF_404", 200.0}, {"AF_410", 200.0}});
    exec(QStringLiteral("UPDATE FORMHEADERS SET DATECREATE = '2024-04-02 09:00:00'"));
  }
  void TearDown() override {
    ShippedDatabaseTest::TearDown();
    TXmlExport::Now = previousNow_;
    TXmlExport::NewGuid = previousGuid_;
    TXmlExport::Pause = previousPause_;
  }

  void exec(const QString& sql, const TSqlParams& params = {}) {
    ASSERT_TRUE(env.dm.ExecStatement(sql, params)) << sql.toStdString() << ": " << env.dm.GetLastError().toStdString();
  }
  double period() const { return Variant::dayNumberOf(env.session.GetPeriod()); }
  void storeLines(qint64 report, qint64 fin, int type, const QList<TFieldMR>& lines) {
    shippedfk::StoreLines(env.dm, period(), report, fin, type, lines);
  }
  void storeCells(qint64 report, qint64 fin, const QList<QPair<QString, double>>& cells) {
    shippedfk::StoreCells(env.dm, period(), report, fin, cells);
  }
  void setRekv(const QString& column, const QString& value) {
    exec(QStringLiteral("UPDATE ORGREKV SET %1 = :V WHERE ID_ORGANIZATION = 501").arg(column), {{"V", value}});
  }
  // The files of the private temporary folder, removed before each run.
  static void clearTemp() {
    const QDir temp(qyv::privateTempDir());
    for (const QString& f : temp.entryList(QDir::Files)) QFile::remove(temp.filePath(f));
  }
  static QStringList tempFiles() { return QDir(qyv::privateTempDir()).entryList(QDir::Files); }

  TOrganizationEntity org;
  int guids = 0;
  QList<int> pauses;

 private:
  std::function<QDateTime()> previousNow_;
  std::function<QUuid()> previousGuid_;
  std::function<void(int)> previousPause_;
};

}  // namespace xmltest
