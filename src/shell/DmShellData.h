/*
 * Declares TDmShellData, the concrete TShellData whose overrides forward to the data module dmDB
 * or to an owned installer object. The installer is reached only through the upd_ pointer, created
 * in the constructor and deleted in the destructor.
 */
#pragma once
// The shell's data needs answered by the data module and the installer.
#include "shell/ShellData.h"

// A forward declaration is enough because only a pointer to the installer is stored here.
class TUpdInst;

class TDmShellData : public TShellData {
 public:
  TDmShellData();
  ~TDmShellData() override;

  void SetDatabaseName(const QString& name) override;
  QString DatabaseName() const override;
  void SetAdminPassword(const QString& psw) override;
  QString AdminPassword() const override;
  bool ConnectDB() override;
  bool DisconnectDB() override;
  bool Connected() const override;
  QString GetLastError() const override;

  bool CreateNewDB() override;
  bool IsHalfBuilt() override;
  bool RecreateDB() override;
  // The three flags reach the installer unchanged; startup calls this with full update off, backup
  // on and sweep off.
  bool UpdateDB(bool fullUpd, bool doBackup, bool doSweep) override;
  bool RestoreDB(const QString& backupName, bool deleteFileAfter, bool showProgress) override;
  QString UpdInstLastError() const override;
  QString UpgradeBackupName() const override;
  QString GetSysParam(const QString& name) override;
  QString GetDBVersion() override;
  bool IsFBEmbedded() override;
  bool Check_UsersMD5(const QString& refFile) override;
  bool WriteInProgress() const override;

  QString Users_GetNameById(qint64 id) override;
  QString Users_GetIdByName(const QString& name) override;
  int Users_GetModeById(qint64 id) override;
  int Users_CheckPassword(const QString& name, const QString& psw) override;

  qint64 Organizations_GetIdByCode(const QString& code) override;
  QString Organizations_GetNameById(qint64 id) override;
  QString Organizations_GetCodeById(qint64 id) override;
  QString Organizations_GetNameByCode(const QString& code) override;
  QString Organizations_WhereLevel(const QString& code, bool selfInclude) override;
  // When given, ok tells an empty result from a query that did not open.
  QList<TShellOrgRow> Organizations_GetAll(const QString& where, bool* ok = nullptr) override;
  // Returns the chosen organization's id, or -1 when there is no dialog, the user cancels or
  // nothing is chosen.
  qint64 PickOrganization(const QString& where, qint64 currentId) override;
  QString ReportSets_GetNameById(qint64 id) override;
  QList<TShellSetRow> ReportSets_GetAll(bool* ok = nullptr) override;

 private:
  // Owned: created in the constructor and deleted in the destructor.
  TUpdInst* upd_;
};
