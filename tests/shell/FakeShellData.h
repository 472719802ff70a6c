/*
 * Implements TShellData from in-memory lists and flags so the shell's logic and windows can run
 * without a database. The answer fields set before a call decide what each call returns, and the
 * record fields count and keep the calls for a test to check. The connection flag is shared:
 * ConnectDB sets it from connectOk, DisconnectDB and RecreateDB clear it, and IsHalfBuilt reports
 * halfBuilt only while it is set. Lookups scan users, orgs or sets in order and return the first
 * match, or -1 or an empty string when nothing matches.
 */
#pragma once
// A data module answering from tables, for the shell's logic and windows.
#include <QMap>
#include <QStringList>

#include "core/DBManager.h"
#include "shell/ShellData.h"

// One login row: Users_CheckPassword needs name and psw to match together and then returns mode,
// while the id lookups match on id alone.
struct FakeUser {
  qint64 id;
  QString name;
  QString psw;
  int mode;
};

class FakeShellData : public TShellData {
 public:
  // Answers.
  bool connectOk = true;
  // Copied into lastError only when ConnectDB fails, so GetLastError returns this text after a
  // refused connection.
  QString connectError = QStringLiteral("I/O error during \"open\" operation");
  bool createOk = true;
  // Seen through IsHalfBuilt only while connected; RecreateDB overwrites it with the opposite of
  // createOk.
  bool halfBuilt = false;
  bool updateOk = true;
  bool restoreOk = true;
  QString updInstError;
  QString minPrgVersion;
  QString dbVersion = QStringLiteral("1");
  bool usersMd5Ok = true;
  QList<FakeUser> users{{1, QStringLiteral("admin"), QStringLiteral("secret-admin"), 0},
                        {2, QStringLiteral("ivanov"), QStringLiteral("ivanov"), 1}};
  QList<TShellOrgRow> orgs;
  QList<TShellSetRow> sets;
  // Returned unchanged by every PickOrganization call; -1 is the default.
  qint64 pickAnswer = -1;

  // What happened.
  QString dbName;
  QString adminPassword;
  bool connected = false;
  int connects = 0, disconnects = 0, creates = 0, updates = 0, picks = 0, recreates = 0;
  QStringList restored;  // names asked of RestoreDB
  // Each UpdateDB call appends one list holding fullUpd, doBackup and doSweep, in that order.
  QList<QList<bool>> updateArgs;
  QString lastWhere;
  // Stays -2 until PickOrganization runs, which stores its currentId here.
  qint64 pickCurrent = -2;
  QString lastError;

  void SetDatabaseName(const QString& name) override { dbName = name; }
  QString DatabaseName() const override { return dbName; }
  void SetAdminPassword(const QString& psw) override { adminPassword = psw; }
  QString AdminPassword() const override { return adminPassword; }
  bool ConnectDB() override {
    ++connects;
    connected = connectOk;
    // A successful connect leaves lastError as it was, so an earlier error text can outlive it.
    if (!connectOk) lastError = connectError;
    return connectOk;
  }
  bool DisconnectDB() override {
    ++disconnects;
    connected = false;
    return true;
  }
  bool Connected() const override { return connected; }
  QString GetLastError() const override { return lastError; }
  bool CreateNewDB() override {
    ++creates;
    return createOk;
  }
  bool IsHalfBuilt() override { return connected && halfBuilt; }
  bool RecreateDB() override {
    ++recreates;
    // A recreate always leaves the module disconnected, so a test must call ConnectDB again before
    // IsHalfBuilt can be true.
    connected = false;
    halfBuilt = !createOk;
    return createOk;
  }
  bool UpdateDB(bool fullUpd, bool doBackup, bool doSweep) override {
    ++updates;
    updateArgs.append({fullUpd, doBackup, doSweep});
    return updateOk;
  }
  bool RestoreDB(const QString& name, bool, bool) override {
    restored << name;
    return restoreOk;
  }
  QString UpdInstLastError() const override { return updInstError; }
  QString upgradeBackup;  // what a failed upgrade names as made before it
  // Gives the backup name only after a failed update; while updateOk is true it is empty.
  QString UpgradeBackupName() const override { return updateOk ? QString() : upgradeBackup; }
  QString GetSysParam(const QString& name) override {
    // Only the MINPRGVERSION parameter has an answer; any other name gets an empty string.
    return name == QLatin1String("MINPRGVERSION") ? minPrgVersion : QString();
  }
  QString GetDBVersion() override { return dbVersion; }
  bool IsFBEmbedded() override { return true; }
  bool Check_UsersMD5(const QString&) override { return usersMd5Ok; }
  bool writing = false;
  bool WriteInProgress() const override { return writing; }

  QString Users_GetNameById(qint64 id) override {
    for (const FakeUser& u : users)
      if (u.id == id) return u.name;
    return QString();
  }
  QString Users_GetIdByName(const QString& name) override {
    for (const FakeUser& u : users)
      if (u.name == name) return QString::number(u.id);
    // An unknown name gives the text "-1", because this lookup returns its id as a string.
    return QStringLiteral("-1");
  }
  int Users_GetModeById(qint64 id) override {
    for (const FakeUser& u : users)
      if (u.id == id) return u.mode;
    return -1;
  }
  int Users_CheckPassword(const QString& name, const QString& psw) override {
    for (const FakeUser& u : users)
      if (u.name == name && u.psw == psw) return u.mode;
    // A wrong password for a known name fails the same way as an unknown name, with
    // TdmDB::WrongLoginText as the error.
    lastError = TdmDB::WrongLoginText;
    return -1;
  }

  qint64 Organizations_GetIdByCode(const QString& code) override {
    for (const TShellOrgRow& r : orgs)
      if (r.code == code) return r.id;
    return -1;
  }
  QString Organizations_GetNameById(qint64 id) override {
    for (const TShellOrgRow& r : orgs)
      if (r.id == id) return r.name;
    return QString();
  }
  QString Organizations_GetCodeById(qint64 id) override {
    for (const TShellOrgRow& r : orgs)
      if (r.id == id) return r.code;
    return QString();
  }
  QString Organizations_GetNameByCode(const QString& code) override {
    for (const TShellOrgRow& r : orgs)
      if (r.code == code) return r.name;
    return QString();
  }
  // (the new-reports check is tested over the real database)
  // Level condition "LEVEL:<code>": the code and the codes that share its
  // first 12 characters (a small stand-in for the code hierarchy).
  QString Organizations_WhereLevel(const QString& code, bool) override { return QStringLiteral("LEVEL:") + code; }
  QList<TShellOrgRow> Organizations_GetAll(const QString& where, bool* ok = nullptr) override {
    if (ok) *ok = true;
    lastWhere = where;
    // A condition without the LEVEL: prefix returns every row; its text is only kept in lastWhere.
    if (!where.startsWith(QLatin1String("LEVEL:"))) return orgs;
    // Six characters are cut off, the length of "LEVEL:". For "LEVEL:0101000000000000" the
    // compared prefix is "010100000000", which "0101000000000001" shares and "0202000000000000"
    // does not.
    const QString code = where.mid(6);
    QList<TShellOrgRow> out;
    for (const TShellOrgRow& r : orgs)
      if (r.code.left(12) == code.left(12)) out << r;
    return out;
  }
  qint64 PickOrganization(const QString& where, qint64 currentId) override {
    ++picks;
    lastWhere = where;
    // Kept so a test can check which organization the picker was opened on.
    pickCurrent = currentId;
    return pickAnswer;
  }
  QString ReportSets_GetNameById(qint64 id) override {
    for (const TShellSetRow& r : sets)
      if (r.id == id) return r.name;
    return QString();
  }
  QList<TShellSetRow> ReportSets_GetAll(bool* ok = nullptr) override {
    if (ok) *ok = true;
    return sets;
  }
};
