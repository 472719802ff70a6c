#pragma once
// The breakdown of a consolidated cell: one row per subordinate
// institution's report that holds a value for the cell, with its code or
// personal account ("TotalRasLic"), name, type, kind and value, the sum
// below, the search, and the list written to a new workbook in the private
// temporary folder.
#include <QPointer>
#include <QWidget>

#include "core/FieldAttrib.h"
#include "reports/FieldEntity.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class TDataGrid;
class TTotalControl;
namespace qyv::fb {
class DataSource;
}

// What was double-clicked: the base cell, its field and the key record.
struct TBreakdownCell {
  int Col = -1, Row = -1;
  TField Field;
  TFieldMR Key;
  TFieldAttribEnumArray GroupByCols;
  bool Grouped = false;
  TTotalControl* Control = nullptr;  // whose cell it is
};

// A group formula with each of its operands that names an input cell of
// the group replaced by that cell's column; whole cell codes only.
QString FormulaOverColumns(const QString& Formula, const TGrp& Group);

// The rows of the breakdown of cell (ACol, ARow) of the open consolidation,
// on the pair "Alter4"; nullptr (the message shown) when the cell cannot be
// broken down or no subordinate holds a value for it.
qyv::fb::DataSource* OpenBreakdown(TTotalControl& Control, int ACol, int ARow, TBreakdownCell& Cell);

class TfrmTotalRas : public QWidget {
 public:
  // A window of its own over the consolidation window (disabled meanwhile).
  TfrmTotalRas(QWidget* Owner, qyv::fb::DataSource* Rows, const TBreakdownCell& Cell);
  ~TfrmTotalRas() override;

  void CoordinYch(int Col, int Row, const TFieldAttribEnumArray& GroupByCols, const TFieldMR& FieldMR);
  // The sum of VALUE1 over the rows.
  double FooterSum() const;

  TDataGrid* dbgTotalRas;
  QLabel* lblFooter;
  QToolButton *tlbtnToInput, *tlbtnSearch, *tlbtnShowLic, *tbtnExportToXls, *tlbtnClose;
  QLineEdit* edtSearch;
  QAction *miTotalRasCode, *miTotalRasLic;

  void tlbtnSearchClick();
  void tbtnExportToXlsClick();
  // The institution of the current row's report opened in the entry window
  // on the same cell; the window minimised meanwhile.
  void tlbtnToInputClick();
  // The rows read again (same query) on the row of the same institution,
  // type and kind.
  void Refresh();
  // The file the last export wrote.
  QString ExportedFile() const { return exported_; }

  int ACol = -1, ARow = -1;
  TFieldMR AFieldMR;
  TFieldAttribEnumArray AGroupByCols;
  // The row of the last jump.
  QString OrgCode, OrgType;
  qint64 FinId = 0;
  bool FShowTMode = false;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void bind(qyv::fb::DataSource* Rows);
  void showColumns();
  void switchColumn(bool Lic);
  QPointer<QWidget> owner_;
  TBreakdownCell cell_;
  QByteArray lastHit_;
  QString exported_;
};

extern QPointer<TfrmTotalRas> frmTotalRas;

// The consolidation window's double click on (ACol, ARow).
void ShowTotalBreakdown(QWidget* Owner, TTotalControl& Control, int ACol, int ARow);
