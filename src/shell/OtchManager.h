#pragma once
// The report manager "Управление отчетами": every stored report, narrowed by
// typed column filters, with removal and the change of a report's header.
#include "core/DBManager.h"
#include "shell/AdminWindows.h"

class QAction;

class TfrmOtchManager : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmOtchManager(QWidget* parent = nullptr);

  // The condition of the filter values over their fields: "FIELD op :Fn"
  // for each non-empty value, joined by "and". The operator is the first of
  // "<>", ">=", "<=", "=", ">", "<" found in the value, every occurrence of
  // it removed; without one "LIKE" when the value holds "%", else "=". The
  // values are only ever bound, never part of the text.
  static QString BuildCondition(const QStringList& Fields, const QStringList& Values, TSqlParams& Params);

  void RefreshHeadList();
  TDataGrid* Grid() const { return dbgOtchManager; }

  // The current filter: its condition (empty: unfiltered) and values.
  QString cExpr;
  TSqlParams cParams;

 protected:
  void FormShow() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  void ApplyFilterRow();
  void AllReportsClick();
  void ByValuesClick();

  TDataGrid* dbgOtchManager = nullptr;
  QAction* miAllReports = nullptr;
  QAction* miByValues = nullptr;
};

extern TfrmOtchManager* frmOtchManager;
