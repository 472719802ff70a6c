// The shipped forms saved, merged into and converted store the same rows
// through the batch paths (cells many to a statement, a sheet's lines read
// once for the merges into it) as through one statement at a time, on the
// embedded engine and through a Firebird server.
#include <gtest/gtest.h>


#include "FbServer.h"
#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"

using qyv::Variant;

namespace {

constexpr qint64 kOneByOne = 811, kBatch = 812;  // the institution of each path
const QDate kPeriod(2015, 3, 1);                 // a period the conversion works on

// The shipped multi-row forms (the debt statements, whose pairs the
// conversion moves lines between) and a form of single cells.
using namespace ShippedForms;
constexpr qint64 kForms[] = {Form0503127,  Form0503169D, Form0503169K,
                             Form0503769D, Form0503769K, Form0503737};

// A value of the column for the i-th line, from a few per kind, so that
// lines share keys, differ only by case or trailing blanks, or lack a value.
Variant valueOf(TFieldAttribEnum a, int i) {
  const TFieldMRDesc& d = FieldAttribDescs[a];
  const int k = i + int(a);
  if (d.TotalOp == TOT_SUM) return k % 9 == 0 ? Variant::null() : Variant(((k * 37) % 23 - 7) * 1.25 + i / 64.0);
  switch (d.FldType) {
    case FLDTYPE_ID: {
      const Variant ids[] = {Variant(qint64(11)), Variant(qint64(12)), Variant(qint64(0)), Variant::null()};
      return ids[k % 4];
    }
    case FLDTYPE_DATE: {
      const Variant dates[] = {Variant::fromDate(QDate(2015, 1, 10)), Variant::fromDate(QDate(2015, 2, 20)),
                               Variant::null()};
      return dates[k % 3];
    }
    case FLDTYPE_TEXT: {
      const Variant texts[] = {Variant(QStringLiteral("аренда")), Variant(QStringLiteral("Аренда")),
                               Variant(QStringLiteral("аренда  ")), Variant::null(), Variant(QStringLiteral("связь"))};
      return texts[k % 5];
    }
    default:
      return Variant(k % 2 ? 100.0 : 200.0);
  }
}

TFieldMR lineOf(const TFieldAttribEnumArray& select, int i, int numStr) {
  TFieldMR r;
  for (TFieldAttribEnum a : select) r[a] = valueOf(a, i);
  r[FLD_NUMGROUP] = Variant(double(1 + i % 2));
  r[FLD_NUMSTR] = Variant(double(numStr));
  return r;
}

QString textOf(const Variant& v) {
  if (v.isEmptyOrNull()) return QStringLiteral("<null>");
  if (v.kind() == Variant::Kind::Double) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

// "" when both hold the same rows, else the first that differs.
std::string difference(const QStringList& a, const QStringList& b) {
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (a.value(i) != b.value(i))
      return QStringLiteral("row %1 of %2/%3:\n%4\n%5").arg(i).arg(a.size()).arg(b.size()).arg(a.value(i), b.value(i)).toStdString();
  return std::string();
}

class BatchPaths : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    for (qint64 org : {kOneByOne, kBatch})
      ASSERT_TRUE(env.dm.ExecStatement(
          QStringLiteral("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:ID, :CODE, :NAME, 2)"),
          {{"ID", org}, {"CODE", QStringLiteral("0404%1000000000").arg(org)}, {"NAME", QStringLiteral("Учреждение")}}))
          << env.dm.GetLastError().toStdString();
  }
  void TearDown() override {
    TdmDB::SetMergeByLookup(true);
    ShippedDatabaseTest::TearDown();
  }

  // The rows of a query, values in full, sorted.
  QStringList rows(const QString& sql, qint64 org) {
    QStringList out;
    env.dm.ExecCommandRead(Variant(0), sql, {{"ORG", Variant(org)}}, [&out](qyv::fb::Query& q) {
      for (; !q.eof(); q.next()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i) fields << textOf(q.field(i));
        out << fields.join(QLatin1Char('|'));
      }
      return Variant(1);
    });
    out.sort();
    return out;
  }
  // Every stored line and cell of the institution, by report, kind of
  // support, type and cell definition code; every column of a line but the
  // ids of its header and definition.
  QStringList stored(qint64 org) {
    QStringList cols;
    env.dm.ExecCommandRead(Variant(0),
                           QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME "
                                          "= 'FORMDATAMR' ORDER BY RDB$FIELD_POSITION"),
                           {}, [&cols](qyv::fb::Query& q) {
                             for (; !q.eof(); q.next())
                               if (!q.field(0).toString().startsWith(QLatin1String("ID_FORM")))
                                 cols << QStringLiteral("D.") + q.field(0).toString();
                             return Variant(1);
                           });
    EXPECT_GT(cols.size(), 40);
    const QString from = QStringLiteral(
        " FROM %1 D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN FORMMETA M ON M.ID = D.ID_FORMMETA WHERE "
        "H.ID_ORGANIZATION = :ORG");
    return rows(QStringLiteral("SELECT 'L', H.ID_REPORT, H.ID_FIN, H.ORGTYPE, H.PERIOD, M.METACODE, ") +
                    cols.join(QStringLiteral(", ")) + from.arg(QStringLiteral("FORMDATAMR")),
                org) +
           rows(QStringLiteral("SELECT 'C', H.ID_REPORT, H.ID_FIN, H.ORGTYPE, M.METACODE, M.METANAME, M.VALTYPE, "
                               "D.VALUESTR, D.VALUEINT, D.VALUEFLT") +
                    from.arg(QStringLiteral("FORMDATA")),
                org);
  }

  TFieldAttribEnumArray columns(qint64 form, const char* field) {
    TFieldAttribEnumArray cols;
    const QString text = env.dm.Catalog_GetFieldById(QStringLiteral("REPORTS"), form, QLatin1String(field), false).toString();
    EXPECT_TRUE(StrToAttribArray(text, cols)) << text.toStdString();
    return cols;
  }

  // Each shipped form of the institution saved (cells, lines), then merged
  // into, with cell definitions made on the way, in one batch or one
  // statement at a time; what each call gave, in order.
  std::vector<qint64> saveAndMerge(qint64 org, bool batch) {
    std::vector<qint64> results;
    if (batch) {
      env.dm.NoStartEndTransaction = true;
      env.dm.StartExecuteTransaction();
    }
    for (qint64 form : kForms) {
      SCOPED_TRACE(form);
      const qint64 h = env.dm.FormHeaders_Syn(org, form, Variant::dayNumberOf(kPeriod), 2, 2);
      EXPECT_GT(h, 0) << env.dm.GetLastError().toStdString();
      QList<TFormCell> cells;
      for (int i = 0; i < 150; ++i)
        cells << TFormCell{QStringLiteral("UF_T%1").arg(i % 140), QStringLiteral("Графа %1").arg(i), i % 3,
                           QStringLiteral("%1,25").arg(i), i, i + 0.25};
      if (batch) {
        EXPECT_TRUE(env.dm.FormMetaData_SynAll(form, h, cells)) << env.dm.GetLastError().toStdString();
      } else {
        for (const TFormCell& c : cells)
          EXPECT_NE(
              env.dm.FormMetaData_Syn(form, h, c.MetaCode, c.MetaName, c.ValType, c.ValueStr, c.ValueInt, c.ValueFlt),
              -1)
              << env.dm.GetLastError().toStdString();
      }
      const TFieldAttribEnumArray select = columns(form, "SELECTCOLS"), key = columns(form, "GROUPBYCOLS");
      if (key.empty()) continue;
      qint64 metas[2] = {};
      for (int i = 0; i < 40; ++i) {
        results.push_back(metas[i % 2] = env.dm.FormMetaDataMR_Syn(form, h, QStringLiteral("GR_%1").arg(1 + i % 2),
                                                                   QStringLiteral("Группа"), 2, lineOf(select, i, i + 1),
                                                                   select));
      }
      for (int i = 0; i < 120; ++i) {
        const TFieldMR r = lineOf(select, i * 7 % 60, 100 + i);
        if (i % 3 == 2)  // a new definition among them
          results.push_back(env.dm.FormMetaDataMR_SynExt(form, h, QStringLiteral("GR_%1").arg(1 + i % 3),
                                                         QStringLiteral("Группа"), 2, r, select, key));
        else
          results.push_back(env.dm.FormDataMR_Syn(h, metas[i % 2], r, select, key));
        if (i == 60)  // a line written plainly between the merges
          results.push_back(env.dm.FormMetaDataMR_Syn(form, h, QStringLiteral("GR_1"), QStringLiteral("Группа"), 2,
                                                      lineOf(select, 3, 500), select));
      }
    }
    if (batch) {
      env.dm.IBTransactionExecute.commit();
      env.dm.NoStartEndTransaction = false;
    }
    return results;
  }

  void comparePaths() {
    const std::vector<qint64> one = saveAndMerge(kOneByOne, false);
    EXPECT_EQ(std::count(one.cbegin(), one.cend(), -1), 0) << env.dm.GetLastError().toStdString();
    EXPECT_EQ(saveAndMerge(kBatch, true), one);
    const QStringList saved = stored(kOneByOne);
    EXPECT_GT(saved.size(), 6 * 140 + 5 * 41);  // cells, saved lines and merged ones
    EXPECT_EQ(difference(stored(kBatch), saved), "");

    // the conversion moves negative amounts into the paired forms; without
    // the lookup its merges count their key's lines one by one
    TdmDB::SetMergeByLookup(false);
    EXPECT_FALSE(TUtils::Minus169_769(kOneByOne, kPeriod)) << env.dm.GetLastError().toStdString();
    TdmDB::SetMergeByLookup(true);
    EXPECT_FALSE(TUtils::Minus169_769(kBatch, kPeriod)) << env.dm.GetLastError().toStdString();
    const QStringList converted = stored(kOneByOne);
    EXPECT_NE(converted, saved);
    EXPECT_EQ(difference(stored(kBatch), converted), "");
  }
};

}  // namespace

TEST_F(BatchPaths, EmbeddedStoresWhatOneStatementAtATimeStores) { comparePaths(); }

TEST_F(BatchPaths, ServerStoresWhatOneStatementAtATimeStores) {
  // the same database, moved into a server of the test's own
  qyvtest::FbServer server;
  ASSERT_NO_FATAL_FAILURE(moveIntoServer(server, QStringLiteral("paths.fdb")));
  comparePaths();
  env.dm.DisconnectDB();
}
