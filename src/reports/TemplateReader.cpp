/*
 * Turns a report's Excel template into the entry grid, the shadow grid and the report model.
 * TemplateFileName finds the file inside the templates folder. LoadTemplateFile picks the sheet
 * and imports it into Grid through FExcelIO, with ExcelIOStartImport hooked in to find the first
 * data row and apply the '#' rows with ApplyTemplateDirectives. When groups exist it imports the
 * same sheet into Shadow, and ReadTemplateFromXLS then parses each marker cell with
 * ParseTemplateCell into the field lists and groups. Every failure goes through fail, which builds
 * the message with TemplateFaultMessage and resets both grids and the model.
 */
#include "reports/TemplateReader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "reports/EntryRules.h"
#include "reports/Formula.h"
#include "reports/ReportCatalog.h"

using qyv::TAdvGridExcelIO;
using qyv::TAdvStringGrid;
using qyv::TCellProperties;
using qyv::TXLSFile;
using qyv::Variant;

namespace {

// More groups or totals than any form has: a count beyond it is a fault,
// not an allocation.
constexpr int kMaxCount = 1000;

// Trimmed text as an integer, 0 when it is none: " 12 " gives 12, while "x" and "" give 0.
int intOf(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// The low byte is red, the next byte green, the third blue.
QColor colorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// "A" .. "Z", "AA" ..: the column as the sheet's author sees it.
QString columnName(int col) {
  QString s;
  // Bijective base 26: column 28 takes 'B' from (28 - 1) % 26, then (28 - 1) / 26 = 1 gives 'A',
  // so the result is "AB".
  for (int c = col; c > 0; c = (c - 1) / 26) s.prepend(QChar('A' + (c - 1) % 26));
  return s;
}

// The three characters before the first ".xls" of the file's own name.
QString versionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const int dot = name.indexOf(QLatin1String(".xls"), 0, Qt::CaseInsensitive);
  // "F_015.xls" has its dot at 5 and yields "015". A name with fewer than three characters before
  // ".xls" yields them all, and one without ".xls" yields empty text.
  return dot < 3 ? name.left(std::max(dot, 0)) : name.mid(dot - 3, 3);
}

}  // namespace

// Each location part is added only when known: an empty sheet name, or a row or column of 0, drops
// that part.
QString TemplateFaultMessage(const QString& FileName, const QString& Sheet, const TTemplateFault& Fault) {
  QString text = QStringLiteral("Ошибка в шаблоне \"%1\"").arg(QFileInfo(FileName).fileName());
  if (!Sheet.isEmpty()) text += QStringLiteral(", лист \"%1\"").arg(Sheet);
  if (Fault.Row > 0) text += QStringLiteral(", строка %1").arg(Fault.Row);
  if (Fault.Col > 0) text += QStringLiteral(", столбец %1").arg(columnName(Fault.Col));
  return text + QStringLiteral(": ") + Fault.Reason;
}

// ---- markers

TField ParseTemplateCell(const QString& Text, int Col, int Row, TField& Context, QString* Reason) {
  TField f;
  const int amp = Text.indexOf(QLatin1Char('&'));
  if (amp < 0) return f;
  // the marker without its "&" and its closing character
  const QString marker = Text.mid(amp + 1, Text.size() - amp - 2).toUpper();
  // Items are applied in order to one field. A cell item resets Attrib to FLD_STANDARD, so an
  // attribute item such as FLD_KBK only holds when it follows the cell item.
  for (const QString& item : marker.split(QLatin1Char(';'))) {
    if (item.isEmpty()) continue;
    const QChar kind = item.at(0);
    if (item == QLatin1String("FLD_FID") || item == QLatin1String("PK_FID")) {
      f.Attrib = FLD_FIN;
      f.Calculated = true;
    } else if (item.startsWith(QLatin1String("FLD_")) || item.startsWith(QLatin1String("PK_"))) {
      // PK_ names are looked up as their FLD_ counterpart, so PK_X and FLD_X give the same
      // attribute.
      f.Attrib = FieldAttribByName(item.startsWith(QLatin1String("PK_")) ? QStringLiteral("FLD_") + item.mid(3) : item);
      f.Calculated = false;
      f.Dynamics.GroupIndex = Context.Dynamics.GroupIndex;
    } else if (kind == QLatin1Char('U') || kind == QLatin1Char('A') || kind == QLatin1Char('C')) {
      f.Code = item;
      f.Name = GetNamePart(item);
      bool ok = false;
      // The number is read after the first three characters of the name: "UF_12" gives 12, while
      // "UF_X" leaves ok false. Only the first such reason of a scan is kept.
      f.Index = f.Name.mid(3).toInt(&ok);
      if (!ok && Reason && Reason->isEmpty())
        *Reason = QStringLiteral("номер ячейки «%1» не является целым числом").arg(f.Name);
      f.Col = Col;
      f.Row = Row;
      f.ValueStr.clear();
      f.ValueInt = 0;
      f.ValueFlt = 0;
      const QChar type = item.size() > 1 ? item.at(1) : QChar();
      // The second character picks the type: "UI_1" is INT, "UF_1" is FLT, and anything else, such
      // as "US_1", is STR.
      f.ValType = type == QLatin1Char('I') ? INT : type == QLatin1Char('F') ? FLT : STR;
      f.Attrib = FLD_STANDARD;
      if (kind == QLatin1Char('C')) {
        // Constant cells belong to no group; other cells take the context's group and row code.
        f.Dynamics.GroupIndex = f.Dynamics.Parent = f.Dynamics.IndexStart = f.Dynamics.IndexEnd = -1;
      } else {
        const int group = Context.Dynamics.GroupIndex;
        f.Dynamics.GroupIndex = group;
        f.Dynamics.Parent = f.Dynamics.IndexStart = -1;
        f.Dynamics.IndexEnd = group > 0 ? Col : -1;
        f.Dynamics.Code_Str = Context.Dynamics.Code_Str;
      }
    } else if (kind == QLatin1Char('S')) {
      // A row-code item changes the context, so every later cell of the scan carries it until the
      // next one: "S010" sets 10.
      Context.Dynamics.Code_Str = intOf(item.mid(1));
      f.Dynamics.Code_Str = Context.Dynamics.Code_Str;
    }
  }
  return f;
}

// ---- directives

void ParseTemplateColumnList(const QString& Value, TFieldAttribEnumArray& Cols, TColsFunc& Funcs) {
  // Both outputs are rebuilt from empty and stay parallel, with one Funcs entry per Cols entry.
  Cols.clear();
  Funcs.clear();
  if (Value.isEmpty()) return;
  const QStringList raw = Value.split(QLatin1Char(','));
  for (int i = 0; i < raw.size(); ++i) {
    QString item = raw.at(i);
    // the commas of a function's arguments belong to the item
    if (item.contains(QLatin1Char('(')) && !item.contains(QLatin1Char(')'))) {
      // "SUM(FLD_A,1,2),FLD_B" splits into four pieces, and the first three are joined back into
      // "SUM(FLD_A,1,2)". A piece with '(' but no ')' takes every remaining piece when none closes
      // it.
      while (i + 1 < raw.size()) {
        item += QLatin1Char(',') + raw.at(++i);
        if (raw.at(i).contains(QLatin1Char(')'))) break;
      }
    }
    item = item.toUpper();
    const int open = item.indexOf(QLatin1Char('('));
    if (open < 0) {
      Cols.push_back(FieldAttribByName(item));
      Funcs.append(Variant());
      continue;
    }
    const int close = item.indexOf(QLatin1Char(')'), open);
    const QString args = item.mid(open + 1, close < 0 ? -1 : close - open - 1);
    Cols.push_back(FieldAttribByName(ExtractWord(args, QLatin1Char(','), 1)));
    // Any function other than ACTPAS is kind 1. Its first argument names the column, and the
    // second and third become the two numbers, 0 when absent or not integers.
    const int kind = item.left(open) == QLatin1String("ACTPAS") ? 2 : 1;
    Funcs.append(Variant(QList<Variant>{Variant(kind), Variant(intOf(ExtractWord(args, QLatin1Char(','), 2))),
                                        Variant(intOf(ExtractWord(args, QLatin1Char(','), 3)))}));
  }
}

bool ApplyTemplateDirectives(const QStringList& Rows, int XlsStartRow, bool Consolidation, TRepHeader& Header,
                             TTemplateFault* Fault) {
  // Before any #GROUP, directives apply to group 1 and its total 1 when these exist. #GROUP then
  // sets t to -1, so a #BODY after it sets the group's own body until #TOTAL names a total.
  int g = 0;  // current group (position)
  int t = 0;  // current total (position) of the current group; -1 none
  for (int i = 0; i < Rows.size(); ++i) {
    const QString text = Rows.at(i).trimmed();
    const QString name = GetNamePart(text).toUpper();
    const QString value = ExtractWord(text, QLatin1Char('='), 2).toUpper();
    auto fault = [&](const QString& why) {
      // The fault row is i + 1 because Rows begins at sheet row 1.
      if (Fault) *Fault = {i + 1, 1, QStringLiteral("директива «%1» %2").arg(text, why)};
      return false;
    };
    // Pointers are taken afresh for each row, because #GROUPS_COUNT and #TOTALS_COUNT rebuild the
    // lists they point into.
    TGrp* group = Header.HasGrp(g) ? &Header.FGrpList[g] : nullptr;
    TTotal* total = group && t >= 0 && t < group->Totals.size() ? &group->Totals[t] : nullptr;
    const QString noGroup = QStringLiteral("относится к группе %1, которой в шаблоне нет").arg(g + 1);
    const QString noTotal =
        t < 0 ? QStringLiteral("стоит вне итога группы %1 (нет директивы #TOTAL)").arg(g + 1)
              : QStringLiteral("относится к итогу %1 группы %2, которого в шаблоне нет").arg(t + 1).arg(g + 1);

    if (name == QLatin1String("#STATIC_GROUP")) {
      Header.FStaticGrp = intOf(value);
    } else if (name == QLatin1String("#REPORTSUBCODE")) {
      Header.FReportSubCode = value;
    } else if (name == QLatin1String("#NUMBERS_POSITIVE")) {
      if (!Consolidation) Header.FNumbersPositive = value == QLatin1String("1");
    } else if (name == QLatin1String("#FILTER")) {
      Header.FFilter = intOf(value);
    } else if (name == QLatin1String("#ACCWOFIN")) {
      Header.FAccWoFin = intOf(value);
    } else if (name == QLatin1String("#GROUPS_COUNT")) {
      // Negative counts become 0. The old groups are freed and replaced, so everything set for
      // groups by earlier directives is discarded.
      const int n = std::max(0, intOf(value));
      if (n > kMaxCount) return fault(QStringLiteral("задает больше %1 групп").arg(kMaxCount));
      for (int k = 0; k < Header.FGrpList.size(); ++k) Header.GrpFree(k);
      Header.FGrpList.clear();
      for (int k = 0; k < n; ++k) Header.FGrpList.append(TGrp());
    } else if (name == QLatin1String("#GROUP")) {
      const int k = intOf(value);
      // #GROUP counts from 1 and needs the group to exist already, so #GROUPS_COUNT must come
      // first.
      if (!Header.HasGrp(k - 1)) return fault(QStringLiteral("называет группу %1, которой в шаблоне нет").arg(k));
      g = k - 1;
      t = -1;
    } else if (name == QLatin1String("#TOTAL")) {
      if (!group) return fault(noGroup);
      const int k = intOf(value);
      if (k < 1 || k > group->Totals.size())
        return fault(QStringLiteral("называет итог %1, которого в группе %2 нет").arg(k).arg(g + 1));
      t = k - 1;
    } else if (name == QLatin1String("#TOTALS_COUNT")) {
      if (!group) return fault(noGroup);
      const int n = std::max(0, intOf(value));
      if (n > kMaxCount) return fault(QStringLiteral("задает больше %1 итогов").arg(kMaxCount));
      group->Totals.clear();
      for (int k = 0; k < n; ++k) group->Totals.append(TTotal());
    } else if (name == QLatin1String("#BODY")) {
      if (!group) return fault(noGroup);
      // With no total chosen (t is -1) the body belongs to the group; a chosen total that does not
      // exist is refused.
      if (t >= 0 && !total) return fault(noTotal);
      const int r1 = intOf(ExtractWord(value, QLatin1Char(','), 1));
      const QString second = ExtractWord(value, QLatin1Char(','), 2);
      const int r2 = second.isEmpty() ? r1 : intOf(second);
      // With data starting at sheet row 10, "#BODY=12,15" gives grid rows 3..6 and "#BODY=12"
      // gives row 3 alone; "#BODY=8" is refused.
      if (r1 < XlsStartRow || r2 < r1)
        return fault(QStringLiteral("называет строки вне формы (форма начинается со строки %1)").arg(XlsStartRow));
      // sheet rows into 1-based grid rows
      const int b1 = r1 - XlsStartRow + 1, b2 = r2 - XlsStartRow + 1;
      // A new body replaces the fields gathered for the old one: the total's auto list, or the
      // group's user and auto lists.
      if (total) {
        total->AutoFieldList.clear();
        total->BodyR1 = b1;
        total->BodyR2 = b2;
      } else {
        group->UserFieldList.clear();
        group->AutoFieldList.clear();
        group->BodyR1 = b1;
        group->BodyR2 = b2;
      }
    } else if (name == QLatin1String("#SORT")) {
      if (!group) return fault(noGroup);
      ParseTemplateColumnList(value, group->SortCols, group->SortColsFunc);
    } else if (name == QLatin1String("#TOTALSONTOP")) {
      if (!group) return fault(noGroup);
      group->TotalsOnTop = intOf(value) == 1;
    } else if (name == QLatin1String("#MODE")) {
      if (!group) return fault(noGroup);
      group->Mode = intOf(value);
    } else if (name == QLatin1String("#ROWVALID")) {
      if (!group) return fault(noGroup);
      group->RowValidCols = value.split(QLatin1Char(','));
    } else if (name == QLatin1String("#ROWSUNIQUE")) {
      if (!group) return fault(noGroup);
      if (!Consolidation) group->RowsUnique = intOf(value) == 1;
    } else if (name == QLatin1String("#ROWPADFUNC")) {
      if (!group) return fault(noGroup);
      group->RowPadFunc = nullptr;
      group->RowPadNum = 0;
      // A value without '(' leaves both cleared. Two names select a built-in padding function; any
      // other function only sets RowPadNum from its second argument, so "F(X,5)" gives 5.
      const int open = value.indexOf(QLatin1Char('('));
      if (open >= 0) {
        const QString func = value.left(open);
        if (func == QLatin1String("PAD_779178")) {
          group->RowPadFunc = Pad779178;
        } else if (func == QLatin1String("PAD_169769K")) {
          group->RowPadFunc = Pad169769K;
        } else {
          const int close = value.indexOf(QLatin1Char(')'), open);
          const QString args = value.mid(open + 1, close < 0 ? -1 : close - open - 1);
          group->RowPadNum = intOf(ExtractWord(args, QLatin1Char(','), 2));
        }
      }
    } else if (name == QLatin1String("#COLS")) {
      // Directives at total level need a current total. The message names the missing total when a
      // group exists, and the missing group otherwise.
      if (!total) return fault(group ? noTotal : noGroup);
      ParseTemplateColumnList(value, total->Cols, total->ColsFunc);
    } else if (name == QLatin1String("#HIDE")) {
      if (!total) return fault(group ? noTotal : noGroup);
      total->Hide = value == QLatin1String("1");
    } else if (name == QLatin1String("#ALGORITHM")) {
      if (!total) return fault(group ? noTotal : noGroup);
      total->Algorithm = intOf(value);
    }
  }
  return true;
}

// ---- page breaks and the template file

void ShiftPageBreaks(TAdvStringGrid& Grid, int FromRow, int Delta) {
  for (int& b : Grid.PrintSettings.PageBreaks)
    if (b >= FromRow) b += Delta;
}

QString TemplatesFolder() {
  // Backslashes become slashes, so a setting written with either separator gives the same folder.
  // With no session or an empty setting, the folder falls back to "TEMPLATES/".
  QString dir = gSession ? gSession->TemplatesDir : QString();
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (dir.isEmpty()) dir = QStringLiteral("TEMPLATES/");
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  // A relative folder is resolved against qyv::appDir().
  return QDir::isAbsolutePath(dir) ? dir : qyv::appDir() + dir;
}

QString TemplateFileName(qint64 ReportId, const QDate& Period) {
  if (!dmDB) return QString();
  QString name = dmDB->Template_GetFileName(ReportId, Period);
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty()) return QString();
  const QString dir = TemplatesFolder();
  const QString path = UpdFiles::FindFile(dir, name);
  if (path.isEmpty()) return QString();
  // a link may not lead out of the folder either
  const QString root = QDir(dir).canonicalPath();
  const QString real = QFileInfo(path).canonicalFilePath();
  // canonicalPath is empty when the folder does not exist, which also yields no file. The "/"
  // suffix stops a sibling folder whose name merely begins with the root's name.
  if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/'))) return QString();
  return path;
}

// ---- the reader

const QString& TTemplateReader::NotFoundMessage() {
  // A function-local static: built on the first call and returned as the same object afterwards.
  static const QString text = QStringLiteral("Файл с шаблоном не найден!");
  return text;
}

QString TTemplateReader::sheetName() const {
  // FActiveSheet counts from 1 and SheetNames from 0; 0 means no sheet has been imported, so the
  // message names no sheet.
  return FActiveSheet > 0 ? FExcelIO.SheetNames(FActiveSheet - 1) : QString();
}

bool TTemplateReader::fail(const TTemplateFault& Fault, TAdvStringGrid& Grid, TAdvStringGrid& Shadow,
                           TFieldList& FieldList, TRepHeader& RepHeader) {
  FLastError = TemplateFaultMessage(FFileName, sheetName(), Fault);
  // Both grids are emptied and the model replaced by defaults, so nothing half built remains. The
  // hook is detached and the import target set back to Grid, so a later import cannot write into
  // Shadow or into a reset header. The result is always false, so callers return it.
  for (TAdvStringGrid* g : {&Grid, &Shadow}) {
    g->SetRowCount(0);
    g->PrintSettings.PageBreaks.clear();
  }
  FieldList = TFieldList();
  RepHeader = TRepHeader();
  FExcelIO.OnStartXlsImport = nullptr;
  FExcelIO.AdvStringGrid = &Grid;
  header_ = nullptr;
  return false;
}

bool TTemplateReader::import(TAdvStringGrid& Grid, int Sheet) {
  // fault_ is cleared first so a fault from an earlier import does not fail this one. The hook may
  // set fault_ and refuse the sheet; a library failure with no such fault gets the library's
  // message.
  fault_ = TTemplateFault();
  FExcelIO.AdvStringGrid = &Grid;
  if (!FExcelIO.XLSImport(FFileName, Sheet) && !fault_.isSet())
    fault_ = {0, 0, QStringLiteral("книга не читается: ") + FExcelIO.GetLastError()};
  return !fault_.isSet();
}

bool TTemplateReader::LoadTemplate(qint64 ReportId, const QDate& Period, TAdvStringGrid& Grid, TAdvStringGrid& Shadow,
                                   TFieldList& FieldList, TRepHeader& RepHeader) {
  const QString file = TemplateFileName(ReportId, Period);
  if (file.isEmpty()) {
    FLastError = NotFoundMessage();
    return false;
  }
  return LoadTemplateFile(file, Grid, Shadow, FieldList, RepHeader);
}

bool TTemplateReader::LoadTemplateFile(const QString& FileName, TAdvStringGrid& Grid, TAdvStringGrid& Shadow,
                                       TFieldList& FieldList, TRepHeader& RepHeader) {
  if (!QFileInfo(FileName).isFile()) {
    FLastError = NotFoundMessage();
    return false;
  }
  // Per-file state is reset before the workbook is read, so a new load keeps nothing of the
  // previous template's sheet, code or field index.
  FFileName = FileName;
  FReportVer = versionOf(FileName);
  FSheetNames.clear();
  FActiveSheet = 0;
  FFieldIndex = 0;
  FFinCode = QStringLiteral("0");
  FFinId = 0;
  if (!FExcelIO.LoadSheetNames(FileName))
    return fail({0, 0, QStringLiteral("книга не читается: ") + FExcelIO.GetLastError()}, Grid, Shadow, FieldList,
                RepHeader);

  // The sheet: a single form for every kind of support ("-1"), or the chosen
  // kind's own. It is imported by its position: the names carry more than
  // the code ("2;Приносящая доход деятельность").
  int sheet = 1;
  const int count = FExcelIO.SheetNamesCount();
  // With sheets "1;..." and "2;..." and FSheetIndex 1, FFinCode becomes "2" and sheet 2 is
  // imported. FSheetIndex 5 falls back to 0 and sheet 1.
  if (count > 0) {
    if (FExcelIO.SheetNames(0) == QLatin1String("-1")) {
      FFinCode = QStringLiteral("1");
      FFinId = ReportCatalog().IdByCode(QStringLiteral("FIN"), FFinCode);
    } else {
      for (int i = 0; i < count; ++i) FSheetNames << FExcelIO.SheetNames(i);
      if (FSheetIndex >= 0 && FSheetIndex < count) {
        FFinCode = ExtractWord(FSheetNames.at(FSheetIndex), QLatin1Char(';'), 1);
        FFinId = ReportCatalog().IdByCode(QStringLiteral("FIN"), FFinCode);
        sheet = FSheetIndex + 1;
      } else {
        FSheetIndex = 0;
      }
    }
  }

  // The header is reset before the import because the hook writes the directives into it.
  RepHeader = TRepHeader();
  Grid.PrintSettings.PageBreaks.clear();
  Grid.SetRowCount(0);
  // "%.2n" when the session wants thousand separators, otherwise "%.2f", which is also used when
  // there is no session.
  Grid.FloatFormat = Shadow.FloatFormat =
      gSession && gSession->IsThousandSeparator ? QStringLiteral("%.2n") : QStringLiteral("%.2f");

  FExcelIO.XlsStartRow = 1;
  // header_ points the hook at RepHeader only for these imports. It is cleared afterwards so the
  // Shadow import does not apply the directives again.
  header_ = &RepHeader;
  FExcelIO.OnStartXlsImport = [this](TAdvGridExcelIO& s, TXLSFile& x, bool& allow) { ExcelIOStartImport(s, x, allow); };
  if (!import(Grid, sheet)) return fail(fault_, Grid, Shadow, FieldList, RepHeader);
  // A sheet that yields at most one row is replaced by sheet 1. The header and breaks are reset
  // first so the rejected sheet's directives do not mix with those of sheet 1.
  if (Grid.RowCount() <= 1) {
    Grid.PrintSettings.PageBreaks.clear();
    RepHeader = TRepHeader();
    if (!import(Grid, 1)) return fail(fault_, Grid, Shadow, FieldList, RepHeader);
  }
  header_ = nullptr;
  FExcelIO.OnStartXlsImport = nullptr;

  // The breaks come at sheet rows; the grid starts at the first data row.
  if (const int above = FExcelIO.XlsStartRow - 1; above > 0) {
    // With data starting at sheet row 5, a break at row 20 moves to 16, and a break at row 3 above
    // the data becomes -1 and is removed.
    ShiftPageBreaks(Grid, 0, -above);
    Grid.PrintSettings.PageBreaks.removeIf([](int b) { return b < 0; });
  }

  Shadow.PrintSettings.PageBreaks.clear();
  Shadow.SetRowCount(0);
  // The shadow grid is only filled when there are groups. It takes the sheet the hook last saw,
  // and import leaves FExcelIO aimed at Shadow, so the target is set back before the result is
  // checked.
  if (!RepHeader.FGrpList.isEmpty()) {
    const bool ok = import(Shadow, FActiveSheet);
    FExcelIO.AdvStringGrid = &Grid;
    if (!ok) return fail(fault_, Grid, Shadow, FieldList, RepHeader);
  }

  FieldList = TFieldList();
  return ReadTemplateFromXLS(Grid, Shadow, FieldList, RepHeader);
}

void TTemplateReader::ExcelIOStartImport(TAdvGridExcelIO& Sender, TXLSFile& Sheet, bool& Allow) {
  // An empty sheet is refused.
  const int maxRow = Sheet.MaxRow();
  if (maxRow == 0) {
    Allow = false;
    return;
  }
  FActiveSheet = Sheet.GetActiveSheet();
  auto directive = [&Sheet](int r) { return Sheet.CellText(r, 1).trimmed().startsWith(QLatin1Char('#')); };
  // Data starts at the first row whose column A does not begin with '#', but never after the last
  // row: three directive rows in a 20-row sheet give XlsStartRow 4.
  int r = 1;
  while (r < maxRow && directive(r)) ++r;
  Sender.XlsStartRow = r;
  // Without directive rows, or with no header being filled, as in the Shadow import, only the
  // start row is set.
  if (r <= 1 || !header_) return;
  QStringList rows;
  for (int k = 1; k <= maxRow && directive(k); ++k) rows << Sheet.CellText(k, 1);
  TTemplateFault fault;
  // A directive the header cannot hold refuses the import, and the fault is kept in fault_ for
  // import to report.
  if (!ApplyTemplateDirectives(rows, r, FConsolidation, *header_, &fault)) {
    fault_ = fault;
    Allow = false;
  }
}

bool TTemplateReader::ReadTemplateFromXLS(TAdvStringGrid& Grid, TAdvStringGrid& Shadow, TFieldList& FieldList,
                                          TRepHeader& RepHeader) {
  // Each group spans its body and all its totals: body rows 3..4 with a total at row 6 give R1 3
  // and R2 6.
  for (TGrp& g : RepHeader.FGrpList) {
    g.R1 = g.BodyR1;
    g.R2 = g.BodyR2;
    for (const TTotal& t : g.Totals) g.R2 = std::max(g.R2, t.BodyR2);
    g.Count = 0;
  }
  TField context;
  context.Dynamics.GroupIndex = -1;
  context.Dynamics.Code_Str = 0;
  const int startRow = FExcelIO.XlsStartRow;
  // the session's defaults when there is none: yellow on black
  const QColor autosum = colorOf(gSession ? gSession->ColorAutosum : 65535);
  const QColor autosumFont = colorOf(gSession ? gSession->ColorFAutosum : 0);
  TTemplateFault fault;

  Grid.BeginUpdate();
  Shadow.BeginUpdate();
  for (int r = 0; r < Grid.RowCount() && !fault.isSet(); ++r) {
    const int gi = RepHeader.GetGrpByRow(r);
    TGrp* group = gi >= 0 ? &RepHeader.FGrpList[gi] : nullptr;
    bool body = false;
    int ti = -1;
    if (group) {
      // Grid rows are 0-based here while BodyR1 and BodyR2 count from 1, hence the - 1. A row is
      // tested against the totals only when it lies outside the body, and the first matching total
      // wins.
      body = group->BodyR1 - 1 <= r && r <= group->BodyR2 - 1;
      for (int k = 0; !body && ti < 0 && k < group->Totals.size(); ++k)
        if (group->Totals.at(k).BodyR1 - 1 <= r && r <= group->Totals.at(k).BodyR2 - 1) ti = k;
    }
    for (int c = 0; c < Grid.ColCount() && !fault.isSet(); ++c) {
      const QString text = Grid.Cells(c, r).trimmed();
      if (!text.isEmpty() && text.contains(QLatin1Char('&'))) {
        // Faults name sheet rows and columns from 1: grid row r is sheet row r + startRow, so row
        // 0 is the first data row.
        auto at = [&](const QString& why) { fault = {r + startRow, c + 1, why}; };
        QString reason;
        // Fields take the 0-based grid column and row, and context carries the row code from cell
        // to cell across the whole sheet.
        TField f = ParseTemplateCell(text, c, r, context, &reason);
        // A formula cell is one whose code holds '='; constant cells skip the formula check.
        const bool formula = f.Code.contains(QLatin1Char('='));
        if (!reason.isEmpty()) {
          at(reason);
        } else if (formula && !f.Code.startsWith(QLatin1Char('C')) && !CheckFormula(GetValuePart(f.Code), &reason)) {
          at(reason);
        } else if (f.Code.isEmpty()) {
          // row code and attribute items alone: they place no cell
        } else if (f.Code.startsWith(QLatin1Char('C'))) {
          TFieldList::AddField(FieldList.FConstFieldList, f);
        } else if (!group || (!body && ti >= 0 && !formula)) {
          // Reached for cells outside any group and for input cells of a total row; both go to the
          // report-wide lists.
          TFieldList::AddField(formula ? FieldList.FAutoFieldList : FieldList.FUserFieldList, f);
        } else if (body) {
          // Body cells join the group, with GroupIndex counting groups from 1; formula cells of a
          // total row join that total's auto list.
          f.Dynamics.GroupIndex = gi + 1;
          (formula ? group->AutoFieldList : group->UserFieldList).append(f);
        } else if (ti >= 0) {
          f.Dynamics.GroupIndex = gi + 1;
          group->Totals[ti].AutoFieldList.append(f);
        } else {
          at(QStringLiteral("ячейка «%1» стоит в строке группы %2, которая не является ни телом группы, ни строкой итога")
                 .arg(f.Name)
                 .arg(gi + 1));
        }
        // Only the caption before '&' stays visible in Grid; Shadow keeps its own imported text.
        Grid.SetCells(c, r, text.left(text.indexOf(QLatin1Char('&'))).trimmed());
      }
      const QColor& fill = Grid.CellProperties(c, r).BrushColor;
      // Cells filled exactly qRgb(255, 255, 0) in the template take the session's autosum colours
      // in both grids. Shadow may hold fewer rows or columns, or none, hence the bound check.
      if (fill.isValid() && fill.rgb() == qRgb(255, 255, 0)) {
        for (TAdvStringGrid* g : {&Grid, &Shadow}) {
          if (c >= g->ColCount() || r >= g->RowCount()) continue;
          TCellProperties& p = g->GetCellProperties(c, r);
          p.BrushColor = autosum;
          p.FontColor = autosumFont;
          p.ScreenColors = true;
        }
      }
    }
  }
  Shadow.EndUpdate();
  Grid.EndUpdate();
  if (fault.isSet()) return fail(fault, Grid, Shadow, FieldList, RepHeader);

  // Input cells sort by row, column and index, formula and constant cells by index. FFieldIndex
  // then comes from the first input cell, so Index 12 gives 11.
  TFieldList::SortByRowColIndex(FieldList.FUserFieldList);
  TFieldList::SortByIndex(FieldList.FAutoFieldList);
  TFieldList::SortByIndex(FieldList.FConstFieldList);
  FFieldIndex = FieldList.FUserFieldList.isEmpty() ? 0 : FieldList.FUserFieldList.first().Index - 1;
  return true;
}
