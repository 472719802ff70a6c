// A tree with consolidations saved on the way down: each institution's
// figures are summed once, by the nearest stored report: a body's
// consolidated report stands for the institutions below it, an entered one
// counts beside theirs. The same set gives the sums, the lines, the
// breakdown and the consolidated table, and what the window says it sums.
#include <QDir>
#include <QRegularExpression>

#include "ExchangeManagers.h"
#include "TestSupport.h"
#include "TotalFixture.h"
#include "core/Utils.h"
#include "exchange/ExportControl.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/ImportControl.h"
#include "exchange/XMLManager.h"
#include "reports/TemplateMeta.h"
#include "reports/TotalSave.h"

using namespace totaltest;

namespace {

// The superior 500 above the body 501 (its sibling 700); below the body 601
// (itself the body of 611) and 602. Kind 2, UF_1: 601 10 (budget), 611 20
// (autonomous), 700 300, and the body's own entered 1000.
class CountedOnce : public TotalDb {
 protected:
  // The institution's consolidation of a report, kind (sheet) and type.
  std::unique_ptr<Total> of(qint64 org, qint64 report, int sheet, int type) {
    return consolidate(report, sheet, type, org);
  }
  QString uf1(qint64 org, int sheet, int type) { return of(org, kCells, sheet, type)->cell(2, 6); }
  // Every report of the body saved, "Да" to replacing what it entered.
  void saveAll(qint64 org) {
    auto t = of(org, kCells, 0, 2);
    env.dialogs.answer(qyv::dbYes);
    ASSERT_TRUE(SaveAllConsolidated(*t->c)) << env.dm.GetLastError().toStdString();
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_TRUE(env.dialogs.messages[0].text.endsWith(QStringLiteral("Заменить его данными свода?")));
    env.dialogs.messages.clear();
  }
  static TFieldAttribEnumArray attribs(const char* list) {
    TFieldAttribEnumArray a;
    StrToAttribArray(QString::fromLatin1(list), a);
    return a;
  }
  QStringList marked() {
    return rows("SELECT ID_ORGANIZATION, ID_REPORT, ID_FIN, ORGTYPE FROM FORMHEADERS WHERE ISTOTAL = 1 ORDER BY 1, 2, "
                "3, 4");
  }
};

}  // namespace

TEST_F(CountedOnce, EveryInstitutionIsSummedOnceByItsNearestStoredReport) {
  storeCells();
  struct Sums {
    const char* what;
    QString all, budget, autonomous, kind4, body;  // of the superior (kind 2, all types ...), of the body
    QString sources;
  };
  const auto check = [&](const Sums& s) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(QStringList({uf1(kAbove, 0, 0), uf1(kAbove, 0, 2), uf1(kAbove, 0, 3), uf1(kAbove, 1, 0),
                           uf1(kOrg, 0, 0)}),
              QStringList({s.all, s.budget, s.autonomous, s.kind4, s.body}));
    EXPECT_EQ(of(kAbove, kCells, 0, 0)->c->SourcesText(), s.sources);
  };
  // nothing consolidated yet: the body's entered report and all below it
  check({"entered only", "1330,00", "1310,00", "20,00", "40,50", "30,00",
         "Сводится по 4 учреждениям: 4 введенных отчета"});
  EXPECT_TRUE(marked().isEmpty());

  // 601 consolidates its autonomous 611: its consolidated header stands for
  // 611, its entered budget one still counts
  {
    auto t = of(kSub1, kCells, 0, 3);
    ASSERT_TRUE(t->c->WriteDataToDB());
    EXPECT_TRUE(env.dialogs.messages.isEmpty());  // nothing of its own replaced
  }
  EXPECT_EQ(marked(), QStringList({"601|901|2|3"}));
  check({"601 consolidated", "1330,00", "1310,00", "20,00", "40,50", "30,00",
         "Сводится по 4 учреждениям: 1 сводный отчет, 3 введенных отчета"});

  // the body saves all its reports over what it entered: the superior sums
  // the leaves' and the sibling's entered figures once (the figures
  // doubled before: 360 with 10 and 20 counted twice)
  saveAll(kOrg);
  EXPECT_EQ(marked(), QStringList({"501|901|2|2", "501|901|2|3", "501|901|4|1", "501|901|4|2", "601|901|2|3"}));
  EXPECT_EQ(storedOf(kOrg, 2, 2), QStringList({"UF_1|0|0|10", "UF_2|0|0|1", "UI_3|0|3|0", "US_4|0|0|0"}));
  // the body's two consolidated reports (budget and autonomous) cover the
  // three institutions below it
  check({"body consolidated", "330,00", "310,00", "20,00", "40,50", "30,00",
         "Сводится по 4 учреждениям: 2 сводных отчета, 1 введенный отчет"});

  // the body's own consolidation is not taken by its own saved one
  EXPECT_EQ(of(kOrg, kCells, 0, 2)->c->SourcesText(), QStringLiteral("Сводится по 1 учреждению: 1 введенный отчет"));
}

TEST_F(CountedOnce, TheBreakdownAndTheConsolidatedTableTakeTheSameInstitutions) {
  storeCells();
  lines(kSub1, 2, 2, {qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(kKosgu211)}, {FLD_SUM1, Variant(4.0)},
                                                                  {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}))});
  lines(kSibling, 2, 2, {qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(kKosgu211)}, {FLD_SUM1, Variant(7.0)},
                                                                     {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}))});
  saveAll(kOrg);
  const double period = periodDay();
  const QString mask = env.dm.Organizations_GetSubordinatesMask(kAbove);
  ASSERT_EQ(mask, QStringLiteral("0101%"));
  // "code|kind|type|value" of what a query gives
  const auto listed = [&](qyv::fb::DataSource* src, const QStringList& columns) {
    QStringList out;
    qyv::fb::Dataset& ds = *src->dataSet();
    EXPECT_TRUE(ds.active()) << env.dm.GetLastError().toStdString();
    for (ds.first(); ds.active() && !ds.eof(); ds.next()) {
      QStringList r;
      for (const QString& c : columns) r << ds.fieldByName(c).asString();
      out << r.join(QLatin1Char('|'));
    }
    return out;
  };

  // the breakdown of UF_1 (kind 2, all types): the body's two consolidated
  // headers and the sibling, 10 + 20 + 300
  env.dm.LinkData(QStringLiteral("Alter4"));
  EXPECT_EQ(listed(env.dm.TotalData_GetByMetaCode(kAbove, kCells, period, 2, 0, mask, QStringLiteral("UF_1"), 2, false),
                   {"ORGCODE", "ORGTYPE", "VALUE1"}),
            QStringList({"0101000100000000|2|10", "0101000100000000|3|20", "0101000200000000|2|300"}));

  // the table: one row per institution, kind, type and line, the same three
  // for UF_1 (template column 3, line 7) of kind 2
  QString error;
  ASSERT_TRUE(SyncTemplateMeta(1, 1, 0, false, {2, 1, 2}, env.session.GetPeriod(), kCells, &error))
      << error.toStdString();
  env.dm.LinkData(QStringLiteral("Alter2"));
  EXPECT_EQ(listed(env.dm.TableData_GetAll(kAbove, kCells, period, mask, {3}), {"ID_ORGANIZATION", "ID_FIN", "ORGTYPE",
                                                                                 "NUM_STR", "SUM1"})
                .filter(QRegularExpression(QStringLiteral("^\\d+\\|2\\|\\d\\|7\\|"))),
            QStringList({"501|2|2|7|10", "501|2|3|7|20", "700|2|2|7|300"}));
  // the lines: the body's consolidated 4 and the sibling's 7
  EXPECT_EQ(listed(env.dm.TableDataMR_GetAll(kAbove, kLines, period, mask, attribs(kLineCols), attribs(kLineGroupBy)),
                   {"ID_ORGANIZATION", "ID_FIN", "ORGTYPE", "SUM1"}),
            QStringList({"501|2|2|4", "700|2|2|7"}));
  env.dm.UnlinkData();
  // and the consolidation of the lines the same
  EXPECT_EQ(of(kAbove, kLines, 0, 0)->texts(3, 2, 5), QStringList({"211||11,00|0,00|11,00", "Итого||11,00|0,00|"}));

  // a leaf has nobody below it, a body nobody when no one matches
  EXPECT_TRUE(env.dm.Organizations_GetSubordinatesMask(kSub11).isEmpty());
  exec("DELETE FROM FORMHEADERS WHERE ID_ORGANIZATION = 611");
  exec("DELETE FROM ORGANIZATIONS WHERE ID = 611");
  EXPECT_TRUE(env.dm.Organizations_GetSubordinatesMask(kSub1).isEmpty());
}

// The body's consolidation reaches its superior through the exchange file,
// where the leaves' own reports are also stored: it stands for them there as
// it did in the body's database. A file without the mark, as a program
// before it wrote one, gives an entered report, which counts beside them.
TEST_F(CountedOnce, AConsolidationThatCameThroughTheExchangeCountsOnce) {
  storeCells();
  saveAll(kOrg);
  const QStringList consolidated = marked();
  const TExchangeManagers managers;
  const QString folder = qyvtest::freshDir(QStringLiteral("exchange")) + QLatin1Char('/');
  TExportControl exporter;
  ASSERT_TRUE(exporter.ExecuteExport(folder, false, kOrg, EXPORT_XML)) << exporter.GetLastError().toStdString();
  const QStringList files = QDir(folder).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString file = folder + files.first();

  // the superior's database: the leaves' reports, and the body's as it imports them
  const auto importAtTheTop = [&](const QByteArray& xml) {
    ASSERT_TRUE(qyvtest::writeFile(file, xml));
    exec("DELETE FROM FORMHEADERS WHERE ID_ORGANIZATION = 501");
    env.session.OrganizationId = kAbove;
    TImportControl importer(kAbove);
    ASSERT_TRUE(importer.ExecuteImport(file, false, nullptr, 50, 0)) << importer.GetLastError().toStdString();
  };
  const QByteArray written = qyvtest::readFile(file);
  ASSERT_NO_FATAL_FAILURE(importAtTheTop(written));
  EXPECT_EQ(marked(), consolidated);
  EXPECT_EQ(uf1(kAbove, 0, 0), QStringLiteral("330,00")) << "601 and 611 once, by the body's report";
  EXPECT_EQ(of(kAbove, kCells, 0, 0)->c->SourcesText(),
            QStringLiteral("Сводится по 4 учреждениям: 2 сводных отчета, 1 введенный отчет"));

  QByteArray unmarked = written;
  unmarked.replace(" ISTOTAL=\"1\"", "");
  ASSERT_NE(unmarked, written);
  ASSERT_NO_FATAL_FAILURE(importAtTheTop(unmarked));
  EXPECT_EQ(marked(), QStringList());
  EXPECT_EQ(uf1(kAbove, 0, 0), QStringLiteral("360,00")) << "an entered report of the body counts beside its leaves";
}

// The caption agrees its words with each figure: one (1, 21, 101), two to
// four (2, 22, 34) and five and more, the teens among them (5, 11, 14, 111).
TEST(ConsolidationCaption, AgreesItsWordsWithEachFigure) {
  const struct {
    int institutions, consolidated, entered;
    const char* text;
  } cases[] = {
      {1, 0, 1, "Сводится по 1 учреждению: 1 введенный отчет"},
      {21, 1, 20, "Сводится по 21 учреждению: 1 сводный отчет, 20 введенных отчетов"},
      {101, 21, 22, "Сводится по 101 учреждению: 21 сводный отчет, 22 введенных отчета"},
      {2, 2, 0, "Сводится по 2 учреждениям: 2 сводных отчета"},
      {34, 4, 3, "Сводится по 34 учреждениям: 4 сводных отчета, 3 введенных отчета"},
      {9, 2, 1, "Сводится по 9 учреждениям: 2 сводных отчета, 1 введенный отчет"},
      {11, 11, 0, "Сводится по 11 учреждениям: 11 сводных отчетов"},
      {14, 5, 14, "Сводится по 14 учреждениям: 5 сводных отчетов, 14 введенных отчетов"},
      {111, 12, 112, "Сводится по 111 учреждениям: 12 сводных отчетов, 112 введенных отчетов"},
      {0, 0, 0, "Сводится по 0 учреждениям: отчетов нет"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TTotalControl::SourcesText(c.institutions, c.consolidated, c.entered), QString::fromUtf8(c.text));
}
