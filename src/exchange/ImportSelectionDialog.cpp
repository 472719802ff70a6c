/*
 * Lists the reports that a selective import may take and hands the ticked ones back to the import
 * window. For exchange files, FormCreate loads the reports of the session's report set and period
 * for one institution type into FReportsCatalog. It shows one row per report, or, with the split
 * setting on, one row per report and kind of support read from the FINDIV field. In Treasury mode
 * the rows are the controller's matched files, followed by its refused files as note rows. OK
 * turns the ticked rows into SelectedReports and closes only when at least one is ticked. The
 * split layout is read from the registry at creation and written back at destruction, except in
 * Treasury mode.
 */
#include "exchange/ImportSelectionDialog.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/ImportControl.h"
#include "platform/fb/Dataset.h"

using namespace wizard;

namespace {

// The value under RegKeyRoot is "1" when reports are split by kind of support; the destructor
// writes "1" or "0".
const QString kSplitSetting = QStringLiteral("ImportSelectionVidFO");

}  // namespace

TfrmImportSelectionDialog::TfrmImportSelectionDialog(QWidget* owner, bool ImportSelf, bool Treasury)
    : QDialog(owner), FTreasury(Treasury) {
  setObjectName(QStringLiteral("frmImportSelectionDialog"));
  setWindowTitle(QStringLiteral("Выбор отчетов"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // The list starts with one column; the split and Treasury layouts set their own headers later in
  // FormCreate.
  lvImportSelectionDialog = addList(this, "lvImportSelectionDialog", QStringLiteral("Наименование отчета"), true);
  lvImportSelectionDialog->setColumnWidth(0, 180);
  lay->addWidget(lvImportSelectionDialog);
  tbSelection = new QToolBar(this);
  tbSelection->setObjectName(QStringLiteral("tbSelection"));
  tlbtnChoice = addButton(tbSelection, "tlbtnChoice", QStringLiteral("ОК"));
  tbSelection->addSeparator();
  tlbtnShow = addButton(tbSelection, "tlbtnShow", QStringLiteral("Показать"));
  tbSelection->addSeparator();
  tlbtnCancel = addButton(tbSelection, "tlbtnCancel", QStringLiteral("Отменить"));
  lay->addWidget(tbSelection);

  pmShowVidFO = new QMenu(this);
  pmShowVidFO->setObjectName(QStringLiteral("pmShowVidFO"));
  miShowWoFO = pmShowVidFO->addAction(QStringLiteral("Без разбиения по видам ФО"));
  miShowWoFO->setObjectName(QStringLiteral("miShowWoFO"));
  miShowWithFO = pmShowVidFO->addAction(QStringLiteral("С разбиением по видам ФО"));
  miShowWithFO->setObjectName(QStringLiteral("miShowWithFO"));
  // Both actions are checkable and share ShowChosen, which keeps the two as a pair where ticking
  // one unticks the other.
  for (QAction* a : {miShowWoFO, miShowWithFO}) {
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a] { ShowChosen(a); });
  }
  miShowWoFO->setChecked(true);
  tlbtnShow->setMenu(pmShowVidFO);
  tlbtnShow->setPopupMode(QToolButton::InstantPopup);
  connect(tlbtnChoice, &QToolButton::clicked, this, [this] { btnImportSelectionDialogOKClick(); });
  connect(tlbtnCancel, &QToolButton::clicked, this, [this] { btnImportSelectionDialogCancelClick(); });
  // FChecks is a child of the list, so it goes with it; it must exist before FormCreate, which
  // updates its header box.
  FChecks = new TCheckedList(lvImportSelectionDialog);
  resize(520, 420);
  // Runs last because it needs the list, both menu actions and FChecks made above.
  FormCreate(ImportSelf);
}

void TfrmImportSelectionDialog::FormCreate(bool ImportSelf) {
  // Own-reports mode takes the ORGTYPE field of the session's institution; otherwise the
  // controller's institution type is used, and 0 when there is no controller.
  const int orgType =
      ImportSelf ? dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), gSession->OrganizationId,
                                              QStringLiteral("ORGTYPE"), false)
                       .toInt()
                 : (gImportControl ? gImportControl->GetOrganizationType() : 0);
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, gSession->GetPeriod(), orgType, false);
  qyv::fb::Dataset* ds = dmDB->LinkedDataSet();
  // The catalog is filled only from an active dataset; its order is the row order that the plain
  // layout relies on at OK.
  if (ds && ds->active()) FReportsCatalog.Load(*ds);
  lvImportSelectionDialog->clear();
  Selected = false;

  // Treasury rows come from the controller, not the catalog, so the split setting is neither read
  // nor applied.
  if (FTreasury) {
    LoadTreasuryFiles();
    FChecks->UpdateHeaderCheckBox();
    return;
  }
  miShowWoFO->setEnabled(true);
  const bool split = ReadRegCU(RegKeyRoot, kSplitSetting) == QLatin1String("1");
  miShowWithFO->setChecked(split);
  miShowWoFO->setChecked(!split);
  if (split) {
    lvImportSelectionDialog->setHeaderLabels(
        {QStringLiteral("Наименование отчета"), QStringLiteral("Вид ФО"), QStringLiteral("Код отчета")});
    // Column 2 keeps the report code hidden; OK reads it to build "code;kind".
    lvImportSelectionDialog->setColumnWidth(1, 50);
    lvImportSelectionDialog->setColumnHidden(2, true);
  }
  for (const TCatalogEntity& report : FReportsCatalog.FList) {
    // One empty kind by default, so a report gets exactly one row when the split is off, its
    // record is not found, or FINDIV is blank. Example: FINDIV "24" gives two rows, with kinds "2"
    // and "4".
    QStringList kinds{QString()};
    if (split && ds && ds->locate(QStringLiteral("ID"), qyv::Variant(report.Id))) {
      const qyv::fb::Field finDiv = ds->findField(QStringLiteral("FINDIV"));
      const QString text = finDiv.valid() ? finDiv.asString().trimmed() : QString();
      if (!text.isEmpty()) {
        kinds.clear();
        for (QChar c : text) kinds << QString(c);
      }
    }
    for (const QString& kind : kinds) {
      auto* it = new QTreeWidgetItem(lvImportSelectionDialog, split ? QStringList{report.CatElName, kind, report.CatElCode}
                                                                    : QStringList{report.CatElName});
      it->setCheckState(0, Qt::Unchecked);
    }
  }
  FChecks->UpdateHeaderCheckBox();
}

// Three texts per matched file: caption, kinds of support, file name.
void TfrmImportSelectionDialog::LoadTreasuryFiles() {
  miShowWoFO->setEnabled(false);
  miShowWoFO->setChecked(false);
  miShowWithFO->setChecked(true);
  const QStringList files = gImportControl ? gImportControl->ImportControlLoadFormFK() : QStringList();
  lvImportSelectionDialog->setHeaderLabels(
      {QStringLiteral("Наименование отчета"), QStringLiteral("Вид ФО"), QStringLiteral("Наименование в формате ФК")});
  lvImportSelectionDialog->setColumnWidth(1, 50);
  lvImportSelectionDialog->setColumnWidth(2, 180);
  // The controller's list is flat, in groups of three; the bound drops an incomplete last group.
  // Example: 7 texts give two rows, and the seventh is ignored.
  for (qsizetype i = 0; i + 2 < files.size(); i += 3) {
    auto* it = new QTreeWidgetItem(lvImportSelectionDialog, {files[i], files[i + 1], files[i + 2]});
    it->setCheckState(0, Qt::Unchecked);
  }
  // The files that none of these rows take, each with the reason.
  if (gImportControl)
    for (const TFileRefusal& r : gImportControl->RefusedFiles)
      addNoteRow(lvImportSelectionDialog, {shortRefusal(r.Path, r.Reason)}, r.Reason);
}

TfrmImportSelectionDialog::~TfrmImportSelectionDialog() {
  // Treasury mode forces the split layout without reading the setting, so it leaves the stored
  // value alone.
  if (FTreasury) return;
  WriteRegCU(RegKeyRoot, kSplitSetting, miShowWithFO->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TfrmImportSelectionDialog::btnImportSelectionDialogOKClick() {
  // The split layout has three columns and the plain one has one; Treasury also has three but is
  // tested first below.
  const bool split = lvImportSelectionDialog->columnCount() > 2;
  SelectedReports.clear();
  for (int i = 0; i < lvImportSelectionDialog->topLevelItemCount(); ++i) {
    if (!FChecks->Checked(i)) continue;
    const QTreeWidgetItem* it = lvImportSelectionDialog->topLevelItem(i);
    if (FTreasury)
      SelectedReports << it->text(2);
    else if (split)
      SelectedReports << it->text(2) + QLatin1Char(';') + it->text(1);
    else if (i < FReportsCatalog.FList.size())
      SelectedReports << FReportsCatalog.FList.at(i).CatElCode;
    Selected = true;
  }
  // With nothing ticked the dialog stays open and Selected stays false.
  if (Selected) done(QDialog::Accepted);
}

void TfrmImportSelectionDialog::btnImportSelectionDialogCancelClick() {
  Selected = false;
  SelectedReports.clear();
  done(QDialog::Rejected);
}

// The other layout takes effect when the dialog is opened again.
void TfrmImportSelectionDialog::ShowChosen(QAction* item) {
  QAction* other = item == miShowWoFO ? miShowWithFO : miShowWoFO;
  if (!item->isChecked()) {  // it was ticked already
    item->setChecked(true);
    return;
  }
  // A newly ticked layout unticks the other and the dialog closes as cancelled; outside Treasury
  // mode the destructor then stores the choice, which the next opening reads.
  other->setChecked(false);
  TUtils::InformationDialog(QStringLiteral("Для изменения отображения заново откройте\r форму выбора отчетов!"));
  btnImportSelectionDialogCancelClick();
}

void TfrmImportSelectionDialog::keyPressEvent(QKeyEvent* e) {
  // Keys go through the buttons' click so they run the same handlers; Enter with nothing ticked
  // therefore keeps the dialog open.
  if (e->key() == Qt::Key_Escape) {
    tlbtnCancel->click();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    tlbtnChoice->click();
    return;
  }
  QDialog::keyPressEvent(e);
}
