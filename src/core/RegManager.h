#pragma once
// The five settings routines over the settings store (the machine file holds
// only the database path "Base", the user file everything else).
#include <QString>

namespace qyv {
enum class SettingsHive;
}

extern const QString RegKeyRoot;  // "\SOFTWARE\QYV\"
// Shown when a settings file cannot be written: "Недостаточно прав доступа
// для записи файла настроек" with the file's path.
QString RegWriteErrorText(qyv::SettingsHive Hive);

// '' when the key or the value is missing or cannot be read.
QString ReadRegLM(const QString& Key, const QString& Name);
QString ReadRegCU(const QString& Key, const QString& Name);
// A failed write shows RegWriteErrorText under "Ошибка"; nothing is written.
// The result tells the caller whether the value was stored.
bool WriteRegLM(const QString& Key, const QString& Name, const QString& Value);
bool WriteRegCU(const QString& Key, const QString& Name, const QString& Value);
// False when the value is missing or the file cannot be written (the
// latter also shows the message).
bool DeleteRegLM(const QString& Key, const QString& Name);

// Reads of the common forms, with the reader's default for a missing, empty
// or unreadable value. A flag is set only by exactly "1".
QString ReadRegCUStr(const QString& Name, const QString& Default);
int ReadRegCUInt(const QString& Name, int Default);
bool ReadRegCUFlag(const QString& Name);
