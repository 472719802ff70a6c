#pragma once
// "Документ-основание": the document reference of a report line, its type
// (a row of the KRDOCTYPE catalog), number and date. The entry window
// creates it on first use and keeps it hidden between uses.
#include <QDate>
#include <QDialog>

#include "core/DBEntity.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace qyv {
class TDateEditEh;
}

class TfrmKRDocDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the document types from the catalog (on the data module's pair
  // "Main"); later changes of the catalog show in a new window only.
  explicit TfrmKRDocDialog(QWidget* parent = nullptr);

  // Empty: as "Очистка". Otherwise the type of that id (none when absent),
  // the number (0 too) and the date (empty for an invalid one).
  void SetValues(qint64 DocType, int DocNum, const QDate& DocDate, bool Empty);
  // No type chosen: Empty and nothing else set. Otherwise the type's id,
  // the number (0 when it is none) and the date (invalid when empty).
  void GetValues(qint64& DocType, int& DocNum, QDate& DocDate, bool& Empty) const;

  void btnClearClick();

  TCatalogEntityList KRDocTypeList;
  QLabel* Label1 = nullptr;
  QComboBox* cbKRDoctype = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edKRDocNum = nullptr;
  QLabel* Label3 = nullptr;
  qyv::TDateEditEh* dtKRDocDate = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnClear = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

extern TfrmKRDocDialog* frmKRDocDialog;
