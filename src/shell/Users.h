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
  // Writes the users reference anew after a change; when it cannot, says
  // once per showing what the next start will do and what to run.
  void RenewUsersReference();

  TDataGrid* dbgUsers = nullptr;
  bool referenceWarned_ = false;
};

extern TfrmUsers* frmUsers;
