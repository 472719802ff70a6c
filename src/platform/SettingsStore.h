#pragma once
// The settings store that stands in for the registry: two INI files of our
// own format, one for the machine (it holds the database path only) and one
// for the user. A registry key becomes a section: the root key of the
// program is the part before the first section, a sub-key such as
// "History_Logon" is "[History_Logon]". Names keep their case and are
// matched without it, as registry names are. Every value is a text.
//
// File format (UTF-8, one entry a line):
//   Name=Value        '\' escapes: \\ \n \r \t, \s for a blank at either
//                     end of a value, \= \[ \; \# inside names
//   [Sub\Key]         a section
//   ; or #            a comment line
// Lines the reader does not understand are kept as they are on rewrite.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qyv {

enum class SettingsHive { Machine, User };

class SettingsStore {
 public:
  // $QYV_MACHINE_INI; else <program folder>/qyv.ini when it exists; else
  // /etc/qyv/qyv.ini when it exists; else <program folder>/qyv.ini.
  static QString machineFilePath();
  // $XDG_CONFIG_HOME/QYV/qyv.ini (~/.config/QYV/qyv.ini without the variable).
  static QString userFilePath();
  static QString filePath(SettingsHive hive);

  // The stored text; '' when the file, the key or the value is missing.
  // *ok is false only when the value is there but cannot be read.
  static QString read(SettingsHive hive, const QString& key, const QString& name, bool* ok = nullptr);
  static bool contains(SettingsHive hive, const QString& key, const QString& name);
  // Names of the readable values of a key, in file order.
  static QStringList valueNames(SettingsHive hive, const QString& key);

  // Writes one value; the file is replaced atomically under a lock, so a
  // failure leaves it as it was. *error gets the reason.
  static bool write(SettingsHive hive, const QString& key, const QString& name, const QString& value,
                    QString* error = nullptr);
  // False when the value is missing or the file cannot be written.
  static bool remove(SettingsHive hive, const QString& key, const QString& name, QString* error = nullptr);
  // Replaces every value of a key by the given ones (one atomic write).
  static bool replaceKey(SettingsHive hive, const QString& key, const QList<QPair<QString, QString>>& values,
                         QString* error = nullptr);

  // Section name of a registry key: "\SOFTWARE\QYV\" -> "", "Software\QYV\History_Logon" -> "History_Logon".
  static QString sectionOf(const QString& key);
};

}  // namespace qyv
