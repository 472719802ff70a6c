/*
 * Dialog that edits a base document as a type chosen from a catalog, a number and a date. The
 * constructor lays out the controls and fills the type list from the KRDOCTYPE catalog once, then
 * clears the selection. A caller fills the controls with SetValues, runs the dialog, and on
 * acceptance reads them back with GetValues. The chosen type alone decides emptiness: with no type
 * selected the result is empty whatever the number and date hold.
 */
#include "reports/KRDocDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "core/DBManager.h"
#include "platform/DateEditEh.h"
#include "platform/fb/Dataset.h"

TfrmKRDocDialog* frmKRDocDialog = nullptr;

TfrmKRDocDialog::TfrmKRDocDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKRDocDialog"));
  setWindowTitle(QStringLiteral("Документ-основание"));
  setFixedSize(534, 84);

  Label1 = new QLabel(QStringLiteral("Тип"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 8, 167, 16);
  cbKRDoctype = new QComboBox(this);
  cbKRDoctype->setObjectName(QStringLiteral("cbKRDoctype"));
  cbKRDoctype->setGeometry(8, 26, 167, 22);
  Label2 = new QLabel(QStringLiteral("Номер"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(184, 8, 100, 16);
  edKRDocNum = new QLineEdit(this);
  edKRDocNum->setObjectName(QStringLiteral("edKRDocNum"));
  edKRDocNum->setGeometry(184, 26, 100, 22);
  edKRDocNum->setAlignment(Qt::AlignCenter);
  edKRDocNum->setMaxLength(9);
  // Digits only and at most 9 of them, so the largest number, 999999999, still fits the int that
  // GetValues parses into.
  edKRDocNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edKRDocNum));
  Label3 = new QLabel(QStringLiteral("Дата"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(293, 8, 100, 16);
  dtKRDocDate = new qyv::TDateEditEh(this);
  dtKRDocDate->setObjectName(QStringLiteral("dtKRDocDate"));
  dtKRDocDate->setGeometry(293, 26, 100, 22);

  btnOK = new QPushButton(QStringLiteral("ОК"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(404, 6, 122, 22);
  btnOK->setDefault(true);
  btnClear = new QPushButton(QStringLiteral("Очистка"), this);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  btnClear->setGeometry(404, 31, 122, 22);
  // Only OK is the default button, so Enter accepts the dialog instead of clearing or cancelling
  // it.
  btnClear->setAutoDefault(false);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(404, 56, 122, 22);
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnClear, &QPushButton::clicked, this, &TfrmKRDocDialog::btnClearClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // the caller has linked the pair its browses use
  if (dmDB) {
    // The catalog loads only when the data module, its source and the dataset all exist; otherwise
    // the type list stays empty and GetValues always reports an empty document.
    if (qyv::fb::DataSource* src = dmDB->Catalog_GetAll(QStringLiteral("KRDOCTYPE")); src && src->dataSet())
      KRDocTypeList.Load(*src->dataSet());
  }
  for (const TCatalogEntity& e : KRDocTypeList.FList) cbKRDoctype->addItem(e.CatElName);
  // Starting with no type selected means a dialog left untouched reads back as empty.
  cbKRDoctype->setCurrentIndex(-1);
}

void TfrmKRDocDialog::SetValues(qint64 DocType, int DocNum, const QDate& DocDate, bool Empty) {
  if (Empty) {
    // An empty document is shown with the same cleared controls the Clear button gives.
    btnClearClick();
    return;
  }
  cbKRDoctype->setCurrentIndex(static_cast<int>(KRDocTypeList.GetItemIndexById(DocType)));
  // A number of 0 is shown as "0", not as an empty field.
  edKRDocNum->setText(QString::number(DocNum));
  dtKRDocDate->setDate(DocDate);
}

void TfrmKRDocDialog::GetValues(qint64& DocType, int& DocNum, QDate& DocDate, bool& Empty) const {
  const int i = cbKRDoctype->currentIndex();
  // An index outside the loaded list also counts as empty, and the other outputs are then left
  // unchanged.
  if (i < 0 || i >= KRDocTypeList.FList.size()) {
    Empty = true;
    return;
  }
  Empty = false;
  DocType = KRDocTypeList.FList.at(i).Id;
  bool ok = false;
  DocNum = edKRDocNum->text().trimmed().toInt(&ok);
  // A blank or unparsable number reads back as 0.
  if (!ok) DocNum = 0;
  DocDate = dtKRDocDate->date();
}

void TfrmKRDocDialog::btnClearClick() {
  cbKRDoctype->setCurrentIndex(-1);
  edKRDocNum->clear();
  dtKRDocDate->clearDate();
}

void TfrmKRDocDialog::showEvent(QShowEvent* e) {
  // Centres the dialog over its parent by moving it so that its own centre lands on the parent's
  // centre in global coordinates; without a parent it keeps its default place.
  if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(owner->rect().center()) - rect().center());
  QDialog::showEvent(e);
}
