#pragma once
// The users window "Пользователи": the accounts people log in under.
#include "shell/AdminWindows.h"

class TfrmUsers : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmUsers(QWidget* parent = nullptr);

  TDataGrid* Grid() const { return dbgUsers; }
  void RefreshUsers();

 protected:
  void FormShow() override;
  void AddClick() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  TDataGrid* dbgUsers = nullptr;
};

extern TfrmUsers* frmUsers;
