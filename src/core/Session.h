#pragma once
// The session: who works, on what, with which settings. One instance,
// gSession, created at start-up and read by every part of the program.
#include <QDate>
#include <QHash>
#include <QString>

#include <cstdint>

using TColor = std::uint32_t;  // red in the low byte

// The exchange server's address when the settings name none (an HTTPS
// address with the path "/QYV"; the installation sets the real host).
extern const QString DefaultServerHost;

class TSession {
 public:
  TSession();

  bool DBConnected = false;
  bool LoggedOn = false;
  QString DBPath;
  QString User;
  qint64 UserId = 0;
  QString Password;  // in memory only
  std::uint8_t Mode = 0;     // 0 administrator, 1 report preparation, 2 report reception
  std::uint8_t SubMode = 0;  // 0 entry window, 1 consolidation window, 255 none
  QString Organization;
  qint64 OrganizationId = 0;
  QString ReportSet;
  qint64 ReportSetId = 0;
  QString MonthStr;
  QString YearStr;
  QString TemplatesDir;
  QString UpdateDir = QStringLiteral("UPDATE/");
  QString BackupDir = QStringLiteral("BACKUP/");
  QString ServerHost;
  QString ProxyUser;
  QString ProxyPsw;
  bool ShowAllForms = false;
  bool NoLoginAsUchr = false;
  bool SubdirsOnImport = false;
  bool IsThousandSeparator = false;
  bool FullOrgName = false;
  bool BackupOnImport = true;
  bool NoRemovableDrives = false;
  QString PrgVersion;
  QString PrgVersionDistrib;
  QString ExeVersion;
  QString NeedExeVersion;
  int UpdatePrgInterval = 0;
  int UpdateOtchInterval = 0;
  int PeriodBackUp = 0;
  TColor ColorAutosum = 65535;
  TColor ColorControl = 128;
  TColor ColorFAutosum = 0;
  TColor ColorFControl = 16777215;
  bool ExportFK_0503769_1214_otd = false;
  QString HTTPUserAgent;
  // The settings of "Разное" that have no field of their own, by name, as
  // the settings loader read them (defaults applied).
  QHash<QString, QString> Settings;

  QString Setting(const QString& Name) const { return Settings.value(Name); }
  bool SettingOn(const QString& Name) const { return Setting(Name) == QLatin1String("1"); }

  // First day of the month MonthStr of the year YearStr (unreadable month 1,
  // unreadable year 2012).
  QDate GetPeriod() const;

  // The version texts as the constructor computes them; the program folder
  // and the version numbers can be given for tests.
  static QString MakeExeVersion(int Major, int Minor, int Build);
  void ReadVersions(const QString& programDir, int Major, int Minor, int Build);
  static QString MakeHTTPUserAgent(const QString& systemVersion);
};

extern TSession* gSession;

// The two remembered passwords ("DefaultPsw", "ProxyPsw") are kept
// protected per user. Protect gives '' when the protection is unavailable.
QString ProtectPassword(const QString& Plain);
// "DefaultPsw": the protected form, or the scrambled form of an earlier
// version (the computer name as key); '' when neither opens.
QString UnprotectDefaultPsw(const QString& Stored);
// "ProxyPsw": the protected form, or readable text of an earlier version.
QString UnprotectProxyPsw(const QString& Stored);
