// The consolidated table of every shipped form over the entered reports of
// the superior body's institutions, read back by xlrd and LibreOffice: the
// codes are text cells as the entry grid shows them (leading zeros, all 20
// digits), the sums number cells.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "ReadBack.h"
#include "ShippedFormsEntered.h"
#include "platform/xls/XLSFile.h"
#include "reports/TotalTable.h"

using namespace shippedentered;

namespace {

class ShippedTableCodes : public ShippedFormsEntered {};

// The table template of a form: the shipped one of 0503737, the test's own of the others.
QString tableOf(const Form& f) {
  if (f.report == ShippedForms::Form0503737)
    return QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES/s_03737_001_Исполнение плана по учреждениям.xls");
  return QStringLiteral(QYV_TABLE_FIXTURES "/s_%1_001_Коды.xls").arg(QString::fromLatin1(f.name).right(5));
}

}  // namespace

TEST_F(ShippedTableCodes, CodesAreTextCellsAsTheGridShowsThemSumsNumberCells) {
  ASSERT_NO_FATAL_FAILURE(enterAll());
  env.session.OrganizationId = kSuperior;
  QTemporaryDir out;
  QStringList files;
  for (const Form& f : kForms) {
    qyv::TXLSFile x;
    ASSERT_TRUE(x.OpenFile(tableOf(f))) << f.name << ": " << x.GetLastError().toStdString();
    QString error;
    ASSERT_TRUE(FillTotalTable(x, f.report, kSuperior, env.session.GetPeriod(), &error)) << f.name << ": "
                                                                                         << error.toStdString();
    files << out.filePath(QString::fromLatin1(f.name) + QStringLiteral(".xls"));
    ASSERT_TRUE(x.SaveToFile(files.last())) << x.GetLastError().toStdString();
  }
  QString error;
  const QJsonObject all = qyvtest::readBack(files, &error);
  ASSERT_FALSE(all.isEmpty()) << error.toStdString();

  // The codes each form's entry grid shows, by the table column that writes them.
  struct Expected {
    qint64 report;
    QMap<QString, QStringList> codes;  // column code: the texts its cells may hold
    int rows;                          // data rows at least
  };
  const QStringList debtKosgu = {"130", "221", ""};
  const Expected expected[] = {
      {ShippedForms::Form0503127,
       {{"FIN", {"1"}}, {"CODE_STR", {"010", "200", "500"}}, {"KBK", {kKbkRevenue, kKbkRevenue2, kKbkExpense, kKbkSource}},
        {"KBK(1,1,3)", {"000", "710"}}, {"ORGTYPE", {"1 Казенное"}}},
       4},
      {ShippedForms::Form0503169D,
       {{"ACCD", {"020511000"}}, {"ACCDF", {"120511000"}}, {"KOSGU", debtKosgu}, {"STR1", {"Договор 0012", ""}}},
       3},
      {ShippedForms::Form0503169K, {{"ACCD", {"030221000"}}, {"ACCDF", {"130221000"}}, {"KOSGU", debtKosgu}}, 3},
      {ShippedForms::Form0503737,
       {{"FIN", {"2"}},
        {"CODE_STR", {"010", "030", "200", "210", "450", "500"}},
        {"CODE_STR_DOP", {"120", "110", "x"}},
        {"ORGTYPE", {"2 Бюджетное"}}},
       6},
      {ShippedForms::Form0503769D, {{"ACCD", {"020511000"}}, {"ACCDF", {"220511000"}}, {"KOSGU", debtKosgu}}, 3},
      {ShippedForms::Form0503769K, {{"ACCD", {"030221000"}}, {"ACCDF", {"230221000"}}, {"KOSGU", debtKosgu}}, 3},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const Form& f = kForms[i];
    SCOPED_TRACE(f.name);
    const Expected& want = expected[i];
    ASSERT_EQ(want.report, f.report);
    const QJsonObject book = all[files[i]].toObject();
    const QJsonObject sheet = book.begin()->toObject();  // the data sheet comes first
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    const auto at = [&](int r, int c) { return cells[QStringLiteral("%1,%2").arg(r).arg(c)].toArray(); };
    // below the directives the titles, then the marker row naming the
    // columns, where the data start
    qyv::TXLSFile t;
    ASSERT_TRUE(t.OpenFile(tableOf(f)));
    int markerRow = 1;
    while (t.CellText(markerRow, 1).trimmed().startsWith(QLatin1Char('#'))) ++markerRow;
    ++markerRow;
    QMap<int, QString> columns;
    for (int c = 1; c <= t.MaxCol(); ++c)
      if (const QString code = t.CellText(markerRow, c).trimmed().toUpper(); !code.isEmpty()) columns[c - 1] = code;
    const int first = markerRow - 1;
    int sums = 0, rows = 0;
    for (int r = first; !at(r, 0).isEmpty(); ++r, ++rows)
      for (auto it = columns.begin(); it != columns.end(); ++it) {
        const QString& code = it.value();
        const QJsonArray got = at(r, it.key());
        SCOPED_TRACE(QStringLiteral("row %1, %2").arg(r + 1).arg(code).toStdString());
        if (code.startsWith(QLatin1String("SUM"))) {
          ASSERT_FALSE(got.isEmpty());
          EXPECT_EQ(got[0].toString(), QStringLiteral("number"));
          EXPECT_EQ(qyvtest::shownText(sheet, r, it.key()).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                    got[1].toDouble());
          ++sums;
          continue;
        }
        if (!want.codes.contains(code)) continue;
        const QString text = got.isEmpty() ? QString() : got[1].toString();
        if (!got.isEmpty()) EXPECT_EQ(got[0].toString(), QStringLiteral("text"));
        EXPECT_TRUE(want.codes[code].contains(text)) << text.toStdString();
        EXPECT_EQ(qyvtest::shownText(sheet, r, it.key()), text);
      }
    EXPECT_GE(rows, want.rows);
    EXPECT_GE(sums, rows) << "the sums of every row";
  }
}
