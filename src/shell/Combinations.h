/*
 * Declares the combinations list window; callers reach its grid through Grid() and can reread the
 * rows with RefreshCombinations outside its own buttons.
 */
#pragma once
// The account combinations window "Комбинации для ввода задолженностей".
#include "shell/AdminWindows.h"

class TfrmCombinations : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmCombinations(QWidget* parent = nullptr);

  TDataGrid* Grid() const { return dbgCombinations; }
  void RefreshCombinations();

 protected:
  void FormShow() override;
  void AddClick() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  TDataGrid* dbgCombinations = nullptr;
};

extern TfrmCombinations* frmCombinations;
