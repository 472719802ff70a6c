/*
 * Keeps a combo box's entry history in the user's settings: ReadRegistry loads values "H0", "H1"
 * and on until the first empty one, AddToList keeps the list newest-first without repeats, and
 * WriteRegistry adds the current text and replaces the whole key with the list.
 */
#include "core/Hstcbo.h"

#include "platform/SettingsStore.h"

using qyv::SettingsHive;
using qyv::SettingsStore;

THistoryComboBox::THistoryComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // With NoInsert, Qt does not add typed text itself, so the list changes only through AddToList.
  setInsertPolicy(QComboBox::NoInsert);
}

void THistoryComboBox::ReadRegistry() {
  if (FKey.isEmpty()) return;
  clear();
  for (int i = 0; i < FMaxHistoryLength; ++i) {
    const QString v = SettingsStore::read(SettingsHive::User, FKey, QStringLiteral("H%1").arg(i));
    if (v.isEmpty()) break;
    addItem(v);
  }
  setCurrentIndex(-1);
  setEditText(QString());
}

void THistoryComboBox::AddToList(const QString& NewItem) {
  if (NewItem.isEmpty()) return;
  insertItem(0, NewItem);
  // Walks down from the end so that a removal never shifts an index still to be visited.
  for (int i = count() - 1; i >= 1; --i) {
    if (i >= FMaxHistoryLength || itemText(i) == NewItem) removeItem(i);
  }
  setCurrentIndex(0);
  setEditText(itemText(0));
}

void THistoryComboBox::WriteRegistry() {
  if (FKey.isEmpty()) return;
  AddToList(currentText());
  QList<QPair<QString, QString>> values;
  for (int i = 0; i < count(); ++i) values.append({QStringLiteral("H%1").arg(i), itemText(i)});
  // A key that cannot be written is left as it is, without a message.
  SettingsStore::replaceKey(SettingsHive::User, FKey, values);
}
