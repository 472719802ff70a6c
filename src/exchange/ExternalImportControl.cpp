/*
 * Imports budget figures from a spreadsheet of an external budget program into a report's
 * multi-row data. RecogniseExternalLayout tells the sheet's layout from fixed header cells and
 * gives the columns to read; ExecuteExternalImport walks the rows, finds each group's institution
 * and report header, and writes one record per row with nonzero sums, adding missing KBK and KOSGU
 * catalog entries through TCodeIds. Everything runs in one transaction: a code the database cannot
 * store, a sum it cannot read or a refused line stops the scan and rolls back all that was
 * written.
 */
#include "exchange/ExternalImportControl.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/DBManager.h"
#include "core/FieldAttrib.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/Cp1251.h"
#include "platform/xls/XLSFile.h"
#include "reports/ReportControl.h"
#include "reports/TotalTable.h"

using qyv::Variant;

const QString ExternalProgramName = QStringLiteral("внешней бюджетной программы");

namespace {

// A code cell: "." and "," removed, trimmed, cut and left-padded with zeros.
QString codeCell(const qyv::TXLSFile& x, int row, int col, int len) {
  // Examples: "01.02" with length 4 gives "0102", a blank cell with length 3 gives "000", and a
  // longer text is cut to its first len characters before padding.
  QString s = x.CellText(row, col);
  s.remove(QLatin1Char('.')).remove(QLatin1Char(','));
  return PadLeft(s.trimmed().left(len), QLatin1Char('0'), len);
}

bool hasDigit(const QString& s) {
  for (QChar c : s)
    if (c.isDigit()) return true;
  return false;
}

// A sum cell. Blank, or a word without a digit, sign or separator (a title
// over the column): none (false, *Refused empty). A number the database
// can keep to the kopeck, in a number cell or written as text: true.
// Anything else refuses the file with *Refused naming the cell and value.
bool sumCell(const qyv::TXLSFile& x, int row, int col, double* Value, QString* Refused) {
  Refused->clear();
  const Variant v = x.CellValue(row, col);
  const QString cell = ColumnLetters(col) + QString::number(row);
  if (v.isNumeric()) {
    const double d = v.toDouble();
    // A number cell is accepted only when finite and below 1e15 in size; otherwise the refusal
    // shows the cell's displayed text.
    if (std::isfinite(d) && std::fabs(d) < 1e15) {
      *Value = d;
      return true;
    }
    *Refused = QStringLiteral("ячейка %1: ").arg(cell) + NotASumText(x.CellDisplayText(row, col));
    return false;
  }
  const QString text = v.toString().trimmed();
  static const QString kMarks = QStringLiteral("+-.,");
  // A text is a word when it has no digit and none of "+", "-", ".", ","; "Итого" is one and
  // yields none, while a lone "-" is not, so it goes to ReadFileSum and refuses the file if that
  // cannot read it.
  const bool word = std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || kMarks.contains(c); });
  if (text.isEmpty() || word) return false;
  if (ReadFileSum(text, Value)) return true;
  *Refused = QStringLiteral("ячейка %1: ").arg(cell) + NotASumText(text);
  return false;
}

// Catalog ids of the run's codes, looked up once; a missing code is added
// inside the run's transaction (and goes with its rollback).
class TCodeIds {
 public:
  explicit TCodeIds(const QString& catalog) : catalog_(catalog) {}
  // -1 on a failure of the data module.
  qint64 id(const QString& code) {
    if (const auto it = ids_.constFind(code); it != ids_.constEnd()) return *it;
    qint64 id = dmDB->Catalog_GetIdByCode(catalog_, code);
    // A code not found is added with the code as its name too.
    if (id <= 0) id = dmDB->Catalog_Add(catalog_, code, code, QString(), 1, -1, -1);
    // Only positive ids are cached, so a code whose lookup and add both failed is tried again when
    // it comes back.
    if (id > 0) ids_.insert(code, id);
    return id;
  }

 private:
  QString catalog_;
  QHash<QString, qint64> ids_;
};

}  // namespace

QString NothingToImportText(const QString& FileName) {
  return QStringLiteral("В файле %1 не найдено строк с суммами для импорта: данные не загружены.").arg(FileName);
}

// Tests header cells in a fixed order and returns the column set of the first match, so the order
// decides for a sheet that would match several; a sheet matching none gets a default-constructed
// layout.
TExternalLayout RecogniseExternalLayout(const qyv::TXLSFile& x) {
  const auto is = [&x](int row, int col, const char* text) { return x.CellText(row, col) == QString::fromUtf8(text); };
  if (is(12, 1, "ГРБС") && is(12, 2, "РзПР")) return {4, 22, 2, 1, 3, 4, 5, 13, 13, 18};
  if (is(10, 5, "РзПр")) return {3, 4, 5, 8, 6, 7, 7, 16, 22, 29};
  if (is(10, 4, "РзПр")) return {3, 3, 4, 7, 5, 6, 6, 15, 21, 28};
  // Within this family further header cells choose the column set; without them the last set is
  // used.
  if (is(14, 5, "ФКР") || is(14, 5, "РзПР")) {
    if (is(13, 20, "КРКС")) return {1, 3, 5, 6, 7, 8, 9, 22, 22, 27};
    if (is(14, 18, "КодЦелевыхСредств")) return {1, 3, 5, 6, 7, 8, 9, 20, 20, 25};
    if (is(14, 17, "КодЦелевыхСредств")) return {1, 3, 5, 6, 7, 8, 9, 19, 19, 24};
    return {1, 3, 5, 6, 7, 8, 9, 18, 18, 23};
  }
  if (is(10, 4, "КФСР")) return {2, 3, 4, 7, 5, 6, 6, 15, 21, 28};
  if (is(15, 25, "Кассовый расход с начала года")) return {2, 2, 4, 3, 5, 6, 7, 23, 20, 25};
  return {};
}

// The period is kept as the first day of its month.
TExternalImportControl::TExternalImportControl(const QString& FileName, qint64 OrgId, bool AllOrg, qint64 FinId,
                                               const QDate& Period)
    : FFileName(FileName),
      FOrgId(OrgId),
      FAllOrg(AllOrg),
      FFinId(FinId),
      FPeriod(QDate(Period.year(), Period.month(), 1)) {}

// Returns true only when no step failed and at least one line was written; each false return comes
// after a dialog, either shown here or, for unknown institutions, during the scan.
bool TExternalImportControl::ExecuteExternalImport() {
  FLastError.clear();
  TFieldAttribEnumArray selectCols, groupByCols;
  // The report's SELECTCOLS and GROUPBYCOLS attribute lists are passed to every record write.
  StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("SELECTCOLS"), false)
                       .toString(),
                   selectCols);
  StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("GROUPBYCOLS"), false)
                       .toString(),
                   groupByCols);
  TUtils::Progress(0, QString(), QString(), false, false);
  TUtils::Progress(10, QStringLiteral("Начато выполнение импорта"), QString(), false, false);
  // finish closes the progress display; it runs on each path once the progress has started.
  const auto finish = [] {
    TUtils::Progress(100, QStringLiteral("Закончено выполнение импорта"), QString(), false, false);
    TUtils::Progress(-1, QString(), QString(), false, false);
  };

  qyv::TXLSFile xls;
  xls.Connect();
  if (!xls.OpenFile(FFileName)) {
    finish();
    TUtils::ErrorDialog(xls.GetLastError(), QStringLiteral("Ошибка"));
    return false;
  }

  const double period = Variant::dayNumberOf(FPeriod);
  // For periods up to 2015 each line also carries a KOSGU id taken from the KOSGU column.
  const bool withKosgu = FPeriod.year() <= 2015;
  const int orgType = 1;
  // Institutions are matched only among the importer's direct subordinates
  // (the institutions the window offers); an empty code would match all.
  const QString ownCode = gSession ? dmDB->Organizations_GetCodeById(gSession->OrganizationId) : QString();
  // An empty INN or a missing own code gives 0, so such rows are reported as an unknown
  // institution.
  const auto findOrg = [&ownCode](const QString& inn) -> qint64 {
    if (inn.isEmpty() || ownCode.isEmpty()) return 0;
    return dmDB->Organizations_GetIdByInn(inn, ownCode);
  };

  bool failed = false, toldUnknown = false;
  QString refusal;
  int written = 0;
  try {
    TSaveTransaction transaction;
    const QString chosenInn = FOrgId > 0 ? dmDB->Organizations_GetInnById(FOrgId) : QString();
    const TExternalLayout l = RecogniseExternalLayout(xls);
    // The other layouts hold one institution's figures: they go to the
    // institution chosen in the window, whatever INN their rows carry.
    const bool byRowInn = l.Layout == 1 && FAllOrg;
    // Only layout 1 reads an INN per group: with all institutions each group goes to its own INN,
    // otherwise rows of other INNs are skipped.
    const bool filterByInn = l.Layout == 1 && !FAllOrg;

    TCodeIds kbkIds(QStringLiteral("KBK")), kosguIds(QStringLiteral("KOSGU"));
    QSet<qint64> clearedHeaders;
    // prevInn starts as a text no INN equals, so the first institution row always looks its
    // institution up, even with an empty INN.
    QString prevInn = QStringLiteral("xxx");
    qint64 orgId = -1, headerId = -1;
    bool firstOfOrg = true;

    // The record is reused for every line; NUMGROUP, CODESTR, SUM4 and SUM5 stay fixed for the
    // whole import, the other fields are set per line.
    TFieldMR rec;
    rec[FLD_NUMGROUP] = Variant(2.0);
    rec[FLD_CODESTR] = Variant(201.0);
    rec[FLD_SUM4] = Variant(0.0);
    rec[FLD_SUM5] = Variant(0.0);

    const int rows = xls.MaxRow();
    for (int row = 1; row <= rows; ++row) {
      // Progress runs from 10 to 100 over the rows: row 100 of 200 shows 55; an empty sheet enters
      // no row.
      TUtils::Progress(10 + static_cast<int>(std::lround(row * 90.0 / rows)),
                       QStringLiteral("Продолжается выполнение импорта"), QString(), false, false);
      const QString inn2 = xls.CellText(row, l.INN2);
      // Layout 4 treats every row as an institution row, layout 1 only rows whose cell holds
      // "ИНН=", the others rows whose cell has a digit; the sum checks below drop rows without
      // data.
      const bool orgRow =
          l.Layout == 4 || (l.Layout == 1 ? inn2.contains(QStringLiteral("ИНН=")) : hasDigit(inn2));
      if (!orgRow) continue;
      const int eq = inn2.indexOf(QLatin1Char('='));
      // With "ИНН=1234567890 Name", eq is 3: the INN is the 10 characters after "=" and the name
      // is what follows, trimmed; without "=" eq is -1 and the INN is read from the cell's start.
      const QString rowInn = inn2.mid(eq + 1, 10).trimmed();
      const QString rowName = inn2.mid(eq + 11, 200).trimmed();
      if (filterByInn && rowInn != chosenInn) continue;
      const QString targetInn = byRowInn ? rowInn : chosenInn;

      // a code the database cannot hold refuses the file, naming its cell
      for (int col : {l.KGR, l.FKR, l.KCSR, l.KVR, l.KOSGU}) {
        const QString bad = qyv::firstNonCp1251(xls.CellText(row, col));
        // Only the first bad cell is named; later cells of the row are still tested but change
        // nothing.
        if (bad.isEmpty() || !refusal.isEmpty()) continue;
        refusal = QStringLiteral("Строка %1, графа %2: %3.").arg(row).arg(col).arg(qyv::unstorableCharText(bad));
      }
      if (!refusal.isEmpty()) {
        failed = true;
        break;
      }
      const QString kgr = codeCell(xls, row, l.KGR, 3);
      const QString fkr = codeCell(xls, row, l.FKR, 4);
      const QString kcsr = codeCell(xls, row, l.KCSR, 10);
      const QString kvr = codeCell(xls, row, l.KVR, 3);
      const QString kosgu = xls.CellText(row, l.KOSGU).trimmed();
      const QString kbk = kgr + fkr + kcsr + kvr;
      // A row is skipped when its codes apart from KGR are all zeros after padding (4 + 10 + 3 =
      // 17), as blank code cells give, or when its whole KBK is the fixed code tested here.
      if (fkr + kcsr + kvr == QString(17, QLatin1Char('0')) || kbk == QLatin1String("00100020000000003004")) continue;
      double sums[3] = {0, 0, 0};
      bool all = true;
      const int sumCols[3] = {l.Plan, l.LBO, l.FINO};
      // The sums are read left to right until one refuses the file; sumCell runs before "&& all",
      // so a later column is still checked after a blank one.
      for (int k = 0; k < 3 && refusal.isEmpty(); ++k) {
        QString why;
        all = sumCell(xls, row, sumCols[k], &sums[k], &why) && all;
        if (!why.isEmpty()) refusal = QStringLiteral("Файл %1, строка %2, ").arg(FFileName).arg(row) + why + QLatin1Char('.');
      }
      if (!refusal.isEmpty()) {
        failed = true;
        break;
      }
      // A row with any blank or title sum cell is skipped, and so is one whose three sums are all
      // 0.
      if (!all) continue;
      const double plan = sums[0], lbo = sums[1], fino = sums[2];
      if (plan == 0 && lbo == 0 && fino == 0) continue;

      // A new INN starts a group: institution and header are looked up once for it, and a header
      // is cleared on its first group only. A failing header step marks the run failed, but the
      // scan goes on past this group's rows and the end rolls everything back. An unknown INN met
      // again after another group is reported again.
      if (targetInn != prevInn) {
        orgId = findOrg(targetInn);
        headerId = -1;
        if (orgId <= 0) {
          orgId = -1;
          toldUnknown = true;
          TUtils::ErrorDialog(QStringLiteral("В справочнике не найдено учреждение с ИНН ") + targetInn +
                                  QStringLiteral(" (") + rowName +
                                  QStringLiteral(").\r\rДанные по этому учреждению не загружаются."),
                              QStringLiteral("Ошибка"));
        } else {
          headerId = dmDB->FormHeaders_Syn(orgId, FReportId, period, FFinId, orgType);
          if (headerId == -1) {
            failed = true;
          } else {
            // Cleared once per run, so that a later group of the same
            // institution adds to what the earlier one wrote.
            if (!clearedHeaders.contains(headerId)) {
              if (dmDB->FormDataMR_RemAll(headerId) == -1) failed = true;
              clearedHeaders.insert(headerId);
            }
            // The header's date is set to the current time each time one of its groups starts.
            if (dmDB->FormHeaders_SetDates(headerId, Variant::dayNumberOf(QDateTime::currentDateTime()), -1, -1) ==
                -1)
              failed = true;
          }
        }
        prevInn = targetInn;
        firstOfOrg = true;
      }
      // Rows of an unknown institution or of a header that failed are skipped until the INN
      // changes.
      if (orgId < 0 || headerId == -1) continue;

      // A line the database refuses is named with its codes; the rest of
      // the file is not tried (nothing of it is kept).
      auto refuseLine = [&] {
        failed = true;
        // The message shows the data module's last error; the KOSGU code is named only for periods
        // that carry it.
        refusal = QStringLiteral("Строка %1 книги, КБК %2%3: %4")
                      .arg(row)
                      .arg(kbk, withKosgu ? QStringLiteral(", КОСГУ ") + kosgu : QString(), dmDB->GetLastError());
      };
      const qint64 kbkId = kbkIds.id(kbk);
      if (kbkId == -1) {
        refuseLine();
        break;
      }
      rec[FLD_KBK] = Variant(kbkId);
      if (withKosgu) {
        const qint64 kosguId = kosguIds.id(kosgu);
        if (kosguId == -1) {
          refuseLine();
          break;
        }
        rec[FLD_KOSGU] = Variant(kosguId);
      }
      rec[FLD_NUMSTR] = Variant(firstOfOrg ? 29.0 : 30.0);
      firstOfOrg = false;
      rec[FLD_SUM1] = Variant(plan);
      rec[FLD_SUM2] = Variant(lbo);
      rec[FLD_SUM3] = Variant(fino);
      rec[FLD_SUM6] = Variant(fino);
      // SUM6 repeats the FINO sum, SUM7 and SUM8 hold the rest of the plan: plan 1000 and FINO 400
      // give 600.
      rec[FLD_SUM7] = Variant(plan - fino);
      rec[FLD_SUM8] = Variant(plan - fino);
      if (dmDB->FormMetaDataMR_SynExt(FReportId, headerId, QStringLiteral("US_7"), QStringLiteral("US_7"), 2, rec,
                                      selectCols, groupByCols) == -1) {
        refuseLine();
        break;
      }
      ++written;
    }

    // The progress is closed before any dialog of the outcome, and the transaction ends with a
    // commit only when nothing failed.
    finish();
    if (failed) {
      transaction.rollback();
      TUtils::ErrorDialog(refusal.isEmpty() ? dmDB->GetLastError() : refusal, QStringLiteral("Ошибка"));
    } else {
      transaction.commit();
      // rows of institutions not found were told already
      if (written == 0 && !toldUnknown) TUtils::InformationDialog(NothingToImportText(FFileName));
    }
  } catch (const std::exception& e) {
    // The guard has rolled the transaction back and ended batch mode.
    finish();
    xls.Disconnect();
    TUtils::ErrorDialog(QString::fromUtf8(e.what()), QStringLiteral("Ошибка"));
    return false;
  }
  xls.Disconnect();
  return !failed && written > 0;
}
