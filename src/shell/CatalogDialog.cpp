/*
 * Edits one catalog element and saves it through dmDB. SetupDialog stores which optional rows
 * apply and fills the type and sub-type lists. MakeCreateDialog or MakeModifyDialog then fills the
 * fields and records the element id (-1 for a new element), the catalog name and the code length,
 * and shows or hides the optional rows. showEvent limits typing in the code field and places the
 * focus. btnOKClick checks the fields, cuts the code to the code length, and calls Catalog_Add for
 * a negative id or Catalog_Mod otherwise; it accepts only when that call returns a non-negative
 * result.
 */
#include "shell/CatalogDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"

TfrmCatalogDialog* frmCatalogDialog = nullptr;

TfrmCatalogDialog::TfrmCatalogDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCatalogDialog"));
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  auto label = [this, g](const char* name, const QString& text, int row) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    g->addWidget(l, row, 0);
    return l;
  };
  auto edit = [this, g](const char* name, int row) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(320);
    g->addWidget(e, row, 1);
    return e;
  };
  auto combo = [this, g](const char* name, int row) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    g->addWidget(c, row, 1);
    return c;
  };
  lblCatElCode = label("lblCatElCode", QStringLiteral("Код"), 0);
  edtCatElCode = edit("edtCatElCode", 0);
  label("lblCatElName", QStringLiteral("Наименование"), 1);
  edtCatElName = edit("edtCatElName", 1);
  edtCatElName->setMaxLength(255);
  lblCatElNameShort = label("lblCatElNameShort", QStringLiteral("Краткое наименование"), 2);
  edtCatElNameShort = edit("edtCatElNameShort", 2);
  edtCatElNameShort->setMaxLength(30);
  // The type and sub-type labels start blank; SetupDialog gives them their captions, and
  // btnOKClick reuses those captions in its messages.
  lblCatElType = label("lblCatElType", QString(), 3);
  cbCatElType = combo("cbCatElType", 3);
  lblCatElSubType = label("lblCatElSubType", QString(), 4);
  cbCatElSubType = combo("cbCatElSubType", 4);
  lay->addLayout(g);
  AddOkCancel(this, btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, &TfrmCatalogDialog::btnOKClick);
  InstallEnterAsTab(this);
  FixDialogSize(this);
}

// Visibility is not changed here; the flags take effect at the next MakeCreateDialog or
// MakeModifyDialog. Each list is cleared before it is filled, so repeated setups do not pile up
// items.
void TfrmCatalogDialog::SetupDialog(bool AllowShortNames, bool AllowTypes, const QStringList& TypeNames,
                                    const QString& TypesCaption, bool AllowSubTypes, const QStringList& SubTypeNames,
                                    const QString& SubTypesCaption) {
  FAllowShortNames = AllowShortNames;
  FAllowTypes = AllowTypes;
  FAllowSubTypes = AllowSubTypes;
  lblCatElType->setText(TypesCaption);
  cbCatElType->clear();
  cbCatElType->addItems(TypeNames);
  lblCatElSubType->setText(SubTypesCaption);
  cbCatElSubType->clear();
  cbCatElSubType->addItems(SubTypeNames);
}

// Each optional row's label and field are shown or hidden together, by the flag stored in
// SetupDialog.
void TfrmCatalogDialog::ShowOptionalRows() {
  lblCatElNameShort->setVisible(FAllowShortNames);
  edtCatElNameShort->setVisible(FAllowShortNames);
  lblCatElType->setVisible(FAllowTypes);
  cbCatElType->setVisible(FAllowTypes);
  lblCatElSubType->setVisible(FAllowSubTypes);
  cbCatElSubType->setVisible(FAllowSubTypes);
}

void TfrmCatalogDialog::MakeCreateDialog(const QString& CatalogName, int CatalogCodeLength) {
  setWindowTitle(QStringLiteral("Добавление элемента"));
  edtCatElCode->clear();
  edtCatElName->clear();
  edtCatElNameShort->clear();
  // The first entry is preselected when the list has items; an empty list leaves no selection,
  // which btnOKClick rejects when that row is in use.
  cbCatElType->setCurrentIndex(cbCatElType->count() > 0 ? 0 : -1);
  cbCatElSubType->setCurrentIndex(cbCatElSubType->count() > 0 ? 0 : -1);
  // A negative id makes btnOKClick add a new element instead of modifying one.
  FCurrentCatElId = -1;
  FCurrentCatalogName = CatalogName;
  FCurrentCodeLength = CatalogCodeLength;
  ShowOptionalRows();
}

void TfrmCatalogDialog::MakeModifyDialog(const QString& CatalogName, int CatalogCodeLength, qint64 ID,
                                         const QString& CatElCode, const QString& CatElName,
                                         const QString& CatElNameShort, int CatElType, int CatElSubType) {
  setWindowTitle(QStringLiteral("Редактирование элемента"));
  FCurrentCatElId = ID;
  // The stored code is shown whole; saving cuts it to the code length.
  edtCatElCode->setMaxLength(32767);
  edtCatElCode->setText(CatElCode);
  edtCatElName->setText(CatElName);
  edtCatElNameShort->setText(CatElNameShort);
  // A stored type at or past the list's end selects nothing (for example 5 with three names), so
  // saving asks for a type instead of keeping a wrong one.
  cbCatElType->setCurrentIndex(CatElType < cbCatElType->count() ? CatElType : -1);
  cbCatElSubType->setCurrentIndex(CatElSubType < cbCatElSubType->count() ? CatElSubType : -1);
  FCurrentCatalogName = CatalogName;
  FCurrentCodeLength = CatalogCodeLength;
  ShowOptionalRows();
}

void TfrmCatalogDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Typing stops at the code length; a longer stored code stays as it is.
  if (edtCatElCode->text().size() <= FCurrentCodeLength) edtCatElCode->setMaxLength(qMax(1, FCurrentCodeLength));
  (edtCatElCode->isVisible() ? edtCatElCode : edtCatElName)->setFocus();
}

void TfrmCatalogDialog::btnOKClick() {
  // When the storable-text check fails, nothing else is checked or saved.
  if (!CheckStorableText(this)) return;
  const QString error = QStringLiteral("Ошибка");
  if (edtCatElCode->text().isEmpty()) {
    TUtils::ErrorDialog(QStringLiteral("Не указан код элемента справочника!"), error);
    return;
  }
  if (edtCatElName->text().isEmpty()) {
    TUtils::ErrorDialog(QStringLiteral("Не указано наименование элемента справочника!"), error);
    return;
  }
  // The code is cut only after the empty check, and the cut value is written back; for example,
  // length 3 turns "12345" into "123".
  const QString code = edtCatElCode->text().left(FCurrentCodeLength);
  edtCatElCode->setText(code);
  // With short names a blank stands for an empty one, so that it is always
  // saved; without them none is sent.
  QString shortName = FAllowShortNames ? edtCatElNameShort->text() : QString();
  if (FAllowShortNames && shortName.isEmpty()) shortName = QStringLiteral(" ");
  // Checks run in this order: code, name, type, sub-type; only the first failure is reported.
  if (FAllowTypes && cbCatElType->currentIndex() < 0) {
    // The message is built from the row's caption in lower case, so it names whatever SetupDialog
    // called the list.
    TUtils::ErrorDialog(QStringLiteral("Не указан ") + lblCatElType->text().toLower() + QLatin1Char('!'), error);
    return;
  }
  if (FAllowSubTypes && cbCatElSubType->currentIndex() < 0) {
    TUtils::ErrorDialog(QStringLiteral("Не указан ") + lblCatElSubType->text().toLower() + QLatin1Char('!'), error);
    return;
  }
  // -1 is sent for a type or sub-type that is not in use for this catalog.
  const int type = FAllowTypes ? cbCatElType->currentIndex() : -1;
  const int subType = FAllowSubTypes ? cbCatElSubType->currentIndex() : -1;
  const QString name = edtCatElName->text();
  const qint64 r =
      FCurrentCatElId < 0
          ? dmDB->Catalog_Add(FCurrentCatalogName, code, name, shortName, type, subType, -1)
          : dmDB->Catalog_Mod(FCurrentCatalogName, FCurrentCatElId, code, name, shortName, type, subType);
  // On a negative result the dialog stays open with the database's last error, and the user's
  // input is kept.
  if (r < 0) {
    TUtils::ErrorDialog(dmDB->GetLastError(), error);
    return;
  }
  accept();
}
