#pragma once
// Database part of the installer: creation and upgrade of the database from
// the scripts of the update folder, backups and restores through the server's
// services.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The last error of an upgrade that ran to its end; the start-up reloads the
// remembered user on it.
inline const QString kUpgradeDoneMessage = QStringLiteral("Обновление базы данных успешно выполнено!");
// The word in the error of a creation refused because the database is already
// there (the server's own message holds it too); the start-up then drops the
// request to create it.
inline constexpr QLatin1String kAlreadyExistsWord("exists");

class TUpdInst {
 public:
  TUpdInst() = default;
  virtual ~TUpdInst() = default;

  bool CreateNewDB();
  bool UpdateDB(bool FullUpd, bool DoBackup, bool DoSweep);
  // The connected database is one whose creation never finished: it has no
  // table at all, or its parameters' table holds no version (written last).
  // False also when that cannot be read.
  bool IsHalfBuilt();
  // Drops the connected database and creates it anew at its name.
  bool RecreateDB();

  bool CreateDBObjects(const QString& ObjName);
  bool DropDBObjects(const QString& ObjName);
  bool ResetGenerators();
  bool CreateTablesNotExist();
  bool LoadDBTable(const QString& TableName, bool IsEncrypted);
  bool ExecDBScript(const QString& ScriptName, bool CanNotExist);
  bool TableExists(const QString& cName);

  bool BackupDB(const QString& BackupName, int Period);
  bool RestoreDB(const QString& BackupName, bool DeleteFileAfter, bool ShowProgress);
  void DeleteOldBackups(int Period);

  QString GetLastError() const { return FLastError; }
  // The backup (name without folder and extension) made before the upgrade
  // that UpdateDB could not finish, also in an earlier attempt; '' when none.
  QString UpgradeBackupName() const { return FUpgradeBackup; }

 protected:
  // After each step of an upgrade is committed and recorded, and for each
  // statement of its scripts once it ran with its note ("UPD_00005 #3") and
  // once that was committed ("UPD_00005 #3 committed"); tests stop the
  // program there.
  virtual void UpgradeStepDone(const QString& Step) {}

  // A database on a server ("host:path"): its backups stream through the
  // service manager to and from the client's backup folder.
  virtual bool IsServerDatabase(const QString& DBName) const;

 private:
  bool RunScript(const QString& fileName, const QStringList& lines);
  // How a script of an upgrade notes its statements: the first skip are
  // done; record(n) writes in the transaction of statement n that it is
  // done, committed(n) is told after that commit.
  struct TStatementRecord {
    int skip = 0;
    std::function<void(int)> record, committed;
  };
  bool ExecScript(const QString& ScriptName, bool CanNotExist, const TStatementRecord* Record);
  bool RunUpgradeScript(const QString& Step, int From, int Target, int Done);
  void RemoveCompactionLeftovers();
  bool LoadTableList(const QString& listName, int progressPos);
  bool ReadDBVersionFile(int& target, QString& line1, QString& line2);
  bool WriteDBVersion(const QString& line1, const QString& line2);
  bool CollectScript(const QString& sql, QStringList& lines);
  QString ReadUpgradeProgress(const QString& Name);
  bool StoreUpgradeProgress(const QString& text);
  bool DropAllObjects();
  bool CreateAllObjects(bool withTables);

  QString FLastError;
  QString FStepText;       // the upgrade step under way, as its progress names it
  QString FUpgradeBackup;
};

// The parts of the update folder's formats that need no database; public so
// that they can be checked on their own.
namespace UpdFiles {

// Update and backup folders: the program's folder joined with the session's
// UpdateDir and BackupDir (an absolute setting stands for itself); end in "/".
QString UpdateFolder();
QString BackupFolder();

// The file of that name in the folder, matched without regard to case; empty
// when there is none.
QString FindFile(const QString& folder, const QString& name);
// The file of that name in the update folder, so matched, or where it would
// be when there is none.
QString UpdateFile(const QString& name);

// A text file of the update folder: Windows-1251, or UTF-8 when it starts with
// a byte order mark (which is dropped). False with the reason in *error when
// it cannot be read.
bool ReadText(const QString& path, QString& text, QString* error);

// Lines as a string list reads them: CR LF, LF or CR end a line; a final line
// break adds no empty line.
QStringList SplitLines(const QString& text);

// Field n (from 1) of the text split at single blanks, empty fields counting.
QString BlankField(const QString& line, int n);

// Name of the table a line of the Tables script starts ("CREATE TABLE" gives
// the third field, "CREATE GLOBAL TEMPORARY TABLE" the fifth); *starts tells
// whether the line starts a table at all.
QString TableOfLine(const QString& line, bool* starts);

// The lines of the Tables script that create the tables missing from
// existing (names compared without regard to case).
QStringList MissingTableLines(const QStringList& script, const QStringList& existing);

// Method named by the first line of a script when it is an EXECUTE METHOD
// line; *isMethod tells whether it is.
QString MethodOfScript(const QStringList& script, bool* isMethod);

// One entry of a table list: the name before the first ";" and whether the
// table's script is scrambled.
QString ListEntry(const QString& line, bool* scrambled);

// A decimal number of a version text; 0 when it is none.
int VersionNumber(const QString& text);

// Server and path of a database name, as the connection splits it: a ":"
// after a server name of two characters or more (without "/", but for a
// port: "host/3051") separates the server from its path.
bool SplitDatabaseName(const QString& name, QString& server, QString& path);

// Script lines of a restored scrambled table script: split at line feeds,
// each piece losing its last character.
QStringList ScrambledScriptLines(const QString& restored);

}  // namespace UpdFiles

// Stored form of a user's password in USERS.USERPASSWORD:
// "pbkdf2_sha256$<iterations>$<salt, base64>$<hash, base64>" with a 16-byte
// random salt and a 32-byte PBKDF2-HMAC-SHA256 hash of the UTF-8 text. The
// users methods, the login and the preparation of the users reference all use
// these two.
namespace UserPasswords {
constexpr int kIterations = 100000;
// A fresh stored form (new salt each call); empty when no random salt could be had.
QString Hash(const QString& password, int iterations = kIterations);
// True when password matches the stored form; false for any malformed form.
bool Verify(const QString& password, const QString& stored);
}  // namespace UserPasswords
