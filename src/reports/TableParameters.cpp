#include "reports/TableParameters.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "core/DBEntity.h"
#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/TempDir.h"
#include "platform/fb/Dataset.h"
#include "platform/xls/XLSFile.h"
#include "reports/TemplateReader.h"
#include "reports/TotalControl.h"
#include "reports/TotalTable.h"

TfrmTableParameters::TfrmTableParameters(QWidget* parent) : TfrmTotalParameters(parent) {
  setObjectName(QStringLiteral("frmTableParameters"));
  setWindowTitle(QStringLiteral("Сводная таблица (параметры)"));
  auto* group = new QGroupBox(QStringLiteral("Тип сводной таблицы"), this);
  auto* gl = new QVBoxLayout(group);
  cbTableType = new QListWidget(group);
  cbTableType->setObjectName(QStringLiteral("cbTableType"));
  cbTableType->setSortingEnabled(true);
  gl->addWidget(cbTableType);
  // between the institution and the buttons
  static_cast<QBoxLayout*>(layout())->insertWidget(2, group);
  RefreshTableTypes();
}

qint64 TfrmTableParameters::chosenOrganizationId() const {
  const int chosen = cbTotalOrganization->currentIndex();
  if (chosen < 0) return 0;
  return chosen == 0 ? gSession->OrganizationId : SelectedOrganizationsList.FList.at(chosen - 1).Id;
}

void TfrmTableParameters::RefreshTableTypes() {
  TablesList.clear();
  cbTableType->clear();
  const qint64 org = chosenOrganizationId();
  PeriodParameter = ChosenPeriod();
  if (org <= 0 || !PeriodParameter.isValid()) return;
  const int type =
      dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), org, QStringLiteral("ORGTYPE"), false).toInt();
  TCatalogEntityList reports;
  dmDB->LinkData(QStringLiteral("Main"));
  if (qyv::fb::DataSource* src = dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, PeriodParameter, type, true);
      BrowseRead(src)) {
    try {
      reports.Load(*src->dataSet());
    } catch (const std::exception&) {
    }
  }
  dmDB->UnlinkData();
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
      break;
    }
  }
  if (cbTableType->count() > 0) cbTableType->setCurrentRow(0);
}

void TfrmTableParameters::btnOkClick() {
  if (chosenOrganizationId() <= 0 || cbTableType->currentRow() < 0) return;
  OrganizationIdParameter = chosenOrganizationId();
  PeriodParameter = ChosenPeriod();
  // A year of 0 makes no date: refused here, the dialog stays.
  const QString refusal = TTotalControl::CheckPeriod(PeriodParameter);
  if (!refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    return;
  }
  hide();
  BuildTotalTable();
  accept();
}

void TfrmTableParameters::BuildTotalTable() {
  OutputFileName.clear();
  const int chosen = cbTableType->currentRow();
  if (chosen < 0 || chosen >= TablesList.size()) return;
  const QString started = QStringLiteral("Начато формирование сводной таблицы");
  TUtils::Progress(0, started, QString(), false, false);
  qyv::TXLSFile xls;
  xls.Connect();
  TUtils::Progress(10, started, QString(), false, false);
  const QString file = TablesList.at(chosen);
  const qint64 report = dmDB->Catalog_GetIdByCode(QStringLiteral("REPORTS"), file.mid(2, 5));
  const QString path = TemplatesFolder() + file;
  QString error, output;
  bool saved = false;
  // a template gone since it was listed ends the run without a word
  if (QFileInfo(path).isFile()) {
    if (!xls.OpenFile(path)) {
      error = xls.GetLastError();
    } else if (!FillTotalTable(xls, report, OrganizationIdParameter, PeriodParameter, &error)) {
    } else {
      if (xls.SheetCount() >= 2) xls.SetSelectedSheet(2);
      TUtils::Progress(100, QStringLiteral("Закончено формирование сводной таблицы"), QString(), false, false);
      // A folder of its own in the private temporary folder: the file keeps
      // the template's name and is never one written before.
      const QString temp = qyv::privateTempDir();
      if (!temp.isEmpty()) {
        QTemporaryDir dir(temp + QStringLiteral("table-XXXXXX"));
        dir.setAutoRemove(false);
        output = dir.filePath(file);
        saved = dir.isValid() && xls.SaveToFile(output);
        if (!saved && dir.isValid()) dir.remove();
      }
      if (!saved) {
        TUtils::Progress(-1, QString(), QString(), false, false);
        TUtils::ErrorDialog(QStringLiteral("Ошибка сохранения файла сводной таблицы XLS.\r\rВозможно он открыт в "
                                           "другой программе."),
                            QStringLiteral("Ошибка"));
      }
    }
  }
  xls.CloseFile();
  xls.Disconnect();
  TUtils::Progress(-1, QString(), QString(), false, false);
  if (!error.isEmpty()) TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  if (!saved) return;
  OutputFileName = output;
  if (!TUtils::OpenFileWithShell(output))
    TUtils::ErrorDialog(QStringLiteral("Ошибка открытия файла ") + output, QStringLiteral("Ошибка"));
}
