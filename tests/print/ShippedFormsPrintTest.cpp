// The shipped forms printed as the entry window prints them: each opened in
// the entry controller with data, printed through the print dialog into a
// PDF file and read back with the poppler tools. The pages and their
// orientation follow each form's page setup, no page is blank, every text of
// the form and every value reaches the paper, and the plan execution's page
// looks as its kept image does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>

#include "EntryFixture.h"
#include "PrintCheck.h"
#include "ShippedDatabase.h"
#include "TestSupport.h"
#include "core/ShippedForms.h"
#include "reports/PrintDialogEx.h"

namespace {

constexpr qint64 kState = 2, kBudget = 3;
constexpr qint64 kForm127 = ShippedForms::Form0503127, kForm737 = ShippedForms::Form0503737,
                 kForm169D = ShippedForms::Form0503169D, kForm769K = ShippedForms::Form0503769K;

class ShippedFormsPrint : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    useSetInMarch2024(1);
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000000000000', "
             "'Управление образования', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, '0101000100000000', "
             "'Отдел учета', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (3, '0101000200000000', 'Школа', 2)",
             "INSERT INTO ORGREKV (ID_ORGANIZATION, INN, RUKFIO, GLBUHFIO) VALUES (2, '7701000001', 'Иванов И.И.', "
             "'Петрова А.А.')",
             "INSERT INTO ORGREKV (ID_ORGANIZATION, INN, RUKFIO, GLBUHFIO) VALUES (3, '7701000002', 'Сидоров П.П.', "
             "'Козлова Е.Е.')",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (1001, '020511000', "
             "'Расчеты по доходам', 0, 0, 2024)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1011, '130', 'Доходы от услуг', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1021, '07511302991020000130', "
             "'Прочие доходы от оказания платных услуг', 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1022, '07507020000000000244', "
             "'Прочая закупка товаров, работ и услуг', 0, 2024)",
         })
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << env.dm.GetLastError().toStdString();
    dir = qyvtest::freshDir(QStringLiteral("forms"));
  }

  std::unique_ptr<entrytest::Entry> open(qint64 org, qint64 report, int orgType) {
    env.session.OrganizationId = org;
    return entrytest::openEntry(report, 0, orgType);
  }
  static void enter(entrytest::Entry& e, const QString& code, const QString& text) {
    int row = -1, col = -1;
    e.c->Model.FieldList.GetCellCoordByCode(code, row, col);
    ASSERT_GE(row, 0) << code.toStdString();
    e.edit(col, row, text);
  }
  static int firstLine(const entrytest::Entry& e, int group) { return e.c->Model.RepHeader.FGrpList[group - 1].R1 - 1; }

  // Prints the controller's grid with the page numbering and colours given.
  QString print(entrytest::Entry& e, const QString& name, int numbering, bool colored = false) {
    const QString pdf = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    printtest::printThroughDialog(pdf, [&] { PrintControlGrid(*e.c); }, [&](TPrintDialogEx* d) {
      d->FComboBox2->setCurrentIndex(numbering);
      d->FCheckBoxColor->setChecked(colored);
      printtest::press(d, QDialogButtonBox::AcceptRole);
    });
    return pdf;
  }

  // The words of every text the printed part of the grid shows.
  static QStringList gridWords(const qyv::TAdvStringGrid& g) {
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r) {
      if (g.RowHeights(r) == 0) continue;
      for (int c = 0; c < g.ColCount(); ++c)
        if (g.ColWidths(c) > 0 && (!g.IsMergedCell(c, r) || g.IsBaseCell(c, r)))
          out += g.Cells(c, r).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    return out;
  }

  QString dir;
};

using Fill = void (*)(entrytest::Entry&);

TEST_F(ShippedFormsPrint, EachFormPrintsAsItsPageSetupSaysWithEveryTextAndValue) {
  const struct {
    const char* name;
    qint64 org, report;
    int orgType;
    Fill fill;
    int pages;
  } cases[] = {
      {"0503127", kState, kForm127, 1,
       [](entrytest::Entry& e) {
         const int r1 = firstLine(e, 1);
         e.edit(2, r1, QStringLiteral("07511302991020000130"));
         e.edit(3, r1, QStringLiteral("5000"));
         e.edit(6, r1, QStringLiteral("3000"));
         const int r2 = firstLine(e, 2);
         e.edit(2, r2, QStringLiteral("07507020000000000244"));
         e.edit(3, r2, QStringLiteral("200"));
         e.edit(5, r2, QStringLiteral("80"));
       },
       3},
      {"0503169", kState, kForm169D, 1,
       [](entrytest::Entry& e) {
         const int r1 = firstLine(e, 1);
         e.edit(0, r1, QStringLiteral("020511000"));
         e.edit(2, r1, QStringLiteral("700"));
         e.edit(4, r1, QStringLiteral("250"));
       },
       3},
      {"0503737", kBudget, kForm737, 2,
       [](entrytest::Entry& e) {
         enter(e, QStringLiteral("UF_304"), QStringLiteral("1000"));
         enter(e, QStringLiteral("UF_305"), QStringLiteral("600"));
         enter(e, QStringLiteral("UF_2104"), QStringLiteral("700"));
       },
       1},
      {"0503769", kBudget, kForm769K, 2,
       [](entrytest::Entry& e) {
         const int r2 = firstLine(e, 2);
         e.edit(0, r2, QStringLiteral("020511000"));
         e.edit(1, r2, QStringLiteral("130"));
         e.edit(2, r2, QStringLiteral("1500"));
         e.edit(6, r2, QStringLiteral("400"));
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = open(c.org, c.report, c.orgType);
    c.fill(*e);
    const QString pdf = print(*e, QString::fromLatin1(c.name), 2);
    // landscape pages as many as the form's sections, none of them blank
    const QList<QSizeF> sizes = printtest::pageSizes(pdf);
    ASSERT_EQ(sizes.size(), c.pages);
    for (const QSizeF& size : sizes) {
      EXPECT_NEAR(size.width(), 841.9, 1);
      EXPECT_NEAR(size.height(), 595.3, 1);
    }
    const QStringList pages = printtest::pageTexts(pdf);
    ASSERT_EQ(pages.size(), c.pages);
    for (int m = 1; m <= c.pages; ++m) {
      const QString number = QStringLiteral("Стр. %1/%2").arg(m).arg(c.pages);
      EXPECT_TRUE(pages[m - 1].contains(number)) << number.toStdString();
      EXPECT_GT(pages[m - 1].simplified().remove(number).size(), 20) << "page " << m;
    }
    // every word of the form, its values and the signatures among them
    const QStringList printed = printtest::words(pdf);
    const QStringList shown = gridWords(e->grid);
    for (const char* word : {"Руководитель", "Главный", "Исполнитель"}) EXPECT_TRUE(shown.contains(word)) << word;
    QStringList missing;
    for (const QString& w : shown)
      if (!printed.contains(w)) missing << w;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    EXPECT_TRUE(pages.last().contains("Руководитель"));
  }
}

// The kept image: the page of the plan execution with three values, drawn at
// 150 dots per inch with its words painted red. A deliberate change of the
// form's look writes a new one when QYV_WRITE_PRINT_REFERENCE names a file.
TEST_F(ShippedFormsPrint, ThePlanExecutionLooksAsItsKeptImageWithoutTheScreensColours) {
  auto e = open(kBudget, kForm737, 2);
  enter(*e, QStringLiteral("UF_304"), QStringLiteral("1000"));
  enter(*e, QStringLiteral("UF_305"), QStringLiteral("600"));
  enter(*e, QStringLiteral("UF_2104"), QStringLiteral("700"));
  const QString pdf = print(*e, QStringLiteral("plan"), 0);
  ASSERT_EQ(printtest::pageSizes(pdf).size(), 1);
  constexpr int dpi = 150;
  const QImage page = printtest::pageWithoutText(pdf, 1, dpi);
  if (const QByteArray out = qgetenv("QYV_WRITE_PRINT_REFERENCE"); !out.isEmpty()) page.save(QString::fromLocal8Bit(out));
  const QImage reference(QStringLiteral(QYV_FIXTURE_DIR "/0503737_page.png"));
  ASSERT_FALSE(reference.isNull());
  EXPECT_LT(printtest::differingShare(reference, page), 0.0005);
  // the computed cells' yellow only where the user asks for colours
  const QColor yellow(255, 255, 0);
  EXPECT_EQ(printtest::pixelsOfColor(pdf, 1, dpi, yellow), 0);
  EXPECT_GT(printtest::pixelsOfColor(print(*e, QStringLiteral("colored"), 0, true), 1, dpi, yellow), 200);
}

}  // namespace
