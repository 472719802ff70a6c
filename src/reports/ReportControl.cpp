/*
 * TReportControl drives a report window's data. It loads the session's reports for the period into
 * the list box, opens the template of the selected report into the grid and shadow grid, and
 * writes the constant fields from the form header's requisites. It then reads values as single
 * cells or as multi-row lines, and saves them in one transaction through TSaveTransaction. A
 * failed read sets FReadFailed and FLastError, and loadEnded then drops the open report id.
 * Model.Activate is called at construction, on opening a template, before recalculation and before
 * saving.
 */
#include "reports/ReportControl.h"

#include <QListWidget>

#include <exception>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/Formula.h"
#include "reports/GridBinding.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

namespace {

// Added to the window title while data is being processed.
const QString kBusy = QStringLiteral(" --- Подождите! Идет обработка данных...");

// The current date and time as a day number, used for the header's dates.
double now() { return Variant::dayNumberOf(QDateTime::currentDateTime()); }

// What the lines read when nothing is browsed.
class NoRows final : public TDataRows {
 public:
  int RowCount() const override { return 0; }
  int ColumnIndex(const QString&) const override { return -1; }
  Variant Value(int, int) const override { return Variant(); }
};

// Codes 2 and 4, 5 and 6, and 3 each have their own text; any other code gives an empty text, so
// the cell is left as it is.
QString finActivity(const QString& finCode) {
  if (finCode == QLatin1String("2") || finCode == QLatin1String("4"))
    return QStringLiteral("Деятельность по оказанию услуг, работ");
  if (finCode == QLatin1String("5") || finCode == QLatin1String("6"))
    return QStringLiteral("Деятельность с целевыми средствами");
  if (finCode == QLatin1String("3")) return QStringLiteral("Средства во временном распоряжении");
  return QString();
}

}  // namespace

TSaveTransaction::TSaveTransaction() {
  // The flag stays set for the object's lifetime and is cleared by the destructor, or here when
  // the start fails.
  dmDB->NoStartEndTransaction = true;
  try {
    dmDB->StartExecuteTransaction();
  } catch (...) {
    // No destructor runs for a failed start: the module leaves batch mode here.
    dmDB->NoStartEndTransaction = false;
    throw;
  }
}

TSaveTransaction::~TSaveTransaction() {
  // Rolls back whatever was not committed; rollback() does nothing once the transaction is no
  // longer active.
  rollback();
  dmDB->NoStartEndTransaction = false;
}

void TSaveTransaction::commit() { dmDB->IBTransactionExecute.commit(); }

void TSaveTransaction::rollback() {
  if (!dmDB->IBTransactionExecute.active()) return;
  // A failing rollback is swallowed so the destructor never throws.
  try {
    dmDB->IBTransactionExecute.rollback();
  } catch (const std::exception&) {
  }
}

TReportControl::TReportControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid,
                               qyv::TAdvStringGrid* ShadowGrid, qint64 OrganizationId, bool Consolidation)
    : FTemplate(Consolidation), FListBox(ReportsListBox), FGrid(ReportsGrid), FShadowGrid(ShadowGrid) {
  Model.Activate();
  // -1 means the session's organization; with no session the id stays -1.
  FOrganizationId = OrganizationId == -1 && gSession ? gSession->OrganizationId : OrganizationId;
  if (dmDB) {
    FOrganization = dmDB->Organizations_GetNameById(FOrganizationId);
    // Without a data module the name stays empty and the type keeps its default.
    FOrganizationType =
        dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), FOrganizationId, QStringLiteral("ORGTYPE"), false)
            .toInt();
  }
}

double TReportControl::periodDay() const { return Variant::dayNumberOf(Period()); }

QString TReportControl::toggleCaption(bool NoToggle, const QString& Title) {
  // Alternates the captions: from the normal state it returns the busy caption, and the next call
  // returns the normal one; NoToggle always gives the normal caption.
  if (!FNormalState || NoToggle) {
    FNormalState = true;
    return Title + QStringLiteral(" - ") + FOrganization;
  }
  FNormalState = false;
  return Title + kBusy;
}

void TReportControl::refreshReports(bool ForConsolidation) {
  // Cleared first, so a failed read leaves an empty list and an empty list box.
  FReportList.FList.clear();
  if (dmDB && gSession) {
    dmDB->Reset();
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    qyv::fb::DataSource* src =
        dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, Period(), FOrganizationType, ForConsolidation);
    try {
      // A failed read sets FReadFailed; an exception while loading records only its message.
      if (rowsRead(src)) FReportList.Load(*src->dataSet());
    } catch (const std::exception& e) {
      FLastError = QString::fromUtf8(e.what());
    }
  }
  if (!FListBox) return;
  FListBox->clear();
  for (const TCatalogEntity& r : FReportList.FList) {
    FListBox->addItem(r.CatElName);
    // Each item carries its full name as its tooltip.
    FListBox->item(FListBox->count() - 1)->setToolTip(r.CatElName);
  }
}

bool TReportControl::rowsRead(qyv::fb::DataSource* Source) {
  // A read counts as successful only with a source, a dataset, and that dataset active.
  if (Source && Source->dataSet() && Source->dataSet()->active()) return true;
  FReadFailed = true;
  FLastError = dmDB->GetLastError();
  // A generic message is used when the module reports no error text.
  if (FLastError.isEmpty()) FLastError = QStringLiteral("Не удалось прочитать данные из базы данных");
  return false;
}

bool TReportControl::loadEnded() {
  // Once any read has failed, the open report id is dropped.
  if (FReadFailed) FReportId = -1;
  return !FReadFailed;
}

const TCatalogEntity* TReportControl::openReport() const {
  // An unknown id, including -1, gives index -1 and so no report.
  const qint64 i = FReportList.GetItemIndexById(FReportId);
  return i < 0 ? nullptr : &FReportList.FList.at(i);
}

bool TReportControl::openReportIsMultiRow() const {
  const TCatalogEntity* r = openReport();
  // Catalog type 1 counts as multi-row.
  return r && r->CatElType == 1;
}

bool TReportControl::openTemplate() {
  if (FReportList.FList.isEmpty()) return false;
  // Without a list box the first report opens; an out-of-range selection also opens the first one
  // and moves the selection there.
  int row = FListBox ? FListBox->currentRow() : 0;
  if (row < 0 || row >= FReportList.FList.size()) {
    row = 0;
    if (FListBox) FListBox->setCurrentRow(0);
  }
  FReportId = FReportList.FList.at(row).Id;
  Model.Activate();
  // The cached account codes and the lines belong to the previous report, so they are cleared.
  accountCodes_.clear();
  Model.FieldMRList.FFieldMRList.clear();
  Model.FieldMRList.FFilterFunc = nullptr;
  // The sheet index goes into the template and is read back afterwards, since loading may change
  // it.
  FTemplate.FSheetIndex = FSheetIndex;
  if (!FTemplate.LoadTemplate(FReportId, Period(), *FGrid, *FShadowGrid, Model.FieldList, Model.RepHeader)) {
    FReportId = -1;
    FLastError = FTemplate.FLastError;
    // The template's name comes from the database: a lost connection is the
    // reason then, not a missing file.
    if (dmDB->ConnectionLost()) {
      FReadFailed = true;
      FLastError = dmDB->GetLastError();
    }
    return false;
  }
  FFileName = FTemplate.FFileName;
  FReportVer = FTemplate.FReportVer;
  FSheetNames = FTemplate.FSheetNames;
  FSheetIndex = FTemplate.FSheetIndex;
  FFinCode = FTemplate.FFinCode;
  FFinId = FTemplate.FFinId;
  FActiveSheet = FTemplate.FActiveSheet;
  return true;
}

void TReportControl::readConst() {
  const qint64 header = dmDB->FormHeaders_Get(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType);
  FRekv = TRekvArray();
  // With no saved header, the requisites come from the organization and the creation date is
  // today; otherwise they come from the saved header.
  if (header < 0) {
    dmDB->OrgRekv_GetRekv(FOrganizationId, FRekv);
    FRekv[REKV_DATEC] = Variant(DateToLongText(QDate::currentDate()));
  } else {
    dmDB->FormHeaders_GetRekv(header, FRekv);
  }
  FGrid->BeginUpdate();
  for (const TField& f : Model.FieldList.FConstFieldList) {
    QString text;
    switch (f.Attrib) {
      case FLD_PERIOD:
        text = TUtils::IncDate(Period(), 0, 1, 0).toString(qyv::formatSettings().shortDateFormat);
        break;
      case FLD_ORG:
        // The full name from the catalog is used when the session asks for it; otherwise the short
        // name.
        text = gSession && gSession->FullOrgName
                   ? dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), FOrganizationId,
                                                QStringLiteral("ORGFULLNAME"), false)
                         .toString()
                   : FOrganization;
        break;
      case FLD_FIN:
        // A calculated field gets the activity text for the fin code; otherwise it gets the FIN
        // catalog name of that code.
        text = f.Calculated ? finActivity(FFinCode) : dmDB->Catalog_GetNameByCode(QStringLiteral("FIN"), FFinCode);
        break;
      default: {
        // Only codes with "=" name a requisite: the part after it, upper-cased, is looked up, and
        // an unknown name writes nothing.
        if (!f.Code.contains(QLatin1Char('='))) break;
        bool known = false;
        const TRekvAttribEnum r = RekvAttribByName(GetValuePart(f.Code).toUpper(), &known);
        if (known) text = FRekv[r].toString();
      }
    }
    // The text is added after what the template cell already holds.
    if (!text.isEmpty()) FGrid->SetCells(f.Col, f.Row, FGrid->Cells(f.Col, f.Row) + text);
  }
  FGrid->EndUpdate();
}

TFieldAttribEnumArray TReportControl::reportColumns(const QString& Column) const {
  TFieldAttribEnumArray cols;
  // The column's text in REPORTS is parsed into the list of field attributes.
  StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, Column, false).toString(), cols);
  return cols;
}

void TReportControl::loadLines(qyv::fb::Dataset& DataSet) { loadLines(TDatasetRows(DataSet)); }

void TReportControl::loadLines(const TDataRows& Rows) {
  TFieldMRList& lines = Model.FieldMRList;
  lines.FFieldMRList.clear();
  lines.FFilterFunc = nullptr;
  // With filter 1, every line must pass AccountFilter to be loaded.
  if (Model.RepHeader.FFilter == 1) lines.FFilterFunc = [this](const TFieldMR& r) { return AccountFilter(r); };
  lines.LoadValues(Rows, FFinId);
}

void TReportControl::cellNumbers(const TField& Field, const QString& Text, int& ValueInt, double& ValueFlt) {
  ValueInt = 0;
  ValueFlt = 0;
  if (Field.ValType == INT) {
    bool isInt = false;
    // Example: " 12 " gives 12, while "1,5" is not an integer and gives 0; STR fields keep both
    // numbers at 0.
    ValueInt = Text.trimmed().toInt(&isInt);
    if (!isInt) ValueInt = 0;
  } else if (Field.ValType == FLT) {
    ValueFlt = TextToFloat(Text);
  }
}

int TReportControl::RecalcAutoFields() {
  Model.Activate();
  return ::RecalcAutoFields(*FGrid);
}

const QStringList& TReportControl::AccountFilterItems() {
  static const QStringList items = {QStringLiteral("все"),       QStringLiteral("030404000"),
                                    QStringLiteral("030406000"), QStringLiteral("040110180"),
                                    QStringLiteral("040120241"), QStringLiteral("040120281")};
  return items;
}

bool TReportControl::AccountFilter(const TFieldMR& FieldMR) const {
  // Index 0 ("все") or any index out of range lets every line through.
  if (FAccIndex <= 0 || FAccIndex >= AccountFilterItems().size()) return true;
  // Trailing zeros are cut, so "030404000" becomes the prefix "030404".
  const QString prefix = TrimRightChars(AccountFilterItems().at(FAccIndex), QLatin1Char('0'));
  const qint64 id = FieldMR[FLD_ACCD].toInt64();
  auto it = accountCodes_.constFind(id);
  if (it == accountCodes_.constEnd())
    it = accountCodes_.insert(id, id > 0 ? ReportCatalog().CodeById(QStringLiteral("ACCOUNT"), id) : QString());
  return it->startsWith(prefix, Qt::CaseInsensitive);
}

bool TReportControl::zeroCell(const TFormCell& Cell) {
  // A text cell never counts as zero.
  return Cell.ValType != STR && Cell.ValueInt == 0 && Cell.ValueFlt == 0;
}

void TReportControl::readValues(bool MultiRow, const TValuesBrowse& Browse, const std::function<void()>& Loaded) {
  // Single-row values replace the lines; loadLines clears them itself for multi-row reports.
  if (!MultiRow) Model.FieldMRList.FFieldMRList.clear();
  if (Browse) {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
    qyv::fb::DataSource* src = Browse();
    // On a failed read nothing is loaded, but Loaded and the grid fill still run.
    if (rowsRead(src)) {
      if (MultiRow) loadLines(*src->dataSet());
      else Model.FieldList.LoadValues(*src->dataSet());
    }
  } else if (MultiRow) {
    loadLines(NoRows());
  }
  // Loaded runs after the values are in the model and before they are shown in the grid.
  if (Loaded) Loaded();
  if (MultiRow) FillGridFromModel(*FGrid, *FShadowGrid);
  else ShowUserFields(*FGrid);
}

QList<TFormCell> TReportControl::gridCells(bool DropZeroInput) const {
  QList<TFormCell> cells;
  cells.reserve(Model.FieldList.FUserFieldList.size() + Model.FieldList.FAutoFieldList.size());
  auto add = [&](const TField& f, const QString& code, bool dropZero) {
    TFormCell c{code, f.Name, f.ValType, FGrid->Cells(f.Col, f.Row), 0, 0};
    cellNumbers(f, c.ValueStr, c.ValueInt, c.ValueFlt);
    if (dropZero && zeroCell(c)) return;
    cells << c;
  };
  // User fields are keyed by their code and may drop zero cells; auto fields are keyed by their
  // name and are always kept.
  for (const TField& f : Model.FieldList.FUserFieldList) add(f, f.Code, DropZeroInput);
  for (const TField& f : Model.FieldList.FAutoFieldList) add(f, f.Name, false);
  return cells;
}

bool TReportControl::saveValues(bool MultiRow, const TCellsWriter& WriteCells, bool DropZeroInput,
                                const std::function<bool(qint64 Header)>& MarkHeader,
                                const std::function<bool()>& Finish) {
  Model.Activate();
  // Without a module or an open report nothing is saved, and no message is shown.
  if (!dmDB || !openReport()) return false;
  const double period = periodDay();
  bool ok = true;
  QString error;
  {
    try {
      TSaveTransaction tra;
      qint64 header = dmDB->FormHeaders_Get(FOrganizationId, FReportId, period, FFinId, FOrgType);
      if (header < 0) {
        // A missing header is created by FormHeaders_Syn and given the current requisites.
        header = dmDB->FormHeaders_Syn(FOrganizationId, FReportId, period, FFinId, FOrgType);
        if (header < 0 || !dmDB->FormHeaders_SetRekv(header, FRekv)) ok = false;
      }
      if (header >= 0) {
        // The old data of the header is removed before the new data is written; -1 from the
        // removal counts as a failure.
        if ((MultiRow ? dmDB->FormDataMR_RemAll(header) : dmDB->FormData_RemAll(header)) == -1) ok = false;
        // MarkHeader is optional; when it returns false, nothing is written and the save fails.
        const bool marked = !MarkHeader || MarkHeader(header);
        if (!marked ||
            !(MultiRow ? WriteFieldMRList(*FGrid, header, FReportId) : WriteCells(header, gridCells(DropZeroInput))))
          ok = false;
        if (dmDB->FormHeaders_SetDates(header, now(), -1, -1) == -1) ok = false;
      }
      // Finish runs only when every step before it has succeeded, and its failure also fails the
      // save.
      if (ok && Finish && !Finish()) ok = false;
      // Without a commit, the destructor of tra rolls the transaction back, also when an exception
      // leaves the block.
      if (ok) tra.commit();
      else error = dmDB->GetLastError();
    } catch (const std::exception& e) {
      ok = false;
      error = QString::fromUtf8(e.what());
    }
  }
  if (!ok) {
    FLastError = error;
    // Every failure here ends in an error dialog showing the module's or the exception's message.
    TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  }
  return ok;
}
