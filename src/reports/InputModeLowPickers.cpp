// The ellipsis button of the entry grid's catalog, document and text cells:
// the picker of the cell by attribute, report, group and year, its starting
// condition and row, and what a choice writes into the cell and the line.
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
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

using qyv::Variant;

namespace {

// The conditions by the period's year; the year is the session period's,
// a number, never a text of the user's.
QString yearFilter(int y) { return QStringLiteral("(YEARZ=%1 or (YEARZ IS NULL))").arg(y); }
QString yearFilterPrevYear(int y) {
  const QString x = y > 2016 ? QStringLiteral(" or YEARZ=%1").arg(y - 1) : QString();
  return QStringLiteral("(YEARZ=%1%2 or (YEARZ IS NULL))").arg(y).arg(x);
}
QString yearFilterFrom2016(int y) {
  const QString x = y > 2016 ? QStringLiteral(" or YEARZ>=2016") : QString();
  return QStringLiteral("(YEARZ=%1%2 or (YEARZ IS NULL))").arg(y).arg(x);
}
QString yearFilter2018(int y) {
  if (y < 2018) return QStringLiteral("(YEARZ<2018 or (YEARZ IS NULL))");
  return y == 2018 ? QStringLiteral("(YEARZ=2018)") : QStringLiteral("(YEARZ>=2019)");
}

// Codes without zeros in the first two places that either end no level or
// have no "..1" child.
QString lowerLevel(const char* table) {
  return QStringLiteral("(SUBSTRING(CATELCODE FROM 1 FOR 1)<>'0' and SUBSTRING(CATELCODE FROM 2 FOR 1)<>'0' and "
                        "(SUBSTRING(CATELCODE FROM 3 FOR 1)<>'0' or (SUBSTRING(CATELCODE FROM 1 FOR 2) || '1') NOT IN "
                        "(SELECT CATELCODE FROM %1)))")
      .arg(QLatin1String(table));
}

const QStringList& kosguNames() {
  static const QStringList n{QStringLiteral("Все"),
                             QStringLiteral("Доходы"),
                             QStringLiteral("Расходы"),
                             QStringLiteral("Все нижнего уровня"),
                             QStringLiteral("Доходы нижнего уровня"),
                             QStringLiteral("Расходы нижнего уровня")};
  return n;
}
QStringList kosguConds() {
  const QString l = lowerLevel("KOSGU");
  return {QStringLiteral("1=1"), QStringLiteral("CATELTYPE=0"), QStringLiteral("CATELTYPE=1"), l,
          QStringLiteral("CATELTYPE=0 and ") + l, QStringLiteral("CATELTYPE=1 and ") + l};
}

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
  qyv::fb::DataSource* Source = nullptr;
  QString Caption;
  QStringList Conds, Names;
  int Apply = -1;  // the condition applied when there are several
  int Col1Width = 0, Col3Width = 0, RowHeight = 0;
  QString ShortTitle;  // a fourth column CATELNAMESHORT
};

TfrmSelectionDialog& picker() {
  if (!frmSelectionDialog) frmSelectionDialog = new TfrmSelectionDialog(qyv::mainForm());
  return *frmSelectionDialog;
}

// Shows the picker on the row of the code (the first row when none has it);
// the chosen row's dataset when OK was pressed on a row.
qyv::fb::Dataset* pick(const TPicker& p, const QString& Code) {
  TfrmSelectionDialog& d = picker();
  QStringList fields{QStringLiteral("ID"), QStringLiteral("CATELCODE"), QStringLiteral("CATELNAME")};
  QStringList titles{QString(), QStringLiteral("Код"), QStringLiteral("Наименование")};
  if (!p.ShortTitle.isEmpty()) {
    fields << QStringLiteral("CATELNAMESHORT");
    titles << p.ShortTitle;
  }
  d.InitSelection(p.Source, fields, titles, p.Conds, p.Names, p.Caption);
  if (p.Conds.size() > 1) d.ApplyWhere(p.Apply < 0 ? 0 : p.Apply, QString());
  if (p.RowHeight > 0) d.Grid()->verticalHeader()->setDefaultSectionSize(p.RowHeight);
  if (p.Col1Width > 0) d.SetColumnWidth(1, p.Col1Width);
  if (p.Col3Width > 0) d.SetColumnWidth(3, p.Col3Width);
  qyv::fb::Dataset* ds = p.Source ? p.Source->dataSet() : nullptr;
  if (ds && ds->active() && !Code.isEmpty() && !ds->locate(QStringLiteral("CATELCODE"), Variant(Code))) ds->first();
  if (d.exec() != QDialog::Accepted || !ds || !ds->active() || ds->isEmpty()) return nullptr;
  return ds;
}

qyv::fb::DataSource* catalog(const char* name, const QString& Where) {
  return dmDB->Catalog_GetAll(QString::fromLatin1(name), QStringLiteral("CATELCODE"), Where);
}

QString field(qyv::fb::Dataset& ds, const char* name) { return ds.fieldByName(QString::fromLatin1(name)).asString(); }

}  // namespace

void TfrmInputModeLow::asgInputModeLowReportEditorEllipsClick(int ACol, int ARow, QString& S) {
  TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return;
  c->Model.Activate();
  TRepHeader& h = c->Model.RepHeader;
  TFieldMRList& lines = c->Model.FieldMRList;
  if (h.FGrpList.isEmpty() && c->Model.FieldList.FUserFieldList.isEmpty()) return;
  const TField f = c->FActiveField;
  if (f.Index == -1) return;
  const qint64 report = c->FReportId;
  const int g = f.Dynamics.GroupIndex;
  const int year = c->Period().year();
  const QString cellText = FGrid.Cells(ACol, ARow);
  const int at = lines.GetIndexByRow(-1, ARow);
  auto storeLine = [&](const TFieldMR& rec) {
    if (at >= 0) lines.FFieldMRList[at] = rec;
  };
  dmDB->LinkData(QStringLiteral("Main"));

  TPicker p;
  const QString all = QStringLiteral("1=1/*FILTER*/");
  switch (f.Attrib) {
    case FLD_KOSGU:
      p = {catalog("KOSGU", all), QStringLiteral("Выбор КОСГУ"), kosguConds(), kosguNames(),
           report == 125 || report == 126 ? 5 : 0};
      break;
    case FLD_KVR:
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
      p = {catalog("GOSUSL", report == 116 ? QStringLiteral("CATELTYPE=0/*FILTER*/") : QStringLiteral("CATELTYPE=1/*FILTER*/")),
           report == 116 ? QStringLiteral("Выбор гос.услуги") : QStringLiteral("Выбор показателя"),
           {QStringLiteral("1=1 and ") + yearFilter(year)}, {QStringLiteral("Все")}};
      p.Col1Width = 140;
      p.Col3Width = 80;
      p.RowHeight = 43;
      p.ShortTitle = QStringLiteral("Ед.изм.");
      break;
    case FLD_SUBSIDIC: {
      const bool other = report == 79 || report == 136 || h.FReportSubCode == QLatin1String("762");
      if (other) {
        const QString yf = yearFilter(year);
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
      int k = 0;
      if (report == 58 || report == 86) k = g - 1;
      else if (report == 82) k = g;
      else if (report == 87) k = 1;
      else if (report == 84) k = g == 1 ? 0 : 2;
      else if (report == 88 || report == 89 || report == 130 || report == 131) k = 3;
      else if (report == 136) k = g == 2 ? 0 : 1;
      if (k == 1 && year <= 2015) return;  // the KBK and KOSGU pair needs the two-pane picker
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
      const bool oneGrid = (f.Attrib == FLD_ACCC && (report == 80 || report == 81)) ||
                           (f.Attrib == FLD_ACCD && (report == 128 || report == 129));
      if (!oneGrid) return;  // the account and KBK pair needs the two-pane picker
      const int m = f.Attrib == FLD_ACCC ? 0 : g;
      const QString yf = yearFilter2018(year);
      QStringList conds{QStringLiteral("1=1 and ") + yf, QStringLiteral("(SUBSTRING(CATELCODE FROM 7 FOR 3) = '000') and ") + yf};
      QStringList names{QStringLiteral("Все"), QStringLiteral("Основные")};
      if (m >= 1) {
        QList<qint64> ids;
        GetFixedAccountIds(m - 1, year, ids);
        conds << QStringLiteral("(ID IN (") + IdsToCommaText(ids) + QStringLiteral(")) and ") + yf;
        names << QStringLiteral("Выбранные");
      }
      p = {dmDB->Account_GetAll(all, false), QStringLiteral("Выбор"), conds, names, m < 1 ? 1 : 2};
      p.RowHeight = 30;
      QString code = cellText.trimmed();
      if (!code.isEmpty()) code[0] = QLatin1Char('0');
      qyv::fb::Dataset* ds = pick(p, code);
      if (!ds) return;
      QString chosen = field(*ds, "CATELCODE");
      if (!chosen.isEmpty()) {
        const QString fin = h.FAccWoFin != 0 ? QStringLiteral("0") : dmDB->GetFinById(c->FFinId);
        chosen = fin.left(1) + chosen.mid(1);
      }
      S = chosen;
      return;
    }
    case FLD_KRDOCTYPE: {
      if (at < 0) return;
      TFieldMR rec = lines.FFieldMRList.at(at);
      if (!frmKRDocDialog) {
        frmKRDocDialog = new TfrmKRDocDialog(this);
        connect(frmKRDocDialog, &QObject::destroyed, [] { frmKRDocDialog = nullptr; });
      }
      const bool empty = IsEmptyOrZero(rec[FLD_KRDOCTYPE], false) && IsEmptyOrZero(rec[FLD_KRDOCNUM], false) &&
                         IsEmptyOrZero(rec[FLD_KRDOCDATE], false);
      const QDate date = rec[FLD_KRDOCDATE].toDouble() > 0 ? rec[FLD_KRDOCDATE].toDateTime().date() : QDate();
      frmKRDocDialog->SetValues(rec[FLD_KRDOCTYPE].toInt64(), rec[FLD_KRDOCNUM].toInt(), date, empty);
      if (frmKRDocDialog->exec() != QDialog::Accepted) return;
      qint64 type = 0;
      int num = 0;
      QDate chosen;
      bool none = false;
      frmKRDocDialog->GetValues(type, num, chosen, none);
      if (none) {
        rec[FLD_KRDOCTYPE] = rec[FLD_KRDOCNUM] = rec[FLD_KRDOCDATE] = Variant();
      } else {
        rec[FLD_KRDOCTYPE] = Variant(type);
        rec[FLD_KRDOCNUM] = Variant(num);
        rec[FLD_KRDOCDATE] = chosen.isValid() ? Variant::fromDate(chosen) : Variant(0.0);
      }
      storeLine(rec);
      S = none ? QString() : dmDB->Catalog_GetNameById(QStringLiteral("KRDOCTYPE"), type);
      if (!none && num > 0) S += QStringLiteral(" № ") + QString::number(num);
      if (!none && chosen.isValid())
        S += QStringLiteral(" от ") + chosen.toString(qyv::formatSettings().shortDateFormat);
      return;
    }
    case FLD_STRMEMO: {
      if (!frmMemoEdit) {
        frmMemoEdit = new TfrmMemoEdit(this);
        connect(frmMemoEdit, &QObject::destroyed, [] { frmMemoEdit = nullptr; });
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
      lines.PutMemo(frmMemoEdit->edtMemo->toPlainText().split(QLatin1Char('\n')));
      FillGridFromModel(FGrid, asgShadow);
      if (const int now = lines.GetIndexByRow(-1, ARow); now >= 0)
        S = lines.FFieldMRList.at(now)[FLD_STRMEMO].toString();
      return;
    }
    default:
      return;  // FLD_FIN, FLD_KBKD, FLD_KBKC, FLD_FIN1: no picker
  }

  qyv::fb::Dataset* ds = pick(p, cellText);
  if (!ds) return;
  S = field(*ds, "CATELCODE");
  TFieldMR rec = at >= 0 ? lines.FFieldMRList.at(at) : TFieldMR();
  switch (f.Attrib) {
    case FLD_FINVL:
      FGrid.SetCells(ACol - 1, ARow, field(*ds, "CATELNAME"));
      break;
    case FLD_CREASON:
      rec[FLD_CREASON] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      rec[FLD_REASON] = Variant(field(*ds, "CATELNAME"));
      storeLine(rec);
      break;
    case FLD_GOSUSL:
      FGrid.SetCells(ACol + 1, ARow, field(*ds, "CATELNAME"));
      FGrid.SetCells(ACol + 2, ARow, field(*ds, "CATELNAMESHORT"));
      rec[FLD_GOSUSL] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      storeLine(rec);
      break;
    case FLD_SUBSIDIC:
      if (h.FReportSubCode == QLatin1String("762")) {
        FGrid.SetCells(ACol + 1, ARow, field(*ds, "CATELNAME"));
      } else {
        FGrid.SetCells(ACol - 1, ARow, field(*ds, "CATELNAME"));
        FGrid.SetCells(ACol + 1, ARow, field(*ds, "CATELNAMESHORT"));
      }
      rec[FLD_SUBSIDIC] = Variant(ds->fieldByName(QStringLiteral("ID")).asInt64());
      storeLine(rec);
      break;
    default:
      break;
  }
}
