// The ellipsis button of the entry grid's catalog, document and text cells:
// the picker of the cell by attribute, report, group and year, its starting
// condition and row, and what a choice writes into the cell and the line.
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "core/CatalogTexts.h"
#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/grid/AdvStringGridEditView.h"
#include "platform/Variant.h"
#include "platform/fb/Dataset.h"
#include "reports/EntryRules.h"
#include "reports/GridBinding.h"
#include "reports/InputControl.h"
#include "reports/InputModeLow.h"
#include "reports/KRDocDialog.h"
#include "reports/MemoEdit.h"
#include "reports/SelectionPanes.h"

using qyv::Variant;

namespace {

// The conditions by the period's year; the year is the session period's,
// a number, never a text of the user's.
QString yearFilter(int y) { return QStringLiteral("(YEARZ=%1 or (YEARZ IS NULL))").arg(y); }
// The current year, and from 2017 on also the year before, plus undated rows: 2020 gives
// "(YEARZ=2020 or YEARZ=2019 or (YEARZ IS NULL))", while 2016 gives "(YEARZ=2016 or (YEARZ IS
// NULL))".
QString yearFilterPrevYear(int y) {
  const QString x = y > 2016 ? QStringLiteral(" or YEARZ=%1").arg(y - 1) : QString();
  return QStringLiteral("(YEARZ=%1%2 or (YEARZ IS NULL))").arg(y).arg(x);
}
// From 2017 on, every year from 2016 up is admitted, so 2020 gives "(YEARZ=2020 or YEARZ>=2016 or
// (YEARZ IS NULL))"; for 2016 and earlier only that year and undated rows pass.
QString yearFilterFrom2016(int y) {
  const QString x = y > 2016 ? QStringLiteral(" or YEARZ>=2016") : QString();
  return QStringLiteral("(YEARZ=%1%2 or (YEARZ IS NULL))").arg(y).arg(x);
}
// Three bands with no overlap: before 2018, every earlier year and the undated rows; 2018 alone;
// 2019 and after, every year from 2019. Undated rows show only in the first band.
QString yearFilter2018(int y) {
  if (y < 2018) return QStringLiteral("(YEARZ<2018 or (YEARZ IS NULL))");
  return y == 2018 ? QStringLiteral("(YEARZ=2018)") : QStringLiteral("(YEARZ>=2019)");
}

// Codes without zeros in the first two places that either end no level or
// have no "..1" child.
QString lowerLevel(const char* table) {
  // A code passes when its first two characters are not '0' and either its third is not '0' or the
  // code made of its first two characters plus '1' is absent from the same table. So "210" passes
  // only when "211" is not in the table, and "211" always passes. The table name comes from a
  // literal of the caller.
  return QStringLiteral("(SUBSTRING(CATELCODE FROM 1 FOR 1)<>'0' and SUBSTRING(CATELCODE FROM 2 FOR 1)<>'0' and "
                        "(SUBSTRING(CATELCODE FROM 3 FOR 1)<>'0' or (SUBSTRING(CATELCODE FROM 1 FOR 2) || '1') NOT IN "
                        "(SELECT CATELCODE FROM %1)))")
      .arg(QLatin1String(table));
}

// Parallel to kosguConds by index. A picker's Apply index picks the condition, and the names show
// in the same order.
const QStringList& kosguNames() {
  static const QStringList n{QStringLiteral("Все"),
                             QStringLiteral("Доходы"),
                             QStringLiteral("Расходы"),
                             QStringLiteral("Все нижнего уровня"),
                             QStringLiteral("Доходы нижнего уровня"),
                             QStringLiteral("Расходы нижнего уровня")};
  return n;
}
// Indexes 3 to 5 repeat indexes 0 to 2 but keep only the lower level, so Apply 5 means CATELTYPE=1
// restricted to the lower level.
QStringList kosguConds() {
  const QString l = lowerLevel("KOSGU");
  return {QStringLiteral("1=1"), QStringLiteral("CATELTYPE=0"), QStringLiteral("CATELTYPE=1"), l,
          QStringLiteral("CATELTYPE=0 and ") + l, QStringLiteral("CATELTYPE=1 and ") + l};
}

// Five conditions, each joined to the from-2016 year band, in the order of kbkNames. The default
// KBK picker applies index k+1, so k=1 opens on CATELTYPE=1.
QStringList kbkConds(int y) {
  const QString yf = yearFilterFrom2016(y);
  return {QStringLiteral("1=1 and ") + yf, QStringLiteral("CATELTYPE=0 and ") + yf,
          QStringLiteral("CATELTYPE=1 and ") + yf, QStringLiteral("CATELTYPE=2 and ") + yf,
          QStringLiteral("CATELTYPE=3 and ") + yf};
}
const QStringList& kbkNames() {
  static const QStringList n{QStringLiteral("Все"), QStringLiteral("Доходы"), QStringLiteral("Расходы"),
                             QStringLiteral("Ист.фин."), QStringLiteral("Прочие")};
  return n;
}

// One one-grid picker: its source, conditions and looks.
struct TPicker {
  // May be null; pick then shows the dialog but returns no dataset.
  qyv::fb::DataSource* Source = nullptr;
  QString Caption;
  QStringList Conds, Names;
  // Negative values are treated as 0. With a single condition nothing is applied explicitly.
  int Apply = -1;  // the condition applied when there are several
  // Zero leaves the dialog's own width or height.
  int Col1Width = 0, Col3Width = 0, RowHeight = 0;
  QString ShortTitle;  // a fourth column CATELNAMESHORT
};

// The run's shared picker window.
TfrmSelectionDialog& picker() {
  // Dereferenced without a check: the global dialog must exist before any cell picker opens.
  return *frmSelectionDialog;
}

// Shows the picker on the row of the code (the first row when none has it);
// the chosen row's dataset when OK was pressed on a row.
qyv::fb::Dataset* pick(const TPicker& p, const QString& Code) {
  TfrmSelectionDialog& d = picker();
  // Fields and titles stay index-aligned. ID gets an empty title, and column 1 is CATELCODE, which
  // is the column that Col1Width sets.
  QStringList fields{QStringLiteral("ID"), QStringLiteral("CATELCODE"), QStringLiteral("CATELNAME")};
  QStringList titles{QString(), QStringLiteral("Код"), QStringLiteral("Наименование")};
  if (!p.ShortTitle.isEmpty()) {
    fields << QStringLiteral("CATELNAMESHORT");
    titles << p.ShortTitle;
  }
  d.InitSelection(p.Source, fields, titles, p.Conds, p.Names, p.Caption);
  // The condition must be applied after InitSelection, which resets the dialog's conditions.
  if (p.Conds.size() > 1) d.ApplyWhere(p.Apply < 0 ? 0 : p.Apply, QString());
  if (p.RowHeight > 0) d.Grid()->verticalHeader()->setDefaultSectionSize(p.RowHeight);
  if (p.Col1Width > 0) d.SetColumnWidth(1, p.Col1Width);
  // Column 3 is CATELNAMESHORT only when ShortTitle added it; otherwise this sets whatever column
  // 3 the dialog has.
  if (p.Col3Width > 0) d.SetColumnWidth(3, p.Col3Width);
  qyv::fb::Dataset* ds = p.Source ? p.Source->dataSet() : nullptr;
  // An empty code leaves the row where InitSelection left it. A code that is not found falls back
  // to the first row.
  if (ds && ds->active() && !Code.isEmpty() && !ds->locate(QStringLiteral("CATELCODE"), Variant(Code))) ds->first();
  // Cancel, a missing source and a closed or empty dataset all yield null. On OK the caller reads
  // the dataset's current row.
  if (d.exec() != QDialog::Accepted || !ds || !ds->active() || ds->isEmpty()) return nullptr;
  return ds;
}

qyv::fb::DataSource* catalog(const char* name, const QString& Where) {
  return dmDB->Catalog_GetAll(QString::fromLatin1(name), QStringLiteral("CATELCODE"), Where);
}

QString field(qyv::fb::Dataset& ds, const char* name) { return ds.fieldByName(QString::fromLatin1(name)).asString(); }
// The short name; empty when it is not given or the catalog's query has none.
QString shortName(qyv::fb::Dataset& ds) {
  // findField rather than fieldByName, so that catalogs whose query lacks the column give an empty
  // text.
  const qyv::fb::Field f = ds.findField(QStringLiteral("CATELNAMESHORT"));
  return f.valid() ? f.asString() : QString();
}

// ---- the two- and three-pane pickers

const QStringList& codeFields() {
  // Shared by every code pane; codeTitles is aligned with it and leaves the ID column untitled.
  static const QStringList f{QStringLiteral("ID"), QStringLiteral("CATELCODE"), QStringLiteral("CATELNAME")};
  return f;
}
const QStringList& codeTitles() {
  static const QStringList t{QString(), QStringLiteral("Код"), QStringLiteral("Наименование")};
  return t;
}

// Index 1 ("Основные") keeps codes whose characters 7 to 9 are "000"; both conditions carry the
// 2018 year bands.
QStringList accountConds(int y) {
  const QString yf = yearFilter2018(y);
  return {QStringLiteral("1=1 and ") + yf, QStringLiteral("(SUBSTRING(CATELCODE FROM 7 FOR 3) = '000') and ") + yf};
}
QStringList accountNames() { return {QStringLiteral("Все"), QStringLiteral("Основные")}; }

// Pane k on its source: conditions, the one applied (when several), rows and
// column widths (by field index).
void initPane(TSelectionPanesDialog& d, int k, qyv::fb::DataSource* s, const QStringList& fields,
              const QStringList& titles, const QStringList& conds, const QStringList& names, int apply,
              int rowHeight, std::initializer_list<std::pair<int, int>> widths = {}) {
  d.InitPane(k, s, fields, titles, conds, names);
  // As in pick, the condition is applied only when there are several, because InitPane resets
  // them.
  if (conds.size() > 1) d.ApplyPane(k, apply < 0 ? 0 : apply, QString());
  if (rowHeight > 0) d.PaneGrid(k)->verticalHeader()->setDefaultSectionSize(rowHeight);
  // Widths are set by grid column index after the pane is initialised, so they override its
  // defaults.
  for (const auto& [col, w] : widths) d.PaneGrid(k)->setColumnWidth(col, w);
}

// The KBK set in pane k, its rows 30 high.
void initKbkPane(TSelectionPanesDialog& d, int k, qyv::fb::DataSource* s, int year, int apply,
                 std::initializer_list<std::pair<int, int>> widths) {
  // Uses the same five KBK conditions as the one-grid picker, so apply indexes mean the same in
  // both.
  initPane(d, k, s, codeFields(), codeTitles(), kbkConds(year), kbkNames(), apply, 30, widths);
}

// The first visible row whose fields equal the values, else the first row.
void locateOrFirst(qyv::fb::Dataset* ds, const QList<std::pair<QString, QString>>& values, bool partial = false) {
  // A closed or empty dataset is left untouched.
  if (!ds || !ds->active() || ds->isEmpty()) return;
  if (values.size() == 1) {
    // A single value uses the dataset's own locate; partial makes the value a prefix match, which
    // the KBK panes use to find the full code from a shorter one.
    if (!ds->locate(values[0].first, Variant(values[0].second), partial ? qyv::fb::Dataset::PartialKey : 0))
      ds->first();
    return;
  }
  // Several values are compared row by row as strings. setRecNo is 1-based, hence r+1. With no
  // match the first row becomes current.
  QList<int> cols;
  for (const auto& v : values) cols << ds->fieldIndex(v.first);
  for (int r = 0; r < ds->recordCount(); ++r) {
    bool all = true;
    for (int i = 0; i < values.size() && all; ++i) all = ds->valueAt(r, cols[i]).toString() == values[i].second;
    if (all) {
      ds->setRecNo(r + 1);
      return;
    }
  }
  ds->first();
}

// The current row's value; empty for an empty or closed pane.
QString current(qyv::fb::Dataset* ds, const char* name) {
  if (!ds || !ds->active() || ds->isEmpty()) return QString();
  return ds->fieldByName(QString::fromLatin1(name)).asString();
}
// A row whose ID is null or 0 counts as no choice, so withKbk and the account pickers then skip
// that pane.
bool noRow(qyv::fb::Dataset* ds) {
  if (!ds || !ds->active() || ds->isEmpty()) return true;
  const Variant id = ds->fieldByName(QStringLiteral("ID")).value();
  return id.isEmptyOrNull() || id.toInt64() == 0;
}

// The code of a catalog row with its first character replaced.
QString withKind(QString code, const QString& kind) {
  // Only the first character is swapped: kind "2" turns "0401" into "2401". An empty code stays
  // empty, and an empty kind drops the first character.
  if (!code.isEmpty()) code = kind.left(1) + code.mid(1);
  return code;
}

// The blank-separated words of a cell's text.
QString word(const QString& text, int i) {
  // Runs of blanks count as one separator; an index past the last word gives an empty text.
  const QStringList w = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return i < w.size() ? w[i].trimmed() : QString();
}
// An account cell "KBK account" read as the binding reads it: the account
// after the last blank, the KBK before it (none when there is no blank).
QString accountPart(const QString& text) { return text.trimmed().mid(text.trimmed().lastIndexOf(QLatin1Char(' ')) + 1); }
// "X Y Z" gives "X Y" here and "Z" from accountPart. A text without a blank gives no KBK here and
// the whole text as the account.
QString kbkPart(const QString& text) {
  const QString t = text.trimmed();
  const int p = t.lastIndexOf(QLatin1Char(' '));
  return p > 0 ? t.left(p).trimmed() : QString();
}

// A chosen account A with the KBK of the KBK pane before it, when one was chosen.
QString withKbk(qyv::fb::Dataset* kbk, const QString& A, int year) {
  // With no KBK row chosen the account stands alone. Otherwise the KBK code is shortened by
  // CutCode17 for the year and put before the account with one blank.
  if (noRow(kbk)) return A;
  return CutCode17(current(kbk, "CATELCODE"), year).trimmed() + QLatin1Char(' ') + A;
}
}  // namespace

// Runs whenever the combination pane's row changes (hooked in the FLD_SCH picker) and once
// directly after hooking. The KOSGU pane is refiltered only when the synthetic account differs
// from FLastCode, and its current code is kept where the new filter still shows it.
void TfrmInputModeLow::Selection3DataChange() {
  if (!frmSelection3Dialog) return;
  qyv::fb::Dataset* comb = frmSelection3Dialog->PaneDataSet(0);
  qyv::fb::Dataset* kosgu = frmSelection3Dialog->PaneDataSet(1);
  if (!comb || !kosgu) return;
  const QString code = current(comb, "SCH_DK1");
  if (code == FLastCode) return;
  const QString kept = current(kosgu, "CATELCODE");
  FLastCode = code;
  // Filtering is switched off and on again around setting the handler, so that every row is judged
  // again against the new FLastCode.
  kosgu->setFiltered(false);
  kosgu->setOnFilterRecord([this](qyv::fb::Dataset& ds, bool& a) { KosguFilterRecord(ds, a); });
  kosgu->setFiltered(true);
  if (!kept.isEmpty()) locateOrFirst(kosgu, {{QStringLiteral("CATELCODE"), kept}});
}

// The KOSGU codes of a synthetic account: of the "2.." accounts the 56x (and
// before 2021 the 66x) codes, of the others the 73x (83x) ones; "000" always.
void TfrmInputModeLow::KosguFilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) {
  // Without a controller the year is 0, and the pre-2021 rule applies. "000" passes in every case.
  const QString c = DataSet.fieldByName(QStringLiteral("CATELCODE")).asString();
  const bool two = FLastCode.startsWith(QLatin1Char('2'));
  const int year = gInputController ? gInputController->Period().year() : 0;
  if (c == QLatin1String("000")) Accept = true;
  else if (year < 2021)
    Accept = two ? c.startsWith(QLatin1String("56")) || c.startsWith(QLatin1String("66"))
                 : c.startsWith(QLatin1String("73")) || c.startsWith(QLatin1String("83"));
  else
    Accept = two ? c.startsWith(QLatin1String("56")) && c > QLatin1String("560")
                 : c.startsWith(QLatin1String("73")) && c > QLatin1String("730");
}

// The dialogs return their choice through S and, for some attributes, also write neighbouring
// cells or the line's record. Every early return leaves S and the line unchanged.
void TfrmInputModeLow::asgInputModeLowReportEditorEllipsClick(int ACol, int ARow, QString& S) {
  TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return;
  c->Model.Activate();
  TRepHeader& h = c->Model.RepHeader;
  TFieldMRList& lines = c->Model.FieldMRList;
  // A report with no groups and no user fields has no pickable cells.
  if (h.FGrpList.isEmpty() && c->Model.FieldList.FUserFieldList.isEmpty()) return;
  const TField f = c->FActiveField;
  if (f.Index == -1) return;
  // a catalog with nothing to choose from says so, and where it is filled
  const QString sprav = IsValidAttrib(f.Attrib) ? QString(FieldAttribDescs[f.Attrib].Sprav) : QString();
  // These attributes skip the empty-catalog message: FLD_FIN, FLD_FIN1, FLD_KBKD and FLD_KBKC
  // reach the default case and open nothing, and FLD_KRDOCTYPE has its own dialog.
  const bool choosesNothing = f.Attrib == FLD_FIN || f.Attrib == FLD_FIN1 || f.Attrib == FLD_KBKD ||
                              f.Attrib == FLD_KBKC || f.Attrib == FLD_KRDOCTYPE;
  if (!sprav.isEmpty() && !choosesNothing && dmDB->Catalog_IsEmpty(sprav)) {
    TUtils::InformationDialog(EmptyCatalogText(sprav));
    return;
  }
  const qint64 report = c->FReportId;
  const int g = f.Dynamics.GroupIndex;
  const int year = c->Period().year();
  const QString cellText = FGrid.Cells(ACol, ARow);
  // The index of the line shown on this row, -1 when the row has none. storeLine then writes
  // nothing, so choices only touch the grid.
  const int at = lines.GetIndexByRow(-1, ARow);
  auto storeLine = [&](const TFieldMR& rec) {
    if (at >= 0) lines.FFieldMRList[at] = rec;
  };
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));

  TPicker p;
  // The shared condition of most catalogs; FLD_ITSTR and the typed catalogs below pass their own.
  const QString all = QStringLiteral("1=1/*FILTER*/");
  switch (f.Attrib) {
    case FLD_KOSGU:
      // Reports 125 and 126 open on index 5, the lower-level CATELTYPE=1 codes; all others open on
      // every code.
      p = {catalog("KOSGU", all), QStringLiteral("Выбор КОСГУ"), kosguConds(), kosguNames(),
           report == 125 || report == 126 ? 5 : 0};
      break;
    case FLD_KVR:
      // Opens on index 1, the lower-level codes only.
      p = {catalog("KVR", all), QStringLiteral("Выбор КВР"), {QStringLiteral("1=1"), lowerLevel("KVR")},
           {QStringLiteral("Все"), QStringLiteral("Все нижнего уровня")}, 1};
      break;
    case FLD_FINVL:
      p = {catalog("FINVL", all), QStringLiteral("Выбор вида финансового вложения"), {QStringLiteral("1=1")},
           {QStringLiteral("Все")}};
      p.Col1Width = 40;
      break;
    case FLD_OKATO:
    case FLD_OKATO2:
      p = {catalog("OKATO", all), QStringLiteral("Выбор ОКТМО/ОКАТО"), {QStringLiteral("1=1")}, {QStringLiteral("Все")}};
      p.Col1Width = 90;
      break;
    case FLD_KGBK:
    case FLD_KGBK2:
      p = {catalog("KGBK", all), QStringLiteral("Выбор кода главы по БК"), {QStringLiteral("1=1")},
           {QStringLiteral("Все")}};
      p.Col1Width = 60;
      break;
    case FLD_ELEMB:
      p = {catalog("ELEMB", all), QStringLiteral("Выбор кода элемента бюджета"), {QStringLiteral("1=1")},
           {QStringLiteral("Все")}};
      p.Col1Width = 60;
      break;
    case FLD_RAZDB:
      // Opens on index 2, codes whose characters 3 and 4 are not "00".
      p = {catalog("RAZDB", all),
           QStringLiteral("Разделы/подразделы бюджета"),
           {QStringLiteral("1=1"), QStringLiteral("SUBSTRING(CATELCODE FROM 3 FOR 2) = '00'"),
            QStringLiteral("SUBSTRING(CATELCODE FROM 3 FOR 2) <> '00'")},
           {QStringLiteral("Все"), QStringLiteral("Разделы"), QStringLiteral("Разделы/подразделы")},
           2};
      p.Col1Width = 60;
      break;
    case FLD_ITSTR:
      // the group's number as two digits, no filter marker
      p = {catalog("ITSTR", QStringLiteral("CATELCODE LIKE '%1%'").arg(qMax(0, g), 2, 10, QLatin1Char('0'))),
           QStringLiteral("Строки для ввода"), {QStringLiteral("1=1")}, {QStringLiteral("Все")}};
      p.Col1Width = 60;
      break;
    case FLD_BACC:
      p = {catalog("BACC", all), QStringLiteral("Выбор банковского счета"), {QStringLiteral("1=1")},
           {QStringLiteral("Все")}};
      p.Col1Width = 160;
      break;
    case FLD_OKVED:
      p = {catalog("OKVED", all), QStringLiteral("Выбор ОКВЭД"), {QStringLiteral("1=1")}, {QStringLiteral("Все")}};
      p.Col1Width = 60;
      break;
    case FLD_CREASON:
      p = {catalog("CREASON", QStringLiteral("CATELTYPE=0/*FILTER*/")), QStringLiteral("Выбор причины"),
           {QStringLiteral("1=1 and ") + yearFilterPrevYear(year)}, {QStringLiteral("Все")}};
      p.Col1Width = 80;
      p.RowHeight = 30;
      break;
    case FLD_GOSUSL:
      // Report 116 lists CATELTYPE=0 rows, every other report CATELTYPE=1 rows. The fourth column
      // shows the short name under the unit title.
      p = {catalog("GOSUSL", report == 116 ? QStringLiteral("CATELTYPE=0/*FILTER*/") : QStringLiteral("CATELTYPE=1/*FILTER*/")),
           report == 116 ? QStringLiteral("Выбор гос.услуги") : QStringLiteral("Выбор показателя"),
           {QStringLiteral("1=1 and ") + yearFilter(year)}, {QStringLiteral("Все")}};
      p.Col1Width = 140;
      p.Col3Width = 80;
      p.RowHeight = 43;
      p.ShortTitle = QStringLiteral("Ед.изм.");
      break;
    case FLD_SUBSIDIC: {
      // The targeted-subsidy catalog (CATELTYPE=0) for reports 79 and 136 and the sub-code "762";
      // the programme catalog (CATELTYPE=1) otherwise.
      const bool other = report == 79 || report == 136 || h.FReportSubCode == QLatin1String("762");
      if (other) {
        const QString yf = yearFilter(year);
        // Rows with CATELSUBTYPE=2 pass both narrowed conditions in any year. From 2019 the picker
        // opens on the condition matching FOrgType: 2 gives index 1, 3 gives index 2, anything
        // else gives 0.
        p = {catalog("SUBSIDIC", QStringLiteral("CATELTYPE=0/*FILTER*/")),
             QStringLiteral("Выбор субсидии на иные цели"),
             {QStringLiteral("1=1 and ") + yf, QStringLiteral("(CATELSUBTYPE=0 and ") + yf + QStringLiteral(") or CATELSUBTYPE=2"),
              QStringLiteral("(CATELSUBTYPE=1 and ") + yf + QStringLiteral(") or CATELSUBTYPE=2")},
             {QStringLiteral("Все"), QStringLiteral("Для бюджетных учреждений"), QStringLiteral("Для автономных учреждений")},
             year < 2019 ? 0 : (c->FOrgType == 2 ? 1 : c->FOrgType == 3 ? 2 : 0)};
      } else {
        p = {catalog("SUBSIDIC", QStringLiteral("CATELTYPE=1/*FILTER*/")), QStringLiteral("Выбор целевой программы"),
             {QStringLiteral("1=1 and ") + yearFilter(year)}, {QStringLiteral("Все")}};
      }
      p.Col1Width = 100;
      p.Col3Width = 250;
      p.RowHeight = 55;
      p.ShortTitle = QStringLiteral("Мероприятие");
      break;
    }
    case FLD_KBK: {
      // k chooses the KBK condition by report and group: 0 to 2 map to apply index k+1 of
      // kbkConds, 1 together with a year up to 2015 opens the KBK and KOSGU pair, and 3 opens the
      // expense-only picker. For example, report 84 with group 2 gives k=2, which opens on index
      // 3.
      int k = 0;
      if (report == ShippedForms::Form0503127 || report == 86) k = g - 1;
      else if (report == 82) k = g;
      else if (report == 87) k = 1;
      else if (report == 84) k = g == 1 ? 0 : 2;
      else if (report == 88 || report == 89 || report == 130 || report == 131) k = 3;
      else if (report == 136) k = g == 2 ? 0 : 1;
      // Two panes; the cell's first word locates the KBK and its second word the KOSGU code. The
      // result is "KBK KOSGU" taken from both panes' current rows.
      if (k == 1 && year <= 2015) {
        TfrmSelection2Dialog& d = *frmSelection2Dialog;
        qyv::fb::DataSource* kbk = catalog("KBK", all);
        initKbkPane(d, 0, kbk, year, 2, {{1, 130}});
        const TLinkedData linked(*dmDB, QStringLiteral("Alter3"));
        qyv::fb::DataSource* kosgu = catalog("KOSGU", QStringLiteral("CATELTYPE=1/*FILTER*/"));
        initPane(d, 1, kosgu, codeFields(), codeTitles(), kosguConds(), kosguNames(), 2, 0);
        d.setWindowTitle(QStringLiteral("Выбор КБК и КОСГУ"));
        locateOrFirst(kbk->dataSet(), {{QStringLiteral("CATELCODE"), word(cellText, 0)}});
        locateOrFirst(kosgu->dataSet(), {{QStringLiteral("CATELCODE"), word(cellText, 1)}});
        if (d.exec() != QDialog::Accepted) return;
        S = current(kbk->dataSet(), "CATELCODE") + QLatin1Char(' ') + current(kosgu->dataSet(), "CATELCODE");
        return;
      }
      // The condition opened on depends on the report: 88 gives 1, 89 gives 2, 130 and 131 give 3,
      // and any other report gives 0.
      if (k == 3) {
        const QString base = QStringLiteral("CATELTYPE=1 and ") + yearFilterFrom2016(year);
        p = {catalog("KBK", QStringLiteral("CATELTYPE=1/*FILTER*/")),
             QStringLiteral("Выбор КБК"),
             {base, base + QStringLiteral(" and SUBSTRING(CATELCODE FROM 8 FOR 10) = '0000000000'"),
              base + QStringLiteral(" and SUBSTRING(CATELCODE FROM 15 FOR 3) = '000'"),
              base + QStringLiteral(" and SUBSTRING(CATELCODE FROM 11 FOR 1) BETWEEN 'A' AND 'Z'")},
             {QStringLiteral("Все расходы"), QStringLiteral("Разделы/подразделы"),
              QStringLiteral("Разделы/подразделы/ЦСР"), QStringLiteral("Национальные проекты")},
             report == 88 ? 1 : report == 89 ? 2 : (report == 130 || report == 131) ? 3 : 0};
      } else {
        p = {catalog("KBK", all), QStringLiteral("Выбор КБК"), kbkConds(year), kbkNames(), k + 1};
      }
      p.RowHeight = 30;
      p.Col1Width = 130;
      break;
    }
    case FLD_ACCD:
    case FLD_ACCC: {
      // Only these attribute and report pairs use the one-grid account picker; every other account
      // cell gets the account and KBK panes.
      const bool oneGrid = (f.Attrib == FLD_ACCC && (report == 80 || report == 81)) ||
                           (f.Attrib == FLD_ACCD && (report == 128 || report == 129));
      if (!oneGrid) {
        TfrmSelection2Dialog& d = *frmSelection2Dialog;
        qyv::fb::DataSource* acc = dmDB->Account_GetAll(all, false);
        // Three account prefixes chosen by group: groups 1 and 3 give index 0, group 2 gives 1,
        // group 4 gives 2, and other groups give g-1.
        if (report == 113 || report == 114) {
          const QString yf = yearFilter2018(year);
          initPane(d, 0, acc, codeFields(), codeTitles(),
                   {QStringLiteral("(CATELCODE LIKE '050211%') and ") + yf,
                    QStringLiteral("(CATELCODE LIKE '050212%') and ") + yf,
                    QStringLiteral("((CATELCODE LIKE '0502_7%') and (SUBSTRING(CATELCODE FROM 5 FOR 1) <> '0')) and ") + yf},
                   {QStringLiteral("050211"), QStringLiteral("050212"), QStringLiteral("050207")},
                   g == 1 || g == 3 ? 0 : g == 2 ? 1 : g == 4 ? 2 : g - 1, 30);
        } else {
          initPane(d, 0, acc, codeFields(), codeTitles(), accountConds(year), accountNames(), 0, 30);
        }
        const TLinkedData linked(*dmDB, QStringLiteral("Alter3"));
        qyv::fb::DataSource* kbk = catalog("KBK", all);
        initKbkPane(d, 1, kbk, year, 0, {{1, 130}, {2, 200}});
        d.setWindowTitle(QStringLiteral("Выбор счета и КБК"));
        // The cell's account carries the kind in its first place; it is searched with "0" there
        // instead, the form in which the pickers compare and choose codes.
        locateOrFirst(acc->dataSet(), {{QStringLiteral("CATELCODE"), withKind(accountPart(cellText), QStringLiteral("0"))}});
        locateOrFirst(kbk->dataSet(), {{QStringLiteral("CATELCODE"), AddPrefix710(kbkPart(cellText))}}, true);
        if (d.exec() != QDialog::Accepted) return;
        // The chosen account gets the first character of the session kind's code, then the KBK
        // when one was chosen.
        S = withKbk(kbk->dataSet(), withKind(current(acc->dataSet(), "CATELCODE"), dmDB->GetFinById(c->FFinId)), year);
        return;
      }
      // m is 0 for FLD_ACCC and the group for FLD_ACCD. From 1 up, a third condition lists the
      // fixed account IDs of group m-1 and is the one opened on (index 2); otherwise the picker
      // opens on "Основные" (index 1).
      const int m = f.Attrib == FLD_ACCC ? 0 : g;
      QStringList conds = accountConds(year);
      QStringList names = accountNames();
      if (m >= 1) {
        QList<qint64> ids;
        GetFixedAccountIds(m - 1, year, ids);
        conds << QStringLiteral("(ID IN (") + IdsToCommaText(ids) + QStringLiteral(")) and ") + yearFilter2018(year);
        names << QStringLiteral("Выбранные");
      }
      p = {dmDB->Account_GetAll(all, false), QStringLiteral("Выбор"), conds, names, m < 1 ? 1 : 2};
      p.RowHeight = 30;
      QString code = cellText.trimmed();
      if (!code.isEmpty()) code[0] = QLatin1Char('0');
      qyv::fb::Dataset* ds = pick(p, code);
      if (!ds) return;
      // With FAccWoFin set the code keeps its leading "0"; otherwise the kind's first character
      // replaces it.
      S = withKind(field(*ds, "CATELCODE"), h.FAccWoFin != 0 ? QStringLiteral("0") : dmDB->GetFinById(c->FFinId));
      return;
    }
    case FLD_ACCDFIN: {
      TfrmSelection2Dialog& d = *frmSelection2Dialog;
      qyv::fb::DataSource* acc = dmDB->Account_GetAll(all, true);
      // The appended condition is a third one, "Забалансовые", for CATELSUBTYPE=1 in the 2018 year
      // bands.
      initPane(d, 0, acc, codeFields(), codeTitles(),
               accountConds(year) << QStringLiteral("CATELSUBTYPE = 1 and ") + yearFilter2018(year),
               accountNames() << QStringLiteral("Забалансовые"), 0, 30);
      const TLinkedData linked(*dmDB, QStringLiteral("Alter3"));
      qyv::fb::DataSource* fin = dmDB->Fin_GetAll(all, true);
      initPane(d, 1, fin, codeFields(), codeTitles(), {QStringLiteral("1=1")}, {QStringLiteral("Все")}, 0, 30, {{1, 130}});
      d.setWindowTitle(QStringLiteral("Выбор кода счета и вида ФО"));
      // "01-5", a two-character account "01", or the kind first: "2020111000"
      const QString w = accountPart(cellText);
      QString account, kind;
      // Traced: "01-5" gives account "01" and kind "5"; "01" gives account "01" and kind "0";
      // "2020111000" gives kind "2" and account "0020111000". An empty text locates nothing
      // specific.
      if (w.contains(QLatin1Char('-')) || w.size() == 2) {
        const int dash = w.indexOf(QLatin1Char('-'));
        account = dash >= 0 ? w.left(dash) : w;
        kind = w.size() == 2 ? QStringLiteral("0") : w.mid(dash + 1);
      } else if (!w.isEmpty()) {
        kind = w.left(1);
        account = QStringLiteral("0") + w.mid(1);
      }
      locateOrFirst(acc->dataSet(), {{QStringLiteral("CATELCODE"), account}});
      locateOrFirst(fin->dataSet(), {{QStringLiteral("CATELCODE"), kind}});
      if (d.exec() != QDialog::Accepted) return;
      QString A = current(acc->dataSet(), "CATELCODE");
      // Two-character accounts are kept as they are; longer ones get "0" in front of their kind
      // place.
      if (A.size() != 2) A = withKind(A, QStringLiteral("0"));
      const QString chosenKind = current(fin->dataSet(), "CATELCODE").left(1);
      // No kind row gives the account alone; a two-character account gives "01-5"; a longer
      // account gets the kind in its first place, so "0020111000" with kind 2 gives "2020111000".
      if (noRow(fin->dataSet())) S = A;
      else if (A.size() == 2) S = A + QLatin1Char('-') + chosenKind;
      else S = chosenKind + A.mid(1);
      // For reports 98 and 106 the line's FLD_DK takes the chosen account's catalog name, only
      // when it is empty or zero.
      if ((report == 98 || report == 106) && at >= 0 && !noRow(acc->dataSet())) {
        TFieldMR rec = lines.FFieldMRList.at(at);
        if (IsEmptyOrZero(rec[FLD_DK], false)) {
          const qint64 id = acc->dataSet()->fieldByName(QStringLiteral("ID")).asInt64();
          rec[FLD_DK] = Variant(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), id, QStringLiteral("CATELNAME"), false).toString());
          storeLine(rec);
        }
      }
      return;
    }
    case FLD_SCH: {
      // "KBK account" with the combination's KOSGU three cells to the right
      const bool two = g == 2;
      const bool credit = h.FReportSubCode.contains(QLatin1Char('K'));
      // The DK condition of the combinations: group 2 gives 2, or 3 when the sub-code contains
      // 'K'; other groups give 0, or 1 with 'K'.
      const int dk = two ? (credit ? 3 : 2) : (credit ? 1 : 0);
      qyv::fb::DataSource* comb =
          dmDB->Catalog_GetAll(QStringLiteral("COMBINATIONS"), QStringLiteral("SCH_DK1,SCH_DK2,SCH_DK3"), all);
      // Group 2 uses the two-pane dialog (combination and KBK); other groups use the three-pane
      // one (combination, KOSGU and KBK).
      TSelectionPanesDialog& d = two ? static_cast<TSelectionPanesDialog&>(*frmSelection2Dialog)
                                     : static_cast<TSelectionPanesDialog&>(*frmSelection3Dialog);
      // The combinations carry no year: the condition is the sign alone.
      initPane(d, 0, comb,
               {QStringLiteral("ID"), QStringLiteral("SCH_DK1"), QStringLiteral("SCH_DK2"), QStringLiteral("SCH_DK3"),
                QStringLiteral("COMBNAME")},
               {QString(), QStringLiteral("Синт.счет"), QStringLiteral("Гр. счета"), two ? QString(10, QLatin1Char(' ')) : QString(),
                QStringLiteral("Наименование")},
               {QStringLiteral("DK=%1").arg(dk)}, {QStringLiteral("Все")}, 0, 0);
      qyv::fb::Dataset* combDs = comb->dataSet();
      // With no combinations for this DK the KBK and KOSGU panes get "1=0" and show nothing.
      const bool none = !combDs->active() || combDs->isEmpty();
      const QStringList nothing{QStringLiteral("1=0")};
      const QStringList allName{QStringLiteral("Все")};
      auto kbkPane = [&](int k) {
        const TLinkedData linked(*dmDB, QStringLiteral("Alter3"));
        qyv::fb::DataSource* kbk = catalog("KBK", all);
        if (none) initPane(d, k, kbk, codeFields(), codeTitles(), nothing, allName, 0, 30, {{1, 140}, {2, 140}});
        else initKbkPane(d, k, kbk, year, 0, {{1, 140}, {2, 140}});
        return kbk->dataSet();
      };
      // The account's characters 2 to 4 and 5 to 6 are matched against SCH_DK1 and SCH_DK2. The
      // KOSGU code is read three columns to the right, "000" when blank.
      QString A = withKind(accountPart(cellText), QStringLiteral("0"));
      QString K = FGrid.Cells(ACol + 3, ARow);
      if (K.isEmpty()) K = QStringLiteral("000");
      const QString fin = dmDB->GetFinById(c->FFinId);
      qyv::fb::Dataset* kbkDs = nullptr;
      qyv::fb::Dataset* kosguDs = nullptr;
      d.setWindowTitle(QStringLiteral("Выбор счета и КОСГУ"));
      int result = QDialog::Rejected;
      if (two) {
        kbkDs = kbkPane(1);
        locateOrFirst(combDs, {{QStringLiteral("SCH_DK1"), A.mid(1, 3)}, {QStringLiteral("SCH_DK2"), A.mid(4, 2)},
                               {QStringLiteral("SCH_DK3"), K}});
        locateOrFirst(kbkDs, {{QStringLiteral("CATELCODE"), AddPrefix710(kbkPart(cellText))}}, true);
        result = d.exec();
      } else {
        const TLinkedData linked(*dmDB, QStringLiteral("Alter5"));
        const bool izm = year >= 2021;
        qyv::fb::DataSource* kosgu = izm ? dmDB->Kosgu_GetIzm(all, true) : dmDB->Kosgu_GetAll(all, true);
        QStringList fields{QStringLiteral("ID"), QStringLiteral("CATELCODE")};
        QStringList titles{QString(), QStringLiteral("КОСГУ изм.")};
        if (izm) {
          fields << QStringLiteral("CATELIZM");
          titles = QStringList{QString(), QString(), QStringLiteral("КОСГУ изм.")};
        }
        initPane(d, 1, kosgu, fields, titles, none ? nothing : QStringList{QStringLiteral("1=1")}, allName, 0, 0,
                 {{izm ? 2 : 1, 70}});
        kosguDs = kosgu->dataSet();
        kbkDs = kbkPane(2);
        // Hooked before the first call, and FLastCode is cleared so that this first call always
        // installs the KOSGU filter for the located combination.
        d.SetDataChange(0, [this] { Selection3DataChange(); });
        FLastCode.clear();
        Selection3DataChange();
        // From 2021 the KOSGU code is moved into the range the filter shows, keeping its third
        // digit: "663" for an account with '2' in its second place becomes "563", and one with '3'
        // there gets "73" in front.
        if (izm && K != QLatin1String("000") && A.size() > 1) {
          if (A.at(1) == QLatin1Char('2')) K = QStringLiteral("56") + K.mid(2, 1);
          else if (A.at(1) == QLatin1Char('3')) K = QStringLiteral("73") + K.mid(2, 1);
        }
        locateOrFirst(combDs, {{QStringLiteral("SCH_DK1"), A.mid(1, 3)}, {QStringLiteral("SCH_DK2"), A.mid(4, 2)},
                               {QStringLiteral("SCH_DK3"), QStringLiteral("000")}});
        locateOrFirst(kosguDs, {{QStringLiteral("CATELCODE"), K}});
        locateOrFirst(kbkDs, {{QStringLiteral("CATELCODE"), AddPrefix710(kbkPart(cellText))}}, true);
        result = d.exec();
        // The pair's own record filter back, whatever was answered.
        d.SetDataChange(0, nullptr);
        // The KOSGU dataset is left unfiltered with the data module's own filter handler, so later
        // users of this source no longer see this picker's rule.
        kosguDs->setFiltered(false);
        TdmDB* dm = dmDB;
        kosguDs->setOnFilterRecord([dm](qyv::fb::Dataset& ds, bool& a) { dm->IBDataSetAlter5FilterRecord(ds, a); });
      }
      if (result != QDialog::Accepted) return;
      // A stays "0" when the combination pane has no row; S, the cell's current text, is then used
      // in place of a chosen account.
      A = QStringLiteral("0") + current(combDs, "SCH_DK1") + current(combDs, "SCH_DK2");
      if (A != QLatin1String("0")) {
        // The kind's first character goes in the account's first place. The KOSGU three columns to
        // the right is taken from the combination (two panes) or from the KOSGU pane.
        A = fin.left(1) + A.mid(1);
        FGrid.SetCells(ACol + 3, ARow, two ? current(combDs, "SCH_DK3") : current(kosguDs, "CATELCODE"));
      } else {
        A = S;
      }
      S = withKbk(kbkDs, A, year);
      return;
    }
    case FLD_KRDOCTYPE: {
      // The line's type, number and date are edited together, so a row without a line opens
      // nothing.
      if (at < 0) return;
      TFieldMR rec = lines.FFieldMRList.at(at);
      if (!krDocDialog_) krDocDialog_.Make(this);
      const bool empty = IsEmptyOrZero(rec[FLD_KRDOCTYPE], false) && IsEmptyOrZero(rec[FLD_KRDOCNUM], false) &&
                         IsEmptyOrZero(rec[FLD_KRDOCDATE], false);
      // The date is held as a number; zero or less means no date.
      const QDate date = rec[FLD_KRDOCDATE].toDouble() > 0 ? rec[FLD_KRDOCDATE].toDateTime().date() : QDate();
      frmKRDocDialog->SetValues(rec[FLD_KRDOCTYPE].toInt64(), rec[FLD_KRDOCNUM].toInt(), date, empty);
      if (frmKRDocDialog->exec() != QDialog::Accepted) return;
      qint64 type = 0;
      int num = 0;
      QDate chosen;
      bool none = false;
      frmKRDocDialog->GetValues(type, num, chosen, none);
      if (none) {
        // "No document" clears all three fields. A document without a date stores 0.0, which reads
        // back as no date.
        rec[FLD_KRDOCTYPE] = rec[FLD_KRDOCNUM] = rec[FLD_KRDOCDATE] = Variant();
      } else {
        rec[FLD_KRDOCTYPE] = Variant(type);
        rec[FLD_KRDOCNUM] = Variant(num);
        rec[FLD_KRDOCDATE] = chosen.isValid() ? Variant::fromDate(chosen) : Variant(0.0);
      }
      storeLine(rec);
      // The cell shows the type's name, then " № " and the number when it is positive, then " от "
      // and the date in the short date format when there is one.
      S = none ? QString() : dmDB->Catalog_GetNameById(QStringLiteral("KRDOCTYPE"), type);
      if (!none && num > 0) S += QStringLiteral(" № ") + QString::number(num);
      if (!none && chosen.isValid())
        S += QStringLiteral(" от ") + chosen.toString(qyv::formatSettings().shortDateFormat);
      return;
    }
    case FLD_STRMEMO: {
      // Made once; its width is fixed from the first opening's column width plus a scroll bar and
      // two frames, and later openings keep that width.
      if (!memoEdit_) {
        memoEdit_.Make(this);
        const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + asgInputModeLowReportEditor->columnWidth(ACol) +
                      2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frmMemoEdit->setMinimumWidth(w);
        frmMemoEdit->setMaximumWidth(w);
      }
      QStringList texts;
      lines.GetMemo(texts);
      frmMemoEdit->edtMemo->setPlainText(texts.join(QLatin1Char('\n')));
      frmMemoEdit->edtMemo->document()->setModified(false);
      frmMemoEdit->MoveToLine(qMax(0, at));
      frmMemoEdit->exec();
      if (!frmMemoEdit->edtMemo->document()->isModified()) return;
      // The text is split back by line breaks and the grid is refilled from the model. The row's
      // line is looked up again, because the refill can change which line the row shows.
      lines.PutMemo(frmMemoEdit->edtMemo->toPlainText().split(QLatin1Char('\n')));
      FillGridFromModel(FGrid, asgShadow);
      if (const int now = lines.GetIndexByRow(-1, ARow); now >= 0)
        S = lines.FFieldMRList.at(now)[FLD_STRMEMO].toString();
      return;
    }
    default:
      return;  // FLD_FIN, FLD_KBKD, FLD_KBKC, FLD_FIN1: no picker
  }

  // Every one-grid catalog ends here: S takes the chosen code, and some attributes also write
  // neighbouring cells or the line.
  qyv::fb::Dataset* ds = pick(p, cellText);
  if (!ds) return;
  S = field(*ds, "CATELCODE");
  // A row without a line edits a throwaway record; storeLine ignores it.
  TFieldMR rec = at >= 0 ? lines.FFieldMRList.at(at) : TFieldMR();
  switch (f.Attrib) {
    case FLD_FINVL:
      // The investment's name goes into the cell to the left of the code.
      FGrid.SetCells(ACol - 1, ARow, field(*ds, "CATELNAME"));
      break;
    case FLD_CREASON:
      // The reason's ID and name are kept in the line, not in grid cells.
      rec[FLD_CREASON] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      rec[FLD_REASON] = Variant(field(*ds, "CATELNAME"));
      storeLine(rec);
      break;
    case FLD_GOSUSL:
      // The service's name goes one column right and its short name (the unit) two columns right.
      FGrid.SetCells(ACol + 1, ARow, field(*ds, "CATELNAME"));
      FGrid.SetCells(ACol + 2, ARow, shortName(*ds));
      rec[FLD_GOSUSL] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      storeLine(rec);
      break;
    case FLD_SUBSIDIC:
      // Under sub-code "762" the name goes to the right; otherwise the name goes to the left and
      // the short name to the right.
      if (h.FReportSubCode == QLatin1String("762")) {
        FGrid.SetCells(ACol + 1, ARow, field(*ds, "CATELNAME"));
      } else {
        FGrid.SetCells(ACol - 1, ARow, field(*ds, "CATELNAME"));
        FGrid.SetCells(ACol + 1, ARow, shortName(*ds));
      }
      rec[FLD_SUBSIDIC] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      storeLine(rec);
      break;
    default:
      break;
  }
}
