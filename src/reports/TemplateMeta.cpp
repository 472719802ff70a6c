/*
 * Mirrors the marked cells and lines of a report template's sheet into the database through dmDB.
 * A first pass reads each cell holding '&' with ParseTemplateCell and keeps, per row, the code,
 * name, value type and column of each stored cell. It returns at the first marker it cannot parse,
 * so nothing is written. A second pass stores each cell. For every row where at least one store
 * reports rows, it also stores the line's code, its indented name and its further codes.
 */
#include "reports/TemplateMeta.h"

#include "core/DBManager.h"
#include "core/Utils.h"
#include "platform/xls/XLSFile.h"
#include "reports/TemplateReader.h"

using qyv::TXLSFile;
using qyv::Variant;

namespace {

struct MetaCell {
  QString Code;
  QString Name;
  int ValType;
  int Col;
};

struct Line {
  int Row;
  QList<MetaCell> Cells;
};

// Values added as the scan adds them: numbers sum, texts join.
Variant add(const Variant& a, const Variant& b) {
  if (b.isEmptyOrNull()) return a;
  // An empty text on the left counts as nothing, so the first value folded into an empty start is
  // taken as it is.
  if (a.isEmptyOrNull() || (a.isText() && a.toString().isEmpty())) return b;
  if (a.isNumeric() && b.isNumeric()) return qyv::variantAdd(a, b);
  return Variant(a.toString() + b.toString());
}

// A name that starts with one of the two phrases and ends with a colon heads the row below, so the
// line takes its name from there.
bool beginsOnNextRow(const QString& name) {
  const QString probe = name.toLower().trimmed();
  return (probe.startsWith(QStringLiteral("в том числе")) || probe.startsWith(QStringLiteral("из них"))) &&
         probe.endsWith(QLatin1Char(':'));
}

}  // namespace

bool SyncTemplateMeta(int Sheet, int FromRow, int ToRow, bool Full, const QList<int>& Cols, const QDate& Period,
                      qint64 ReportId, QString* Error) {
  const QString file = TemplateFileName(ReportId, Period);
  if (file.isEmpty() || !dmDB) return true;
  TXLSFile x;
  auto fail = [&](const TTemplateFault& fault) {
    if (Error) *Error = TemplateFaultMessage(file, x.ActiveSheetName(), fault);
    return false;
  };
  if (!x.OpenFile(file)) return fail({0, 0, QStringLiteral("книга не читается: ") + x.GetLastError()});
  if (!x.SetActiveSheet(Sheet)) return fail({0, 0, x.GetLastError()});

  // Every marker is read before anything is stored.
  const int from = FromRow == 0 ? 1 : FromRow;
  const int to = ToRow == 0 ? x.MaxRow() : std::min(ToRow, x.MaxRow());
  const int lastCol = x.MaxCol();
  QList<Line> lines;
  TField context;
  context.Dynamics.GroupIndex = -1;
  for (int r = from; r <= to; ++r) {
    Line line{r, {}};
    for (int c = 1; c <= lastCol; ++c) {
      const QString text = x.CellText(r, c);
      if (!text.contains(QLatin1Char('&'))) continue;
      QString reason;
      const TField f = ParseTemplateCell(text, c, r, context, &reason);
      if (!reason.isEmpty()) return fail({r, c, reason});
      // Items that place no cell (empty Code) and constant cells (CS_) are not stored.
      if (f.Code.isEmpty() || f.Code.contains(QLatin1String("CS_"))) continue;
      line.Cells.append({GetNamePart(f.Code), f.Name, static_cast<int>(f.ValType), c});
    }
    if (!line.Cells.isEmpty()) lines.append(line);
  }

  auto textAt = [&x](int r, int c) { return c > 0 ? x.CellText(r, c) : QString(); };
  // Cols.value gives 0 for a missing entry, and textAt turns column 0 into empty text, so an
  // absent code or name column just reads as empty.
  const int codeCol = Cols.value(0), nameCol = Cols.value(1);
  for (const Line& line : lines) {
    const int r = line.Row;
    bool stored = false;
    for (const MetaCell& m : line.Cells)
      if (dmDB->TempFormMeta_Syn(ReportId, m.Code, m.Name, m.ValType, r, m.Col, Full) > 0) stored = true;
    if (!stored) continue;
    int n = r;
    QString name = textAt(r, nameCol);
    // The name and its indent come from row r + 1, while the code and the further codes stay on
    // row r.
    if (beginsOnNextRow(name)) {
      n = r + 1;
      name = textAt(n, nameCol);
    }
    // Four spaces per indent level of the name cell's format: indent 2 prefixes eight spaces.
    const int indent = nameCol > 0 ? x.FormatIndent(x.CellFormatWithFallback(n, nameCol)) : 0;
    Variant extra{QString()};
    // Columns from the third on are folded with add: numeric cells 3 and 4 give 7, while texts "A"
    // and "B" give "AB".
    for (int k = 2; k < Cols.size(); ++k) extra = add(extra, Cols.at(k) > 0 ? x.CellValue(r, Cols.at(k)) : Variant());
    dmDB->TempFormStrs_Syn(ReportId, r, textAt(r, codeCol), QString(4 * indent, QLatin1Char(' ')) + name,
                           extra.toString());
  }
  return true;
}
