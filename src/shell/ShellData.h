#pragma once
// What the shell's start-up, login and setting windows need of the data
// module and the database maintenance, in one place: the program binds it to
// dmDB and TUpdInst; tests can answer it from a table of cases.
#include <QList>
#include <QString>

struct TShellOrgRow {
  qint64 id = -1;
  QString code;
  QString name;
  QString inn;
};

struct TShellSetRow {
  qint64 id = -1;
  QString name;
};

class TShellData {
 public:
  virtual ~TShellData() = default;

  // Connection.
  virtual void SetDatabaseName(const QString& name) = 0;
  virtual QString DatabaseName() const = 0;
  virtual void SetAdminPassword(const QString& psw) = 0;
  virtual QString AdminPassword() const = 0;
  virtual bool ConnectDB() = 0;
  virtual bool DisconnectDB() = 0;
  virtual bool Connected() const = 0;
  virtual QString GetLastError() const = 0;

  // Maintenance (the database part of TUpdInst).
  virtual bool CreateNewDB() = 0;
  // The connected database is one whose creation never finished.
  virtual bool IsHalfBuilt() = 0;
  // Drops the connected database and creates it anew.
  virtual bool RecreateDB() = 0;
  virtual bool UpdateDB(bool fullUpd, bool doBackup, bool doSweep) = 0;
  // The backup of that name (no folder, no extension) of the backup folder.
  virtual bool RestoreDB(const QString& backupName, bool deleteFileAfter, bool showProgress) = 0;
  virtual QString UpdInstLastError() const = 0;
  // The backup (name as RestoreDB takes it) made before the upgrade that
  // UpdateDB could not finish; '' when there is none.
  virtual QString UpgradeBackupName() const { return QString(); }
  virtual QString GetSysParam(const QString& name) = 0;
  virtual QString GetDBVersion() = 0;
  virtual bool IsFBEmbedded() = 0;
  // false also when the reference file cannot be read (the caller then
  // cannot tell the two apart; both refuse the start).
  virtual bool Check_UsersMD5(const QString& refFile) = 0;
  // True while a batch write holds the command transaction (the periodic
  // checks then wait for their next turn).
  virtual bool WriteInProgress() const = 0;

  // Users.
  virtual QString Users_GetNameById(qint64 id) = 0;
  virtual QString Users_GetIdByName(const QString& name) = 0;
  virtual int Users_GetModeById(qint64 id) = 0;
  // The user's mode; -1 for a wrong name or password (GetLastError is then
  // TdmDB::WrongLoginText) or when the check could not run.
  virtual int Users_CheckPassword(const QString& name, const QString& psw) = 0;

  // Institutions and report sets.
  virtual qint64 Organizations_GetIdByCode(const QString& code) = 0;
  virtual QString Organizations_GetNameById(qint64 id) = 0;
  virtual QString Organizations_GetCodeById(qint64 id) = 0;
  virtual QString Organizations_GetNameByCode(const QString& code) = 0;
  // Condition of the institution of code and its direct subordinates.
  virtual QString Organizations_WhereLevel(const QString& code, bool selfInclude) = 0;
  // Institutions of a condition, in the database's order. *ok (when given)
  // tells whether they could be read (GetLastError gives the reason).
  virtual QList<TShellOrgRow> Organizations_GetAll(const QString& where, bool* ok = nullptr) = 0;
  // The institution picker over the institutions of a condition, its cursor
  // on currentId (else the first row); the picked id, or -1 when cancelled.
  virtual qint64 PickOrganization(const QString& where, qint64 currentId) = 0;
  virtual QString ReportSets_GetNameById(qint64 id) = 0;
  // All report sets; *ok as for the institutions.
  virtual QList<TShellSetRow> ReportSets_GetAll(bool* ok = nullptr) = 0;
};

// Set by the program's entry (or a test) before the main window starts.
extern TShellData* gShellData;
