/*
 * Opens, saves and edits the entry form held in Model and in the two grids. SelectReport builds it
 * from the template, the header constants, the stored single cells or lines and the formula cells,
 * and leaves the cursor on the first input cell. StrAdd and StrRem change a dynamic group's lines
 * and its grid rows together. They then move the group's bounds, the later groups, the page breaks
 * and the indexes of the cells below by the group's body height. The copy commands set FHeadId and
 * FReloadSprav around SelectReport to steer what the reads take. FReportChanged tracks edits that
 * are not yet saved.
 */
#include "reports/InputControl.h"

#include <algorithm>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/GridBinding.h"

using qyv::Variant;

TInputControl* gInputController = nullptr;

namespace {

// The grid's views refresh once, however the work ends.
struct GridUpdate {
  // BeginUpdate here and EndUpdate in the destructor pair up on every return path, including the
  // early false returns of SelectReport and StrAdd.
  explicit GridUpdate(qyv::TAdvStringGrid& g) : grid(g) { grid.BeginUpdate(); }
  ~GridUpdate() { grid.EndUpdate(); }
  qyv::TAdvStringGrid& grid;
};

// Moves the cursor without the row checks of the window.
void placeCursor(qyv::TAdvStringGrid& grid, int col, int row) {
  // The handler is moved out and put back after FocusCell, so this move runs no row-change check
  // and the same handler is in place afterwards.
  auto checks = std::move(grid.OnRowChanging);
  grid.OnRowChanging = nullptr;
  grid.FocusCell(col, row);
  grid.OnRowChanging = std::move(checks);
}

// The grid rows one line of the group takes; e.g. BodyR1 5 and BodyR2 6 give 2.
int bodyRows(const TGrp& g) { return g.BodyR2 - g.BodyR1 + 1; }

}  // namespace

TInputControl::TInputControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid,
                             qyv::TAdvStringGrid* ShadowGrid, qint64 OrganizationId)
    : TReportControl(ReportsListBox, ReportsGrid, ShadowGrid, OrganizationId, false) {
  // Any id but -1 marks the report as opened for another institution, which also selects the
  // reception caption.
  FReportFromHigh = OrganizationId != -1;
  FOrgType = FOrganizationType;
  RefreshReports();
}

// Without a session the period falls back to 1 January 2012.
QDate TInputControl::Period() const { return gSession ? gSession->GetPeriod() : QDate(2012, 1, 1); }

QString TInputControl::GetWindowCaption(bool NoToggle) {
  return toggleCaption(NoToggle, FReportFromHigh ? QStringLiteral("Ввод (прием отчетов)")
                                                 : QStringLiteral("Ввод (подготовка отчетов)"));
}

void TInputControl::RefreshReports() { refreshReports(false); }

// ---- opening

bool TInputControl::SelectReport(bool Resync) {
  // An empty report list opens nothing and leaves the flags and the grid as they were.
  if (FReportList.FList.isEmpty()) return false;
  FReadFailed = false;
  FReportChanged = false;
  // One update spans the whole opening, so the grid repaints once even when openTemplate or
  // loadEnded fails.
  GridUpdate update(*FGrid);
  if (!openTemplate()) return false;
  // GotoNextField does nothing while this is -1.
  FFieldIndex = FTemplate.FFieldIndex;
  if (Resync) SyncTemplateWithDB();
  ReadAccepted();
  // Constants are read before the stored values, and formula cells are recalculated only after all
  // stored values are in place.
  ReadConst();
  ReadDataFromDB();
  if (!loadEnded()) return false;
  RecalcAutoFields();
  // The cursor starts at the grid origin, and GotoNextField moves it from there to the first input
  // cell.
  placeCursor(*FGrid, 0, 0);
  GotoNextField();
  return true;
}

void TInputControl::SelectSheet(int Index, int OrgType) {
  // A negative index is taken as the first sheet.
  FSheetIndex = Index < 0 ? 0 : Index;
  FOrgType = OrgType;
  SelectReport(false);
  // Reopening on another sheet is not an edit, so the changed flag is cleared again.
  FReportChanged = false;
}

void TInputControl::SyncTemplateWithDB() {
  for (const TField& f : Model.FieldList.FUserFieldList) dmDB->FormMeta_Syn(FReportId, f.Code, f.Name, f.ValType);
}

void TInputControl::ReadAccepted() {
  // -1 from FormHeaders_GetDateAccept means there is no acceptance date, so the report counts as
  // not accepted.
  FReportAccepted = dmDB->FormHeaders_GetDateAccept(FOrganizationId, periodDay()) != -1;
}

void TInputControl::ReadDataFromDB() {
  if (openReportIsMultiRow()) ReadDataFromDB_MR();
  else ReadDataFromDB_Common();
}

void TInputControl::ReadDataFromDB_Common() {
  readValues(false, [this] {
    // FIN 0 or type 0 asks for all kinds or all types, so the values are totals over every
    // matching report. Otherwise a nonzero FHeadId (a copy source, or -1 from ClearReport) reads
    // that header, and 0 reads the report's own values.
    if (FFinId == 0 || FOrgType == 0)
      return dmDB->TotalData_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, QString());
    if (FHeadId != 0) return dmDB->FormData_GetAll(FHeadId);
    return dmDB->FormData_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType);
  }, nullptr);
}

void TInputControl::ReadDataFromDB_MR() {
  readValues(
      true,
      [this] {
        // The columns the report lists in SELECTCOLS; the totals read also groups by its
        // GROUPBYCOLS.
        const TFieldAttribEnumArray select = reportColumns(QStringLiteral("SELECTCOLS"));
        if (FFinId == 0 || FOrgType == 0)
          return dmDB->TotalDataMR_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, QString(), select,
                                          reportColumns(QStringLiteral("GROUPBYCOLS")));
        if (FHeadId != 0) return dmDB->FormDataMR_GetAll(FHeadId, select);
        return dmDB->FormDataMR_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, select);
      },
      [this] {
        // Runs after the lines are loaded; FReloadSprav is set only around the reopen in
        // CopyFromReport.
        if (FReloadSprav) reloadCatalogs();
      });
}

// Maps each line's catalog ids to the ids of the same codes in the period's year: the id is turned
// into its code in the element's catalog, then the code into the year's id. Subsidies and services
// use their catalog's own lookup, reasons a per-report lookup, and the three account columns the
// accounts lookup. E.g. id 17 with code 211 becomes the year's id for 211. Empty or zero ids, and
// ids without a code, are left as they are.
void TInputControl::reloadCatalogs() {
  const int year = Period().year();
  for (TFieldMR& r : Model.FieldMRList.FFieldMRList) {
    for (TFieldAttribEnum a : {FLD_SUBSIDIC, FLD_GOSUSL, FLD_CREASON, FLD_ACCD, FLD_ACCC, FLD_ACCDFIN}) {
      if (IsEmptyOrZero(r[a], true)) continue;
      const QString catalog(FieldAttribDescs[a].Sprav);
      const QString code = dmDB->Catalog_GetCodeById(catalog, r[a].toInt64());
      if (code.isEmpty()) continue;
      qint64 id;
      if (a == FLD_SUBSIDIC || a == FLD_GOSUSL) id = dmDB->Catalog_GetIdByCodeAndYear(catalog, code, year);
      else if (a == FLD_CREASON) id = dmDB->CReason_GetIdByCodeAndYear(FReportId, code, year);
      else id = dmDB->Account_GetIdByCodeAndYear(code, year);
      // a code the year's catalog lacks keeps its element
      if (id > 0) r[a] = Variant(id);
    }
  }
}

// ---- saving

bool TInputControl::WriteDataToDB() {
  if (!openReport()) return false;
  return save(openReportIsMultiRow());
}

bool TInputControl::save(bool MultiRow) {
  // One timestamp is taken before the save and becomes the header's creation date.
  const Variant stamp = Variant::fromDateTime(QDateTime::currentDateTime());
  const bool ok = saveValues(
      MultiRow,
      [this](qint64 header, const QList<TFormCell>& cells) { return dmDB->FormMetaData_SynAll(FReportId, header, cells); },
      true, nullptr, [&] { return dmDB->FormHeaders_SetDateCreate(FOrganizationId, periodDay(), stamp); });
  // A failed save leaves the form marked as changed.
  if (ok) FReportChanged = false;
  return ok;
}

// ---- rows of dynamic groups

void TInputControl::moveLaterGroups(int nGrp, int Delta) {
  QList<TGrp>& groups = Model.RepHeader.FGrpList;
  // Only groups after nGrp move; the caller changes nGrp's own R2.
  for (int k = nGrp + 1; k < groups.size(); ++k) {
    groups[k].R1 += Delta;
    groups[k].R2 += Delta;
  }
}

bool TInputControl::StrAdd() {
  Model.Activate();
  TRepHeader& header = Model.RepHeader;
  TFieldMRList& lines = Model.FieldMRList;
  const int cursorRow = FGrid->Row();
  const int gi = header.GetGrpByRow(cursorRow);
  // Outside every group nothing is added. The message differs when a filter with an account
  // selected shows no line of the first group.
  if (gi < 0) {
    int first = -1, firstRow = -1;
    if (header.HasGrp(0)) lines.GetLastIndexAndRow(0, first, firstRow);
    const bool noneShown = header.FFilter != 0 && FAccIndex > 0 && first < 0;
    TUtils::InformationDialog(noneShown ? QStringLiteral(" Добавьте строки в режиме \"все\"! ")
                                        : QStringLiteral(" Предварительно установите курсор в область добавления строк! "));
    return false;
  }
  // By default the new line follows the group's last line; for subcodes D and K it follows the
  // cursor's data line instead.
  int ref = -1, refRow = -1;
  lines.GetLastIndexAndRow(gi, ref, refRow);
  const bool debitCredit = header.FReportSubCode == QLatin1String("D") || header.FReportSubCode == QLatin1String("K");
  bool fromCursor = false;
  if (debitCredit) {
    const int at = lines.GetIndexByRow(gi, cursorRow);
    if (at >= 0 && !TFieldMRList::IsTotal(lines.FFieldMRList.at(at))) {
      ref = at;
      refRow = lines.GetRowByFieldMR(gi, &lines.FFieldMRList.at(at));
      fromCursor = true;
    }
  }
  TGrp& g = header.FGrpList[gi];
  if (ref < 0) return false;
  const TFieldMR source = lines.FFieldMRList.at(ref);
  if (g.Count <= 1 && TFieldMRList::IsEmpty(source)) return false;  // the empty line is to be filled first
  // Mode bit 2 forbids adding lines to the group.
  if (g.Mode & 2) return false;

  // The new line is the source line cleared. Under a filter, or when copying from the cursor's
  // line, it keeps the source's account, KBK and KOSGU if any of them is set; when copying from
  // the cursor it also keeps every catalog column.
  TFieldMR rec = TFieldMRList::ClearFieldMR(source, Variant(), false);
  if (header.FFilter != 0 || fromCursor) {
    const Variant acc = source[FLD_ACCD], kbk = source[FLD_KBKD], kosgu = source[FLD_KOSGU];
    if (!(IsEmptyOrZero(acc, true) && IsEmptyOrZero(kbk, true) && IsEmptyOrZero(kosgu, true))) {
      if (fromCursor)
        for (int a = 0; a < FieldAttribCount; ++a)
          if (!FieldAttribDescs[a].Sprav.isEmpty()) rec[a] = source[a];
      rec[FLD_ACCD] = acc;
      rec[FLD_KBKD] = kbk;
      rec[FLD_KOSGU] = kosgu;
    }
  }
  rec[FLD_FIN] = Variant(FFinId);
  rec[FLD_NUMSTR] = Variant(static_cast<double>(lines.NewNumStr()));
  // The line goes right after its source in the list, just as its rows go right after the source's
  // rows.
  lines.FFieldMRList.insert(ref + 1, rec);

  const int n = bodyRows(g);
  // The new line's rows start just past the source line's body; e.g. a source at row 10 with a
  // two-row body gives 12. Each new row copies the format of the row n above it.
  const int newRow = refRow + n;
  {
    GridUpdate update(*FGrid);
    FGrid->InsertRows(newRow, n);
    ShiftPageBreaks(*FGrid, g.R1 - 1, n);
    for (int k = 0; k < n; ++k) {
      // the formats of the line above, no texts
      FGrid->CopyRowFrom(*FGrid, newRow - n + k, newRow + k);
      for (int c : FGrid->UsedCols(newRow + k)) FGrid->SetCells(c, newRow + k, QString());
      // Row heights come from the template's body rows in the shadow grid, not from the copied
      // line.
      FGrid->SetRowHeights(newRow + k, FShadowGrid->RowHeights(g.BodyR1 - 1 + k));
    }
    // A field's template row minus the body's first row (BodyR1 - 1) is its offset inside the
    // line; e.g. Row 5 with BodyR1 5 is offset 1.
    for (TField& f : g.UserFieldList) ShowFieldMRCell(*FGrid, f, rec, f.Col, newRow + f.Row - (g.BodyR1 - 1));
  }
  const int oldR2 = g.R2;
  g.R2 += n;
  ++g.Count;
  // Cells indexed below the group's old last row move down by n; the old R2 is used because g.R2
  // has already grown.
  Model.FieldList.ReIndexFields(oldR2, n);
  moveLaterGroups(gi, n);

  placeCursor(*FGrid, 0, newRow);
  // When column 0 of the new line holds no input, the cursor moves on to the next input cell.
  if (lines.GetUserFieldByGrpCellCoord(gi, 0, newRow).Col == -1) GotoNextField();
  return true;
}

bool TInputControl::StrRem() {
  Model.Activate();
  TRepHeader& header = Model.RepHeader;
  TFieldMRList& lines = Model.FieldMRList;
  const int row = FGrid->Row();
  const int gi = header.GetGrpByRow(row);
  if (gi < 0) return false;
  const int at = lines.GetIndexByRow(gi, row);
  // Total lines, and rows with no line, cannot be removed.
  if (at < 0 || TFieldMRList::IsTotal(lines.FFieldMRList.at(at))) return false;
  if (FGrid->EditMode) {
    // the editor's text is taken when the cursor moves
    const int col = FGrid->Col();
    // Column 1 is used when the cursor is on column 0, so the column always changes and the grid
    // commits the editor's text before the line is dropped.
    FGrid->SetCol(col == 0 ? col + 1 : col - 1);
    FGrid->SetCol(col);
    FGrid->EditMode = false;
  }
  TGrp& g = header.FGrpList[gi];
  // Mode bit 1 forbids removing lines.
  if (g.Mode & 1) return false;

  GridUpdate update(*FGrid);
  // The group's only line is emptied in place and its rows are kept, so the group never loses its
  // last line.
  if (g.Count <= 1) {
    lines.FFieldMRList[at] = TFieldMRList::ClearFieldMR(lines.FFieldMRList.at(at), Variant(), false);
    lines.Sort();
  } else {
    const int n = bodyRows(g);
    // The line's first row is read before the line leaves the list, because the row is found
    // through the list.
    const int first = lines.GetRowByFieldMR(gi, &lines.FFieldMRList.at(at));
    lines.FFieldMRList.removeAt(at);
    FGrid->RemoveRows(first, n);
    ShiftPageBreaks(*FGrid, g.R1 - 1, -n);
    const int oldR2 = g.R2;
    g.R2 -= n;
    --g.Count;
    Model.FieldList.ReIndexFields(oldR2, -n);
    moveLaterGroups(gi, -n);
  }
  // In both cases the group's totals and all its rows are redrawn, then the formulas are
  // recalculated.
  lines.CalcTotals(gi);
  FillGrpRows(gi, *FGrid, *FShadowGrid, -1);
  RecalcAutoFields();
  return true;
}

// ---- cursor and edits

void TInputControl::GotoNextField() {
  if (FFieldIndex == -1) return;
  const TRepHeader& header = Model.RepHeader;
  int col = FGrid->Col(), row = FGrid->Row();
  bool placed = false;
  const int gi = header.GetGrpByRow(row);
  if (gi >= 0) {
    const TFieldMRList& lines = Model.FieldMRList;
    auto totalRow = [&](int r) {
      const int at = lines.GetIndexByRow(gi, r);
      // A row also counts as a total row when no line lies on it.
      return at < 0 || TFieldMRList::IsTotal(lines.FFieldMRList.at(at));
    };
    const int firstCol = header.GetUserFieldByGrpFirst(gi).Col;
    const TField here = lines.GetUserFieldByGrpCellCoord(gi, col, row);
    // On a data line but off its inputs: the cursor goes to the group's first input column on the
    // same row.
    if (!totalRow(row) && here.Col == -1) {
      col = firstCol;
      placed = true;
    } else {
      for (const TField& f : header.FGrpList.at(gi).UserFieldList) {
        // Takes the first field in the group's list that lies right of the current input cell.
        if (here.Col != -1 && f.Col > here.Col) {
          col = f.Col;
          placed = true;
          break;
        }
      }
      if (!placed) {
        // the next data line of the group; its total lines hold no input
        do ++row;
        while (header.GetGrpByRow(row) == gi && totalRow(row));
        if (header.GetGrpByRow(row) == gi) {
          col = firstCol;
          placed = true;
        }
      }
    }
  }
  if (!placed) {
    // Past the group, or outside all groups: the first input of the nearest group, else the
    // nearest static input cell, else the cursor stays where it is.
    const int next = header.GetGrpNearByRow(row);
    if (next >= 0) {
      row = header.FGrpList.at(next).R1 - 1;
      col = header.GetUserFieldByGrpFirst(next).Col;
    } else if (const TField f = Model.FieldList.GetUserFieldNearByCellCoord(col, row); f.Col != -1) {
      col = f.Col;
      row = f.Row;
    } else {
      col = FGrid->Col();
      row = FGrid->Row();
    }
  }
  // A column of -1 from a lookup is clamped to 0, and edit mode is left so the new cell is not
  // opened for typing.
  FGrid->FocusCell(std::max(col, 0), row);
  FGrid->EditMode = false;
}

void TInputControl::UpdateCurrentFieldValue(int Col, int Row) {
  Model.FieldList.UpdateUserFieldValue(Col, Row, FGrid->Cells(Col, Row));
}
