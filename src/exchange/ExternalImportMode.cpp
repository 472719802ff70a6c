/*
 * Collects the parameters of the external import: the file, an institution or all of them, the
 * kind of support, and the month and year. The constructor builds and wires the widgets. Each time
 * the program shows the dialog, FormShow reloads the institutions and kinds from the database.
 * Each close, by OK or Cancel, empties those lists again through done and FormClose. The
 * institution combo holds one item per FOrganizationsList entry, in the same order, so a combo
 * index is also a list index; the OK handler and the drop-down picker both rely on this.
 */
#include "exchange/ExternalImportMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/ExternalImportControl.h"
#include "platform/DialogService.h"
#include "platform/fb/Dataset.h"

TfrmExternalImportMode::TfrmExternalImportMode(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmExternalImportMode"));
  setWindowTitle(QStringLiteral("Импорт из ") + ExternalProgramName);
  // Only the title, system menu and close hints are requested, with a fixed-size hint, so no
  // minimize or maximize buttons are asked for.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(470, 243);
  auto* root = new QVBoxLayout(this);

  gbExternalImportModeFileName = new QGroupBox(QStringLiteral("Имя файла"), this);
  gbExternalImportModeFileName->setObjectName(QStringLiteral("gbExternalImportModeFileName"));
  auto* fl = new QHBoxLayout(gbExternalImportModeFileName);
  edtExternalImportModeFileName = new QLineEdit(gbExternalImportModeFileName);
  edtExternalImportModeFileName->setObjectName(QStringLiteral("edtExternalImportModeFileName"));
  btnExternalImportModeFileName = new QPushButton(QStringLiteral("..."), gbExternalImportModeFileName);
  btnExternalImportModeFileName->setObjectName(QStringLiteral("btnExternalImportModeFileName"));
  btnExternalImportModeFileName->setAutoDefault(false);
  btnExternalImportModeFileName->setFixedWidth(30);
  fl->addWidget(edtExternalImportModeFileName);
  fl->addWidget(btnExternalImportModeFileName);
  root->addWidget(gbExternalImportModeFileName);

  gbExternalImportModeSettings = new QGroupBox(QStringLiteral("Настройки"), this);
  gbExternalImportModeSettings->setObjectName(QStringLiteral("gbExternalImportModeSettings"));
  auto* sl = new QGridLayout(gbExternalImportModeSettings);
  // Makes a label in the settings group with UTF-8 text and the given object name, so each label
  // line stays one call.
  const auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), gbExternalImportModeSettings);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  lblExternalImportModeOrg = label("lblExternalImportModeOrg", "Учреждение:");
  cbExternalImportModeOrg = new TNoDropDownBox(gbExternalImportModeSettings);
  cbExternalImportModeOrg->setObjectName(QStringLiteral("cbExternalImportModeOrg"));
  cbAllOrg = new QCheckBox(QStringLiteral("Все учреждения"), gbExternalImportModeSettings);
  cbAllOrg->setObjectName(QStringLiteral("cbAllOrg"));
  cbAllOrg->setLayoutDirection(Qt::RightToLeft);  // the text on the left of the box
  lblExternalImportModeFin = label("lblExternalImportModeFin", "Вид финансового обеспечения:");
  cbExternalImportModeFin = new QComboBox(gbExternalImportModeSettings);
  cbExternalImportModeFin->setObjectName(QStringLiteral("cbExternalImportModeFin"));
  lblExternalImportModePeriod = label("lblExternalImportModePeriod", "Отчетный период:");
  cbExternalImportModeMonth = new QComboBox(gbExternalImportModeSettings);
  cbExternalImportModeMonth->setObjectName(QStringLiteral("cbExternalImportModeMonth"));
  edtExternalImportModeYear = new QLineEdit(gbExternalImportModeSettings);
  edtExternalImportModeYear->setObjectName(QStringLiteral("edtExternalImportModeYear"));
  edtExternalImportModeYear->setMaxLength(4);
  edtExternalImportModeYear->setFixedWidth(60);
  // Column 0 holds the labels and columns 1 and 2 the fields; the month and the year share row 3,
  // and column 1 takes all the extra width.
  sl->addWidget(lblExternalImportModeOrg, 0, 0);
  sl->addWidget(cbExternalImportModeOrg, 0, 1, 1, 2);
  sl->addWidget(cbAllOrg, 1, 1, 1, 2, Qt::AlignLeft);
  sl->addWidget(lblExternalImportModeFin, 2, 0);
  sl->addWidget(cbExternalImportModeFin, 2, 1, 1, 2);
  sl->addWidget(lblExternalImportModePeriod, 3, 0);
  sl->addWidget(cbExternalImportModeMonth, 3, 1);
  sl->addWidget(edtExternalImportModeYear, 3, 2);
  sl->setColumnStretch(1, 1);
  root->addWidget(gbExternalImportModeSettings);

  auto* buttons = new QHBoxLayout;
  btnExternalImportModeOK = new QPushButton(QStringLiteral("OK"), this);
  btnExternalImportModeOK->setObjectName(QStringLiteral("btnExternalImportModeOK"));
  btnExternalImportModeOK->setDefault(true);
  btnExternalImportModeCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnExternalImportModeCancel->setObjectName(QStringLiteral("btnExternalImportModeCancel"));
  btnExternalImportModeCancel->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(btnExternalImportModeOK);
  buttons->addWidget(btnExternalImportModeCancel);
  root->addLayout(buttons);

  // Cancel goes straight to reject. The institution combo's dropDown signal opens the selection
  // picker, so its list is never shown.
  connect(btnExternalImportModeFileName, &QPushButton::clicked, this, [this] { btnExternalImportModeFileNameClick(); });
  connect(btnExternalImportModeOK, &QPushButton::clicked, this, [this] { btnExternalImportModeOKClick(); });
  connect(btnExternalImportModeCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbExternalImportModeOrg, &TNoDropDownBox::dropDown, this, [this] { cbExternalImportModeOrgDropDown(); });
}

// Spontaneous shows come from the window system, as when the window is restored. They are skipped
// so that the lists are reloaded and the choices reset only when the program opens the dialog. The
// dialog is centred on the available area of its screen.
void TfrmExternalImportMode::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  FormShow();
}

// accept and reject both end here, so the loaded lists are freed however the dialog closes.
void TfrmExternalImportMode::done(int r) {
  FormClose();
  QDialog::done(r);
}

QString TfrmExternalImportMode::OrganizationsCondition() const {
  return TdmDB::Organizations_WhereLevel(dmDB->Organizations_GetCodeById(gSession->OrganizationId), false);
}

// Lists and combos are emptied first, so showing the dialog again never duplicates items.
void TfrmExternalImportMode::FormShow() {
  FOrganizationsList.FList.clear();
  FFinList.FList.clear();
  cbExternalImportModeOrg->clear();
  cbExternalImportModeFin->clear();
  cbExternalImportModeMonth->clear();
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    // A failed load shows the error and goes on: the combos are then filled from whatever was
    // loaded, possibly nothing.
    try {
      if (qyv::fb::DataSource* src = dmDB->Organizations_GetAll(OrganizationsCondition(), false))
        FOrganizationsList.Load(*src->dataSet());
      if (qyv::fb::DataSource* src = dmDB->Catalog_GetAll(QStringLiteral("FIN")))
        FFinList.Load(*src->dataSet());
    } catch (const std::exception& e) {
      TUtils::ErrorDialog(QString::fromUtf8(e.what()), QStringLiteral("Ошибка"));
    }
  }
  // One item per list entry, in list order; this is what keeps combo index and list index equal.
  for (const TOrganizationEntity& o : FOrganizationsList.FList) cbExternalImportModeOrg->addItem(o.OrgName);
  cbExternalImportModeOrg->setCurrentIndex(-1);  // none chosen until the user picks one
  // The kind is always the catalog's first row.
  if (!FFinList.FList.isEmpty()) cbExternalImportModeFin->addItem(QStringLiteral("1"));
  for (int m = 1; m <= 12; ++m) cbExternalImportModeMonth->addItem(TUtils::GetMonthName(m));
  // The session's month string picks the item. For example, "03" gives 3 and index 2. A string
  // that is no number, or lies outside 1 to 12, leaves no month chosen.
  bool ok = false;
  const int month = gSession->MonthStr.toInt(&ok);
  cbExternalImportModeMonth->setCurrentIndex(ok && month >= 1 && month <= 12 ? month - 1 : -1);
  edtExternalImportModeYear->setText(gSession->YearStr);
  cbAllOrg->setChecked(false);
  // Index 0 is the single item added above, so OK later takes the id of FFinList's first entry.
  cbExternalImportModeFin->setCurrentIndex(cbExternalImportModeFin->count() > 0 ? 0 : -1);
}

void TfrmExternalImportMode::FormClose() {
  FOrganizationsList.FList.clear();
  FFinList.FList.clear();
}

// The dialog opens in the folder or file currently typed in the field. A cancelled dialog returns
// an empty name and leaves the field as it was.
void TfrmExternalImportMode::btnExternalImportModeFileNameClick() {
  qyv::FileDialogRequest r;
  r.kind = qyv::FileDialogRequest::Open;
  r.folder = edtExternalImportModeFileName->text();
  r.filter = QStringLiteral("xls (*.xls)");
  QString file = qyv::dialogs().fileDialog(r);
  if (file.isEmpty()) return;
  // A name typed without an extension gets one. For example, "/tmp/budget" becomes
  // "/tmp/budget.xls"; "budget.txt" is kept as it is.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xls");
  edtExternalImportModeFileName->setText(file);
}

// The ids must be read before accept. accept passes through done, which calls FormClose and
// empties both lists.
void TfrmExternalImportMode::btnExternalImportModeOKClick() {
  const int org = cbExternalImportModeOrg->currentIndex();
  // An index of -1 (nothing chosen) or one past the list gives id 0.
  OrgId = org >= 0 && org < FOrganizationsList.FList.size() ? FOrganizationsList.FList.at(org).Id : 0;
  const int fin = cbExternalImportModeFin->currentIndex();
  FinId = fin >= 0 && fin < FFinList.FList.size() ? FFinList.FList.at(fin).Id : 0;
  accept();
}

// With no institutions loaded there is nothing to pick. With one, it is chosen at once without
// querying the database.
void TfrmExternalImportMode::cbExternalImportModeOrgDropDown() {
  const int count = static_cast<int>(FOrganizationsList.FList.size());
  if (count == 0) return;
  // A single institution needs no picker.
  if (count == 1) {
    cbExternalImportModeOrg->setCurrentIndex(0);
    return;
  }
  // The linked-data guard lives to the end of the method, so it covers the query and the whole
  // modal picker.
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  qyv::fb::DataSource* src = dmDB->Organizations_GetAll(OrganizationsCondition() + QStringLiteral("/*FILTER*/"), false);
  TfrmSelectionDialog dlg(this);
  dlg.InitSelection(src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"), QStringLiteral("ORGINN")},
                    {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("ИНН")}, {}, {},
                    QStringLiteral("Выбор организации"));
  dlg.SetColumnWidth(1, 90);
  dlg.SetColumnWidth(3, 90);
  const int chosen = cbExternalImportModeOrg->currentIndex();
  // The picker starts on the row of the institution already chosen, or is given id -1 when none
  // is.
  dlg.LocateRow(QStringLiteral("ID"), chosen >= 0 ? FOrganizationsList.FList.at(chosen).Id : qint64(-1));
  qyv::fb::Dataset* ds = src ? src->dataSet() : nullptr;
  // After OK, the ID is read from the dataset's current row, the one the picker was left on. It is
  // mapped back to a combo index through the loaded list; a negative id clears the choice.
  if (dlg.exec() == QDialog::Accepted && ds && ds->active() && !ds->isEmpty()) {
    const qint64 id = ds->fieldByName(QStringLiteral("ID")).asInt64();
    cbExternalImportModeOrg->setCurrentIndex(
        id < 0 ? -1 : static_cast<int>(FOrganizationsList.GetItemIndexById(id)));
  }
}
