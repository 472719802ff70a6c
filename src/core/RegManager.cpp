/*
 * Reads, writes and deletes single values of the machine or user settings file through
 * SettingsStore, showing an error message for each failed write or delete, and offers typed
 * readers for values directly under RegKeyRoot in the user file.
 */
#include "core/RegManager.h"

#include "platform/DialogService.h"
#include "platform/SettingsStore.h"

using qyv::SettingsHive;
using qyv::SettingsStore;

const QString RegKeyRoot = QStringLiteral("\\SOFTWARE\\QYV\\");
QString RegWriteErrorText(SettingsHive Hive) {
  return QStringLiteral("Недостаточно прав доступа для записи файла настроек ") + SettingsStore::filePath(Hive) +
         QLatin1Char('!');
}

namespace {
void showWriteError(SettingsHive hive) {
  qyv::MessageRequest r;
  r.text = RegWriteErrorText(hive);
  r.caption = QStringLiteral("Ошибка");
  r.buttons = {qyv::dbOk};
  r.defaultButton = qyv::dbOk;
  qyv::dialogs().message(r);
}

// The message is shown here, so callers only check the result and need no message of their own.
bool writeValue(SettingsHive hive, const QString& Key, const QString& Name, const QString& Value) {
  if (SettingsStore::write(hive, Key, Name, Value)) return true;
  showWriteError(hive);
  return false;
}
}  // namespace

QString ReadRegLM(const QString& Key, const QString& Name) {
  return SettingsStore::read(SettingsHive::Machine, Key, Name);
}

QString ReadRegCU(const QString& Key, const QString& Name) {
  return SettingsStore::read(SettingsHive::User, Key, Name);
}

bool WriteRegLM(const QString& Key, const QString& Name, const QString& Value) {
  return writeValue(SettingsHive::Machine, Key, Name, Value);
}

bool WriteRegCU(const QString& Key, const QString& Name, const QString& Value) {
  return writeValue(SettingsHive::User, Key, Name, Value);
}

bool DeleteRegLM(const QString& Key, const QString& Name) {
  // A missing value returns false at once, with no message and no delete attempted.
  if (!SettingsStore::contains(SettingsHive::Machine, Key, Name)) return false;
  if (SettingsStore::remove(SettingsHive::Machine, Key, Name)) return true;
  showWriteError(SettingsHive::Machine);
  return false;
}

QString ReadRegCUStr(const QString& Name, const QString& Default) {
  const QString v = ReadRegCU(RegKeyRoot, Name);
  return v.isEmpty() ? Default : v;
}

int ReadRegCUInt(const QString& Name, int Default) {
  bool ok = false;
  // An empty or non-numeric value fails toInt, so "12" gives 12 while "" or "12a" gives Default.
  const int v = ReadRegCU(RegKeyRoot, Name).toInt(&ok);
  return ok ? v : Default;
}

// Anything but exactly "1", including "true" or " 1", reads as false.
bool ReadRegCUFlag(const QString& Name) { return ReadRegCU(RegKeyRoot, Name) == QLatin1String("1"); }
