// Every shipped form, entered and saved, written from the entry window with
// "Запись в XLS" and read back by two independent readers: each cell holds
// the text the grid shows, a code (of digits or not) as a text cell, a sum
// as a number cell with a format that shows it alike.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>

#include "ReadBack.h"
#include "ShippedFormsEntered.h"
#include "core/Confirm.h"
#include "reports/InputModeLow.h"

using namespace shippedentered;

namespace {

class ShippedExport : public ShippedFormsEntered {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedFormsEntered::SetUp());
    env.session.Mode = 1;
    host.setCentralWidget(new QMdiArea);
    host.resize(1100, 700);
    qyv::setMainForm(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    if (!frmConfirm) frmConfirm = new TfrmConfirm(&host);
    // the desktop's opener does nothing here
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 0\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
  }
  void TearDown() override {
    qputenv("PATH", path);
    delete frmConfirm;
    frmConfirm = nullptr;
    qyv::setMainForm(nullptr);
    ShippedFormsEntered::TearDown();
  }

  // The form opened in the entry window of its institution, written into
  // file; the grid as the window showed it.
  void write(const Form& f, const QString& file, qyv::TAdvStringGrid& shown) {
    env.session.OrganizationId = f.org;
    TfrmInputModeLow* w = TfrmInputModeLow::Open(&host, -1);
    ASSERT_TRUE(w) << f.name;
    const int row = static_cast<int>(gInputController->FReportList.GetItemIndexById(f.report));
    ASSERT_GE(row, 0) << f.name;
    w->lbInputModeLowReportSelector->setCurrentRow(row);
    w->lbInputModeLowReportSelectorClick();
    ASSERT_TRUE(gInputController->ReportOpened()) << f.name;
    ASSERT_EQ(gInputController->FOrgType, f.orgType) << f.name;
    env.dialogs.answerFile(file);
    w->pmiExportXLS->trigger();
    shown.SetColCount(w->FGrid.ColCount());
    shown.SetRowCount(w->FGrid.RowCount());
    for (int r = 0; r < w->FGrid.RowCount(); ++r) shown.CopyRowFrom(w->FGrid, r, r);
    for (const QRect& m : w->FGrid.MergedCells()) shown.MergeCells(m.left(), m.top(), m.width(), m.height());
    QPointer<TfrmInputModeLow> p(w);
    w->parentWidget()->close();
    ASSERT_TRUE(QTest::qWaitFor([&p] { return p.isNull(); }, 20000));
  }

  QMainWindow host;
  QTemporaryDir bin;
  QByteArray path;
};

}  // namespace

TEST_F(ShippedExport, EveryCellReadsBackAsTheGridShowsItCodesAsTextsSumsAsNumbers) {
  ASSERT_NO_FATAL_FAILURE(enterAll());
  QTemporaryDir out;
  QStringList files;
  std::vector<std::unique_ptr<qyv::TAdvStringGrid>> grids;
  for (const Form& f : kForms) {
    files << out.filePath(QString::fromLatin1(f.name) + QStringLiteral(".xls"));
    grids.push_back(std::make_unique<qyv::TAdvStringGrid>());
    ASSERT_NO_FATAL_FAILURE(write(f, files.last(), *grids.back()));
    ASSERT_TRUE(QFile::exists(files.last())) << f.name;
  }
  QString error;
  const QJsonObject all = qyvtest::readBack(files, &error);
  ASSERT_FALSE(all.isEmpty()) << error.toStdString();

  for (size_t i = 0; i < files.size(); ++i) {
    const Form& f = kForms[i];
    SCOPED_TRACE(f.name);
    const qyv::TAdvStringGrid& g = *grids[i];
    const QJsonObject book = all[files[i]].toObject();
    ASSERT_EQ(book.size(), 1);
    const QJsonObject sheet = book.begin()->toObject();
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    int numbers = 0, codes = 0, checked = 0;
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) {
        const QString text = g.Cells(c, r);
        const QJsonArray got = cells[QStringLiteral("%1,%2").arg(r).arg(c)].toArray();
        if (text.isEmpty()) {
          EXPECT_TRUE(got.isEmpty()) << r << "," << c;
          continue;
        }
        SCOPED_TRACE(QStringLiteral("%1,%2 \"%3\"").arg(r).arg(c).arg(text).toStdString());
        ++checked;
        ASSERT_EQ(got.size(), 3);
        if (g.IsNumberCell(c, r)) {
          ++numbers;
          EXPECT_EQ(got[0].toString(), QStringLiteral("number"));
          EXPECT_DOUBLE_EQ(got[1].toDouble(), g.Floats(c, r));
        } else {
          EXPECT_EQ(got[0].toString(), QStringLiteral("text"));
          EXPECT_EQ(got[1].toString(), text);
          bool digits = false;
          text.toDouble(&digits);
          if (digits) ++codes;
        }
        // a covered part of a merged area shows nothing in the spreadsheet
        if (!g.IsMergedCell(c, r) || g.IsBaseCell(c, r)) EXPECT_EQ(qyvtest::shownText(sheet, r, c), text);
      }
    EXPECT_GT(numbers, 3);
    EXPECT_GT(codes, 2) << "codes of digits";
    EXPECT_GT(checked, numbers + codes);
  }

  // the codes that were lost as numbers, whole in the first form's cells
  const QJsonObject first = all[files[0]].toObject().begin()->toObject();
  QStringList texts;
  for (const QJsonValue v : first[QStringLiteral("cells")].toObject()) texts << v.toArray()[1].toString();
  for (const char* code : {kKbkRevenue, kKbkRevenue2, kKbkExpense, kKbkSource, "010", "200", "450", "500"})
    EXPECT_TRUE(texts.contains(QString::fromLatin1(code))) << code;
}
