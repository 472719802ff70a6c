/*
 * Adds to the total-parameters dialog a list of the summary-table templates that fit the chosen
 * institution and period, and builds the chosen one into a workbook. RefreshTableTypes matches
 * each s_*.xls template in the templates folder to a report of the session's report set for the
 * institution's type and period, by code and version, and records the file for each list row in
 * TablesList. btnOkClick checks the choice and the period. BuildTotalTable then fills the template
 * through FillTotalTable, saves it under a free name and opens it; OutputFileName holds the
 * written path and is empty when nothing was written.
 */
#include "reports/TableParameters.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>

#include "core/DBEntity.h"
#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/DialogService.h"
#include "platform/DiskFull.h"
#include "platform/Sizing.h"
#include "platform/fb/Dataset.h"
#include "platform/xls/XLSFile.h"
#include "reports/TemplateReader.h"
#include "reports/TotalControl.h"
#include "reports/TotalTable.h"

TfrmTableParameters::TfrmTableParameters(QWidget* parent) : TfrmTotalParameters(parent) {
  setObjectName(QStringLiteral("frmTableParameters"));
  setWindowTitle(QStringLiteral("Сводная таблица (параметры)"));
  qyv::fitTitle(this);
  auto* group = new QGroupBox(QStringLiteral("Тип сводной таблицы"), this);
  auto* gl = new QVBoxLayout(group);
  cbTableType = new QListWidget(group);
  cbTableType->setObjectName(QStringLiteral("cbTableType"));
  // The list sorts its items by text, so its rows do not follow the file order.
  cbTableType->setSortingEnabled(true);
  gl->addWidget(cbTableType);
  // between the institution and the buttons
  static_cast<QBoxLayout*>(layout())->insertWidget(2, group);
  RefreshTableTypes();
}

qint64 TfrmTableParameters::chosenOrganizationId() const {
  const int chosen = cbTotalOrganization->currentIndex();
  // Item 0 is the session's own institution, and item n is entry n-1 of SelectedOrganizationsList.
  // No selection gives 0, which the callers treat as no institution.
  if (chosen < 0) return 0;
  return chosen == 0 ? gSession->OrganizationId : SelectedOrganizationsList.FList.at(chosen - 1).Id;
}

void TfrmTableParameters::RefreshTableTypes() {
  TablesList.clear();
  cbTableType->clear();
  const qint64 org = chosenOrganizationId();
  PeriodParameter = ChosenPeriod();
  // Without an institution or a valid period the list stays empty, and OK does nothing.
  if (org <= 0 || !PeriodParameter.isValid()) return;
  const int type =
      dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), org, QStringLiteral("ORGTYPE"), false).toInt();
  TCatalogEntityList reports;
  {
    // The report list is read on the pair "Main" only inside this block; a failed read or load
    // leaves no reports, and so no tables.
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    if (qyv::fb::DataSource* src =
            dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, PeriodParameter, type, true);
        BrowseRead(src)) {
      try {
        reports.Load(*src->dataSet());
      } catch (const std::exception&) {
      }
    }
  }
  const QStringList files =
      QDir(TemplatesFolder()).entryList({QStringLiteral("s_*.xls")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& file : files) {
    // "s_" + code + "_" + version + "_" + title + ".xls"
    const QString code = file.mid(2, 5), version = file.mid(8, 3);
    for (const TCatalogEntity& r : reports.FList) {
      if (r.CatElCode != code || dmDB->Reports_GetVersionByReportIdAndPeriod(r.Id, PeriodParameter) != version)
        continue;
      auto* item = new QListWidgetItem(r.CatElName + QLatin1Char(' ') + file.chopped(4).mid(12));
      cbTableType->addItem(item);
      TablesList.insert(cbTableType->row(item), file);
      // Only the first matching report names the item, so each template is listed at most once.
      break;
    }
  }
  if (cbTableType->count() > 0) cbTableType->setCurrentRow(0);
}

void TfrmTableParameters::btnOkClick() {
  // Without an institution or a table, OK does nothing and the dialog stays open.
  if (chosenOrganizationId() <= 0 || cbTableType->currentRow() < 0) return;
  OrganizationIdParameter = chosenOrganizationId();
  PeriodParameter = ChosenPeriod();
  // A year of 0 makes no date: refused here, the dialog stays.
  const QString refusal = TTotalControl::CheckPeriod(PeriodParameter);
  if (!refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    return;
  }
  // The dialog is hidden while the table is built and accepted afterwards, even when the build
  // failed.
  hide();
  BuildTotalTable();
  accept();
}

namespace {

// The table is written where the user finds it again: the folder "Export" of
// the program, under the template's name, numbered when that name is taken
// (no earlier table is overwritten); when that folder cannot take it, the
// user chooses the file. Empty when the choice was cancelled.
QString TableOutputFile(const QString& file) {
  const QString folder = qyv::appDir() + QStringLiteral("Export");
  QDir().mkpath(folder);
  const QFileInfo fi(folder);
  if (fi.isDir() && fi.isWritable()) {
    const QString base = QFileInfo(file).completeBaseName(), suffix = QFileInfo(file).suffix();
    QString path = folder + QLatin1Char('/') + file;
    // Example: when "s_01234_001_Cash.xls" is taken, the next names tried are "s_01234_001_Cash
    // (2).xls", then "(3)", and so on.
    for (int n = 2; QFileInfo::exists(path); ++n)
      path = folder + QStringLiteral("/%1 (%2).%3").arg(base).arg(n).arg(suffix);
    return path;
  }
  qyv::FileDialogRequest r;
  r.kind = qyv::FileDialogRequest::Save;
  r.caption = QStringLiteral("Сохранение сводной таблицы");
  // The save dialog opens in the home folder with the template's file name offered.
  r.folder = QDir::homePath() + QLatin1Char('/') + file;
  r.filter = QStringLiteral("Файл XLS (*.xls)");
  return qyv::dialogs().fileDialog(r);
}

}  // namespace

void TfrmTableParameters::BuildTotalTable() {
  // Cleared first, so every early return leaves no written file recorded.
  OutputFileName.clear();
  const int chosen = cbTableType->currentRow();
  if (chosen < 0 || chosen >= TablesList.size()) return;
  const QString file = TablesList.at(chosen);
  const QString path = TemplatesFolder() + file;
  // a template gone since it was listed ends the run without a word
  if (!QFileInfo(path).isFile()) return;
  const QString output = TableOutputFile(file);
  if (output.isEmpty()) return;
  const QString started = QStringLiteral("Начато формирование сводной таблицы");
  TUtils::Progress(0, started, QString(), false, false);
  qyv::TXLSFile xls;
  xls.Connect();
  TUtils::Progress(10, started, QString(), false, false);
  // The report is looked up again by the code in the file name, characters 2 to 6.
  const qint64 report = dmDB->Catalog_GetIdByCode(QStringLiteral("REPORTS"), file.mid(2, 5));
  QString error;
  bool saved = false;
  if (!xls.OpenFile(path)) {
    error = xls.GetLastError();
  } else if (FillTotalTable(xls, report, OrganizationIdParameter, PeriodParameter, &error)) {
    // The second sheet is left selected when the workbook has one.
    if (xls.SheetCount() >= 2) xls.SetSelectedSheet(2);
    TUtils::Progress(100, QStringLiteral("Закончено формирование сводной таблицы"), QString(), false, false);
    saved = xls.SaveToFile(output);
    if (!saved) {
      // The progress closes before the save message is shown.
      TUtils::Progress(-1, QString(), QString(), false, false);
      // A full disk is named with the file; anything else gets the usual guess.
      const QString why = xls.GetLastError();
      TUtils::ErrorDialog(why.startsWith(qyv::DiskFullMessage(QString()))
                              ? why
                              : QStringLiteral("Ошибка сохранения файла сводной таблицы XLS.\r\rВозможно он открыт в "
                                               "другой программе."),
                          QStringLiteral("Ошибка"));
    }
  }
  // The workbook is closed and disconnected on every path past Connect; an open or fill error is
  // shown only after that, once the progress has ended.
  xls.CloseFile();
  xls.Disconnect();
  TUtils::Progress(-1, QString(), QString(), false, false);
  if (!error.isEmpty()) TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  // Only a saved table is recorded and opened.
  if (!saved) return;
  OutputFileName = output;
  OpenWrittenFile(output);
}
