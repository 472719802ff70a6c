/*
 * Implements the shell's data interface by forwarding to the global data module dmDB and to one
 * owned TUpdInst. Connection, version, user and organization calls go to dmDB. Creation,
 * recreation, upgrade and restore go to upd_, whose GetLastError reports the last of those. The
 * list readers open a dataset while a TLinkedData for "Main" is held, copy every row into plain
 * structs and close the dataset, so callers never hold one. PickOrganization shows the shared
 * selection dialog over the same query.
 */
#include "shell/DmShellData.h"

#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "core/UpdInst.h"
#include "platform/fb/Dataset.h"

namespace {

// Returns an empty string when the dataset has no such column, so optional text columns never
// fail; the ID column is read with fieldByName directly.
QString text(qyv::fb::Dataset* ds, const char* field) {
  const qyv::fb::Field f = ds->findField(QString::fromLatin1(field));
  return f.valid() ? f.asString() : QString();
}

}  // namespace

// upd_ is created here and deleted in the destructor; it lives exactly as long as this object.
TDmShellData::TDmShellData() : upd_(new TUpdInst) {}
TDmShellData::~TDmShellData() { delete upd_; }

void TDmShellData::SetDatabaseName(const QString& name) { dmDB->IBDatabaseMain.setDatabaseName(name); }
QString TDmShellData::DatabaseName() const { return dmDB->IBDatabaseMain.databaseName(); }
void TDmShellData::SetAdminPassword(const QString& psw) { dmDB->SetDBAdminPassword(psw); }
QString TDmShellData::AdminPassword() const { return dmDB->DBAdminPassword(); }
bool TDmShellData::ConnectDB() { return dmDB->ConnectDB(); }
bool TDmShellData::DisconnectDB() { return dmDB->DisconnectDB(); }
// Connected and WriteInProgress return false when dmDB is null; every other forward dereferences
// dmDB and needs it set.
bool TDmShellData::Connected() const { return dmDB && dmDB->IBDatabaseMain.connected(); }
QString TDmShellData::GetLastError() const { return dmDB->GetLastError(); }

bool TDmShellData::CreateNewDB() { return upd_->CreateNewDB(); }
bool TDmShellData::IsHalfBuilt() { return upd_->IsHalfBuilt(); }
bool TDmShellData::RecreateDB() { return upd_->RecreateDB(); }
bool TDmShellData::UpdateDB(bool fullUpd, bool doBackup, bool doSweep) {
  return upd_->UpdateDB(fullUpd, doBackup, doSweep);
}
bool TDmShellData::RestoreDB(const QString& backupName, bool deleteFileAfter, bool showProgress) {
  return upd_->RestoreDB(backupName, deleteFileAfter, showProgress);
}
QString TDmShellData::UpdInstLastError() const { return upd_->GetLastError(); }
QString TDmShellData::UpgradeBackupName() const { return upd_->UpgradeBackupName(); }
QString TDmShellData::GetSysParam(const QString& name) { return dmDB->SetSysParam(name, QString()); }
QString TDmShellData::GetDBVersion() { return dmDB->SetDBVersion(QString()); }
bool TDmShellData::IsFBEmbedded() { return dmDB->IsFBEmbedded(); }
bool TDmShellData::Check_UsersMD5(const QString& refFile) { return dmDB->Check_UsersMD5(refFile); }
// Batch writers own the command transaction between their start and commit;
// a single command starts and ends it without letting events run.
bool TDmShellData::WriteInProgress() const {
  return dmDB && (dmDB->NoStartEndTransaction || dmDB->IBTransactionExecute.active());
}

QString TDmShellData::Users_GetNameById(qint64 id) { return dmDB->Users_GetNameById(id); }
QString TDmShellData::Users_GetIdByName(const QString& name) { return dmDB->Users_GetIdByName(name); }
int TDmShellData::Users_GetModeById(qint64 id) { return dmDB->Users_GetModeById(id); }
int TDmShellData::Users_CheckPassword(const QString& name, const QString& psw) {
  return dmDB->Users_CheckPassword(name, psw);
}

qint64 TDmShellData::Organizations_GetIdByCode(const QString& code) { return dmDB->Organizations_GetIdByCode(code); }
QString TDmShellData::Organizations_GetNameById(qint64 id) { return dmDB->Organizations_GetNameById(id); }
QString TDmShellData::Organizations_GetCodeById(qint64 id) { return dmDB->Organizations_GetCodeById(id); }
QString TDmShellData::Organizations_GetNameByCode(const QString& code) {
  return dmDB->Organizations_GetNameByCode(code);
}
QString TDmShellData::Organizations_WhereLevel(const QString& code, bool selfInclude) {
  // A static call of TdmDB: it only builds a condition text and does not touch dmDB.
  return TdmDB::Organizations_WhereLevel(code, selfInclude);
}

QList<TShellOrgRow> TDmShellData::Organizations_GetAll(const QString& where, bool* ok) {
  QList<TShellOrgRow> rows;
  // The TLinkedData object lives until return, so it spans the query, the row loop and the close.
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  qyv::fb::Dataset* ds = dmDB->Organizations_GetAll(where, false)->dataSet();
  // An empty list with ok true means the query opened and found no rows; with ok false it means
  // the query did not open.
  if (ok) *ok = ds->active();
  if (ds->active()) {
    // The loop starts with first() and reads until eof(); each row gives its ID as a 64-bit
    // integer and ORGCODE, ORGNAME and ORGINN as text.
    for (ds->first(); !ds->eof(); ds->next())
      rows.append({ds->fieldByName(QStringLiteral("ID")).asInt64(), text(ds, "ORGCODE"), text(ds, "ORGNAME"),
                   text(ds, "ORGINN")});
    ds->close();
  }
  return rows;
}

qint64 TDmShellData::PickOrganization(const QString& where, qint64 currentId) {
  // With no selection dialog the result is -1, the same value a cancel gives.
  if (!frmSelectionDialog) return -1;
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  qyv::fb::DataSource* src = dmDB->Organizations_GetAll(where + QStringLiteral("/*FILTER*/"), false);
  frmSelectionDialog->InitSelection(src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"),
                                          QStringLiteral("ORGINN")},
                                    {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"),
                                     QStringLiteral("ИНН")},
                                    {}, {}, QStringLiteral("Выбор организации"));
  // Columns 1 (code) and 3 (INN) get width 90; column 0, the ID, has an empty caption.
  frmSelectionDialog->SetColumnWidth(1, 90);
  frmSelectionDialog->SetColumnWidth(3, 90);
  // The dialog opens with the row of currentId selected; the caller passes 0 when nothing is
  // selected.
  frmSelectionDialog->LocateRow(QStringLiteral("ID"), currentId);
  qint64 picked = -1;
  qyv::fb::Dataset* ds = src->dataSet();
  // The id comes from the dataset's current row after the dialog closes. An inactive or empty
  // dataset gives -1 even after OK.
  if (frmSelectionDialog->exec() == QDialog::Accepted && ds->active() && !ds->isEmpty())
    picked = ds->fieldByName(QStringLiteral("ID")).asInt64();
  // The dataset is closed after every pick, whether it was accepted or cancelled.
  ds->close();
  return picked;
}

QString TDmShellData::ReportSets_GetNameById(qint64 id) { return dmDB->ReportSets_GetNameById(id); }

QList<TShellSetRow> TDmShellData::ReportSets_GetAll(bool* ok) {
  QList<TShellSetRow> rows;
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  // Same read-copy-close pattern as Organizations_GetAll, taking only ID and CATELNAME.
  qyv::fb::Dataset* ds = dmDB->ReportSets_GetAll()->dataSet();
  if (ok) *ok = ds->active();
  if (ds->active()) {
    for (ds->first(); !ds->eof(); ds->next())
      rows.append({ds->fieldByName(QStringLiteral("ID")).asInt64(), text(ds, "CATELNAME")});
    ds->close();
  }
  return rows;
}
