#pragma once
// Fills the session from the command line and the settings, connects the
// database and ends the application.
#include <QString>
#include <QStringList>
#include <functional>

// Arguments 1..N of the program (tests may set them).
QStringList ProgramArguments();
void SetProgramArguments(const QStringList& args);
// True when one argument, lower-cased, equals the switch.
bool HasSwitch(const QString& lowerSwitch);
// The value of a switch found anywhere in an argument ("-base", "-org"):
// the argument from character skip+1 on, or the text between its first two
// double quotes when it holds one. False when no argument contains it.
bool FindValueSwitch(const QStringList& args, const QString& lowerSwitch, int skip, QString* value);

// The database of the start as "-base" names it: in the same argument
// ("-baseПУТЬ", the text between its first two double quotes when it holds
// one) or, when the switch stands alone, in the next argument ("-base ПУТЬ").
// False when no argument holds the switch; *value is then untouched. An empty
// *value: the switch names no path (none after it, or another switch).
bool FindBaseSwitch(const QStringList& args, QString* value);

// Where the database path of the start came from, for the message of a
// database that cannot be opened: the switch, the setting "Base" (in the
// machine settings file named), or the default, taken from the working folder.
QString DatabasePathOrigin();

// The session's user while nobody is logged in or remembered.
inline const QString kNoUser = QStringLiteral("---");

// The database of a fresh installation, relative to the working folder.
extern const char* const kDefaultDBPath;
// What the start says when "-base" names no path.
extern const QString kNoBasePathText;

// A database path as typed or stored. A local path written with "\" (as the
// instructions written for Windows show it) means "/" here; the path of a
// "host:path" name belongs to the server and stays as it is.
QString DatabasePathFromUser(const QString& path);
// The default path in any of its spellings: "./qyv.fdb" or "qyv.fdb", any case.
bool IsDefaultDatabasePath(const QString& path);
// The file the engine tries for a database name: a local path joined to the
// working folder; a "host:path" name as it is.
QString FullDatabasePath(const QString& name);

class TAppControl {
 public:
  TAppControl() = default;

  void LoadDBConfig();
  void ConnectDB();
  void LoadDefaultUser();
  void LoadDefaultOrganization();
  void LoadDefaultReportSet();
  void LoadDefaultMonth();
  void LoadDefaultYear();
  void LoadTemplatesDir();
  void LoadOtherSettings();
  // Disconnects the database and ends the application's message loop.
  void Term();
  // How Term ends the loop (tests count it instead).
  static std::function<void()> EndApplication;
  // Ends the program as "Завершение работы" does, without a question (the
  // system asks, or the user gave up a lost database connection): nothing
  // waits for the user any more, every event loop returns, and the
  // program's entry then runs the close actions. Tests may replace it.
  static std::function<void()> EndWithoutAsking;
  // The question when a lost database connection cannot be had again:
  // "Повторить" gives true; "Закрыть программу" ends the program and gives false.
  static bool AskReconnect(const QString& error);

  // Reads a protected value; a value of an earlier version is read in its
  // earlier form (scrambled under the computer name for "DefaultPsw", plain
  // text for "ProxyPsw").
  static QString ReadProtected(const QString& name, bool legacyScrambled);
  // Writes a protected value ("" stays ""); false when it was not stored.
  static bool WriteProtected(const QString& name, const QString& plain);
  // "DBAdminPassword", the database server's administrator password: kept
  // protected; a readable value of an earlier version is read once and
  // stored protected.
  static QString ReadDBAdminPassword();
};

extern TAppControl* gAppControl;
