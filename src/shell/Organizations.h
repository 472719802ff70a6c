/*
 * Declares the institution list window, a TListWindow whose add, edit, delete and search overrides
 * all work on one grid, which Grid() exposes.
 */
#pragma once
// The institutions window "Учреждения".
#include "shell/AdminWindows.h"

class TfrmOrganizations : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmOrganizations(QWidget* parent = nullptr);

  TDataGrid* Grid() const { return dbgOrganizations; }
  void RefreshOrganizations();

 protected:
  void FormShow() override;
  void AddClick() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  TDataGrid* dbgOrganizations = nullptr;
};

extern TfrmOrganizations* frmOrganizations;
