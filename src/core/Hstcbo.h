#pragma once
// An editable combo box that remembers the texts entered in it, most recent
// first, under a key of the user's settings ("H0" the newest, no gaps).
#include <QComboBox>

class THistoryComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit THistoryComboBox(QWidget* parent = nullptr);

  QString Key() const { return FKey; }
  void SetKey(const QString& key) { FKey = key; }
  int MaxHistoryLength() const { return FMaxHistoryLength; }
  void SetMaxHistoryLength(int n) { FMaxHistoryLength = n; }

  // Fills the list from the settings (nothing when Key is empty).
  void ReadRegistry();
  // Puts the current text first and stores the whole list, replacing the key.
  void WriteRegistry();
  // NewItem first, its later duplicates and entries past the maximum removed.
  void AddToList(const QString& NewItem);

 private:
  QString FKey;
  int FMaxHistoryLength = 9;
};
