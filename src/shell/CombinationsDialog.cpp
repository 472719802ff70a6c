/*
 * Edits one account combination: three account parts, a name and a debit/credit sign.
 * MakeCreateDialog or MakeModifyDialog fills the fields and sets FCurrentId, which is -1 for a new
 * row. btnOKClick checks the required fields, reads the sign as an integer, and calls
 * Combinations_Add or Combinations_Mod depending on FCurrentId. It closes the dialog only when
 * that call returns a non-negative result.
 */
#include "shell/CombinationsDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"

TfrmCombinationsDialog* frmCombinationsDialog = nullptr;

TfrmCombinationsDialog::TfrmCombinationsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCombinationsDialog"));
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // Puts the label at (row, col) as the field's buddy and the field at col + 1, spanning span
  // columns. For example, the name's label goes in column 0 and its field covers columns 1 to 5,
  // under the three account parts.
  auto edit = [this, g](const char* name, const QString& label, int maxLength, int row, int col, int span) {
    auto* l = new QLabel(label, this);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    l->setBuddy(e);
    g->addWidget(l, row, col);
    g->addWidget(e, row, col + 1, 1, span);
    return e;
  };
  // The account's three parts side by side, then the name and the sign.
  edtCombinationsSCH_DK1 = edit("edtCombinationsSCH_DK1", QStringLiteral("Синтетический счет:"), 3, 0, 0, 1);
  edtCombinationsSCH_DK2 = edit("edtCombinationsSCH_DK2", QStringLiteral("Группа счета:"), 2, 0, 2, 1);
  edtCombinationsSCH_DK3 = edit("edtCombinationsSCH_DK3", QStringLiteral("КОСГУ счета:"), 3, 0, 4, 1);
  edtCombinationsCombName = edit("edtCombinationsCombName", QStringLiteral("Краткое наименоване счета:"), 255, 1, 0, 5);
  // A maximum length of 1 keeps the sign to a single character.
  edtCombinationsDK = edit("edtCombinationsDK", QStringLiteral("Признак Д/К задолженности:"), 1, 2, 0, 1);
  // The short fields are kept narrow, so the extra width goes to the name.
  for (QLineEdit* e : {edtCombinationsSCH_DK1, edtCombinationsSCH_DK2, edtCombinationsSCH_DK3, edtCombinationsDK})
    e->setMaximumWidth(48);
  lay->addLayout(g);
  AddOkCancel(this, btnOK, btnCancel);
  SetTabOrder({edtCombinationsSCH_DK1, edtCombinationsSCH_DK2, edtCombinationsSCH_DK3,
                        edtCombinationsCombName, edtCombinationsDK, btnOK, btnCancel});
  connect(btnOK, &QPushButton::clicked, this, &TfrmCombinationsDialog::btnOKClick);
  InstallEnterAsTab(this);
  FixDialogSize(this);
}

void TfrmCombinationsDialog::MakeCreateDialog() {
  FCurrentId = -1;
  setWindowTitle(QStringLiteral("Добавление элемента"));
  // The id is reset before clearing, so a later save adds a new row even if the dialog last edited
  // one.
  for (QLineEdit* e : {edtCombinationsSCH_DK1, edtCombinationsSCH_DK2, edtCombinationsSCH_DK3,
                       edtCombinationsCombName, edtCombinationsDK})
    e->clear();
}

void TfrmCombinationsDialog::MakeModifyDialog(qint64 Id, const QString& SCH_DK1, const QString& SCH_DK2,
                                              const QString& SCH_DK3, const QString& CombName, int DK) {
  FCurrentId = Id;
  setWindowTitle(QStringLiteral("Редактирование элемента"));
  edtCombinationsSCH_DK1->setText(SCH_DK1);
  edtCombinationsSCH_DK2->setText(SCH_DK2);
  edtCombinationsSCH_DK3->setText(SCH_DK3);
  edtCombinationsCombName->setText(CombName);
  edtCombinationsDK->setText(QString::number(DK));
}

void TfrmCombinationsDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Every showing starts at the first account part, in both modes.
  edtCombinationsSCH_DK1->setFocus();
}

void TfrmCombinationsDialog::btnOKClick() {
  if (!CheckStorableText(this)) return;
  const QString error = QStringLiteral("Ошибка");
  // The array's order decides which message appears first. The account group is checked last,
  // although it is second on screen; with every field empty, the synthetic-account message is the
  // one shown.
  const struct {
    QLineEdit* edit;
    const char* message;
  } required[] = {
      {edtCombinationsSCH_DK1, "Не указан синтетический счет!"},
      {edtCombinationsSCH_DK3, "Не указан КОСГУ счета!"},
      {edtCombinationsCombName, "Не указано краткое наименование счета!"},
      {edtCombinationsDK, "Не указан признак Д/К задолженности!"},
      {edtCombinationsSCH_DK2, "Не указана группа счета!"},
  };
  for (const auto& r : required) {
    if (r.edit->text().isEmpty()) {
      TUtils::ErrorDialog(QString::fromUtf8(r.message), error);
      return;
    }
  }
  bool ok = false;
  // The sign must read as an integer, so a letter such as "Д" fails here.
  const int dk = edtCombinationsDK->text().toInt(&ok);
  if (!ok) {
    // Nothing is saved.
    ShowConversionError(QStringLiteral("\"%1\" не является допустимым целым числом").arg(edtCombinationsDK->text()));
    return;
  }
  const QString d1 = edtCombinationsSCH_DK1->text(), d2 = edtCombinationsSCH_DK2->text(),
                d3 = edtCombinationsSCH_DK3->text(), name = edtCombinationsCombName->text();
  // A negative FCurrentId, set by MakeCreateDialog, adds a row; any other value modifies the row
  // with that id.
  const qint64 r = FCurrentId < 0 ? dmDB->Combinations_Add(d1, d2, d3, name, dk)
                                  : dmDB->Combinations_Mod(FCurrentId, d1, d2, d3, name, dk);
  // On failure the dialog stays open with the database's last error.
  if (r < 0) {
    TUtils::ErrorDialog(dmDB->GetLastError(), error);
    return;
  }
  accept();
}
