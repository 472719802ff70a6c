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
  virtual bool ConnectDB() = 0;
  virtual bool DisconnectDB() = 0;
  virtual bool Connected() const = 0;
  virtual QString GetLastError() const = 0;

  // Maintenance (the database part of TUpdInst).
  virtual bool CreateNewDB() = 0;
  virtual bool UpdateDB(bool fullUpd, bool doBackup, bool doSweep) = 0;
  virtual QString UpdInstLastError() const = 0;
  virtual QString GetSysParam(const QString& name) = 0;
  virtual QString GetDBVersion() = 0;
  virtual bool IsFBEmbedded() = 0;
  // false also when the reference file cannot be read (the caller then
  // cannot tell the two apart; both refuse the start).
  virtual bool Check_UsersMD5(const QString& refFile) = 0;

  // Users.
  virtual QString Users_GetNameById(qint64 id) = 0;
  virtual QString Users_GetIdByName(const QString& name) = 0;
  virtual int Users_GetModeById(qint64 id) = 0;
  virtual int Users_CheckPassword(const QString& name, const QString& psw) = 0;

  // Institutions and report sets.
  virtual qint64 Organizations_GetIdByCode(const QString& code) = 0;
  virtual QString Organizations_GetNameById(qint64 id) = 0;
  virtual QString Organizations_GetCodeById(qint64 id) = 0;
  // The institution of code and its direct subordinates (with itself when
  // selfInclude); rows in the database's order.
  virtual QList<TShellOrgRow> Organizations_Level(const QString& code, bool selfInclude) = 0;
  virtual QList<TShellOrgRow> Organizations_All() = 0;
  virtual QString ReportSets_GetNameById(qint64 id) = 0;
  virtual QList<TShellSetRow> ReportSets_All() = 0;
};

// Set by the program's entry (or a test) before the main window starts.
extern TShellData* gShellData;
