// The export controller: dispatch per format, delivery and the backup export,
// and the exchange XML exporter of one institution.
#include "exchange/ExportControl.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cmath>
#include <exception>

#include "core/DBManager.h"
#include "core/FieldAttrib.h"
#include "core/OrgCodes.h"
#include "core/Session.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/FileUtils.h"
#include "core/base/ZipUtils.h"
#include "exchange/ExportFK.h"
#include "exchange/ExportFNS.h"
#include "exchange/ExportGMU.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"
#include "platform/Variant.h"
#include "reports/DataRows.h"
#include "platform/DiskFull.h"

using qyv::Variant;

// The global controller instance; it starts null and nothing in this file assigns it.
TExportControl* gExportControl = nullptr;

namespace {

// Cancel text set both by the XML preparation loop and by the folder delivery whenever
// TUtils::ProgressStopped reports a stop.
const QString kCancelled = QStringLiteral("Отправка файла прервана");

// Function-local registry of the exporters for formats 1-3, filled with the three built-in ones on
// first use. SetFormatExporter overwrites an entry by id. ExportOrganization looks ids up here,
// and an absent id yields an empty std::function, which tests false.
QMap<int, TFormatExporter>& exporters() {
  static QMap<int, TFormatExporter> m{{EXPORT_FK, ExportFK}, {EXPORT_FNS, ExportFNS}, {EXPORT_GMU, ExportGMU}};
  return m;
}

// The session's year string followed directly by its month string; it names the period folder and
// the period part of exchange file names.
QString periodFolder() { return gSession->YearStr + gSession->MonthStr; }
// The period as a day number, the form the database getters below take.
double periodDay() { return Variant::dayNumberOf(gSession->GetPeriod()); }

// Adds a '/' unless the folder is empty or already ends in one, so "out" becomes "out/" while an
// empty folder stays empty and the joined path is then the file name alone.
QString withSlash(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Runs a browse on the pair and reads what it fetched; false (the reason in
// *error) when it could not be read.
bool browse(const QString& pair, const std::function<void()>& run, const std::function<void(const TDataRows&)>& read,
            QString* error) {
  // Lives until browse returns, so the pair stays set up for both the run and the read step.
  const TLinkedData linked(*dmDB, pair);
  // Clears the last error first so an error left by an earlier call is not taken for a failure of
  // this run.
  dmDB->SetLastError(QString());
  run();
  qyv::fb::Dataset* ds = dmDB->LinkedDataSet();
  // Three failures are caught here: an error recorded by run, no linked dataset, or one that is
  // not active. A generic text stands in when the database gave no message.
  if (!dmDB->GetLastError().isEmpty() || !ds || !ds->active()) {
    *error = dmDB->GetLastError().isEmpty() ? QStringLiteral("Не удалось прочитать данные") : dmDB->GetLastError();
    return false;
  }
  // An exception thrown while reading becomes the error text instead of leaving this function.
  try {
    read(TDatasetRows(*ds));
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return false;
  }
  return true;
}


}  // namespace

// Backup names carry the minute, so repeated backups of one institution get distinct names unless
// two are made within the same minute.
QString ExchangeFileName(const QString& OrgCode, bool Backup) {
  QString name = OrgCode + QLatin1Char('_') + periodFolder();
  if (Backup) name += QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm"));
  return name + QStringLiteral(".xml");
}

// The server upload and the folder tree both use the slash form.
QString GetParentOrgPath(const QString& Code, const QString& FileName, bool UseSlash) {
  const QChar sep = UseSlash ? QLatin1Char('/') : QLatin1Char('\\');
  return OrganizationHigherCode(Code) + sep + periodFolder() + sep + FileName;
}

QString FolderTargetPath(const QString& Resource, const QString& OrgCode, const QString& FileName) {
  const QString base = withSlash(Resource);
  if (!gSession->SubdirsOnImport) return base + FileName;
  return base + QStringLiteral("QYV/") + GetParentOrgPath(OrgCode, FileName, true);
}

// The mark is encoded to Windows-1251 because file contents are compared as raw bytes; it matches
// the РДТ line TFKExport writes, a date one month past the period.
void RemoveOlderTreasuryFiles(const QString& Folder, const QDate& Period) {
  const QString root = withSlash(Folder);
  const QByteArray mark =
      qyv::toCp1251(QStringLiteral("РДТ=") + Period.addMonths(1).toString(QStringLiteral("dd.MM.yyyy")));
  WalkFolder(
      root, QString(), QStringLiteral("*.TXT"),
      [&](const QString& rel) {
        const QFileInfo fi(root + rel);
        // Rechecks the extension in upper case, so only files ending in .txt in any letter case
        // pass, whatever the walker's mask matched.
        if (QStringLiteral(".") + fi.suffix().toUpper() != QLatin1String(".TXT")) return;
        // Example: "0503Q01.TXT" gives "050", which parses to 50 and is kept; a name starting
        // "000" or with letters gives 0 and is skipped.
        if (fi.fileName().left(3).toInt() == 0) return;
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly)) return;
        // Only the first 2048 bytes are searched, so a mark further into the file is not seen.
        const QByteArray head = f.read(2048);
        f.close();
        if (head.contains(mark)) DeleteFileForced(fi.filePath());
      },
      false);
}

TExportControl::TExportControl() = default;

void TExportControl::SetFormatExporter(int FormatId, TFormatExporter Exporter) {
  // operator[] adds the id when it is new. The registry is static, so the change holds for every
  // controller.
  exporters()[FormatId] = std::move(Exporter);
}

void TExportControl::LoadOrgList() {
  // Cleared first, so a failed load does not leave the previous institutions in the list.
  OrgList.FList.clear();
  qyv::fb::DataSource* src = dmDB->FormHeaders_GetByPeriod(periodDay());
  try {
    OrgList.Load(*src->dataSet());
  } catch (const std::exception& e) {
    // Nothing is returned, so callers learn of a failure only through GetLastError.
    FLastError = QString::fromUtf8(e.what());
  }
}

// Builds a one-item list from the database record of OrgId and runs the list overload.
bool TExportControl::ExecuteExport(const QString& Resource, bool IsInetResource, qint64 OrgId, int FormatId) {
  TOrganizationEntityList list;
  TOrganizationEntity org;
  org.Id = OrgId;
  org.OrgCode = dmDB->Organizations_GetCodeById(OrgId);
  org.OrgName = dmDB->Organizations_GetNameById(OrgId);
  org.OrgType =
      dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), OrgId, QStringLiteral("ORGTYPE"), false).toInt();
  list.AddItem(org);
  return ExecuteExport(Resource, IsInetResource, list, FormatId);
}

bool TExportControl::ExecuteExport(const QString& Resource, bool IsInetResource, const TOrganizationEntityList& OrgIdList,
                                   int FormatId) {
  // The server login happens once, before any institution; if it fails, the run ends before
  // progress starts.
  if (IsInetResource && !gHTTPManager->Auth()) {
    FLastError = gHTTPManager->GetLastError().isEmpty() ? QStringLiteral("Ошибка подключения к серверу обмена")
                                                        : gHTTPManager->GetLastError();
    return false;
  }
  // Half of a 0-100 scale is split evenly between institutions: 4 give 12.5 each. The max keeps an
  // empty list from dividing by zero. PredProgress accumulates the shares already done.
  Progress = 50.0 / std::max<qsizetype>(OrgIdList.FList.size(), 1);
  PredProgress = 0;
  bool ok = true;
  for (const TOrganizationEntity& org : OrgIdList.FList) {
    ok = ExportOrganization(Resource, IsInetResource, org, FormatId);
    if (!ok) break;
    PredProgress += Progress;
  }
  // Runs after the loop whether it succeeded or stopped.
  TUtils::Progress(-1, QString(), QString(), false, false);
  return ok;
}

bool TExportControl::ExportOrganization(const QString& Resource, bool IsInetResource, const TOrganizationEntity& Org,
                                        int FormatId) {
  QString tempError;
  // Every exporter writes into this folder; an empty path means it could not be provided.
  const QString temp = qyv::privateTempDir(&tempError);
  if (temp.isEmpty()) {
    FLastError = tempError;
    return false;
  }
  QStringList files;
  if (FormatId == EXPORT_XML) {
    const QString name = ExportXML(Org, false);
    if (!name.isEmpty()) files << name;
  } else if (const TFormatExporter exporter = exporters().value(FormatId)) {
    QString error;
    files = exporter(Org, &error);
    // An exporter may return files together with an error; the error wins, and the files are
    // removed below.
    if (!error.isEmpty()) FLastError = error;
  } else {
    FLastError = QStringLiteral("Экспорт в формате %1 не поддерживается").arg(FormatId);
  }
  // What stays in the temporary folder after a failure goes with it.
  auto failed = [&] {
    for (const QString& f : files) {
      DeleteFileForced(temp + f);
      DeleteFileForced(temp + f + QStringLiteral(".zip"));
    }
    return false;
  };
  if (!FLastError.isEmpty()) return failed();
  // Writing no file at all counts as success, with nothing delivered.
  if (files.isEmpty()) return true;

  if (IsInetResource) {
    // Only the first file is packed and sent, so the server path carries single-file exports.
    const QString name = files.first();
    const QString archive = temp + name + QStringLiteral(".zip");
    // With DeleteSources the file goes once packed; if packing fails the sources stay, and
    // failed() removes them.
    if (!ZipFiles(archive, {temp + name}, true)) {
      FLastError = QStringLiteral("Ошибка архивации перед отправкой файла");
      return failed();
    }
    // Packing counts as one progress share before the upload receives its own.
    PredProgress += Progress;
    const QString serverPath = GetParentOrgPath(Org.OrgCode, name, true);
    // A failed upload keeps its archive, as the server client leaves it.
    if (!gHTTPManager->CreateCatalogHierarchy(serverPath) ||
        !gHTTPManager->ThrowFile(archive, serverPath, Progress, PredProgress)) {
      FLastError = gHTTPManager->GetLastError();
      return false;
    }
    return true;
  }

  if (FormatId == EXPORT_XML) {
    const QString name = files.first();
    const QString target = FolderTargetPath(Resource, Org.OrgCode, name);
    PredProgress += Progress;
    // Example: with PredProgress 25 and Progress 12.5 the bar shows 25 + lround(12.5) = 38.
    TUtils::Progress(int(std::lround(PredProgress)) + int(std::lround(Progress)), QStringLiteral("Идет сохранение файла "),
                     QString(), true, false);
    if (!gFSManager->CreateCatalogHierarchy(target)) {
      FLastError = QStringLiteral("Не удалось создать каталог %1").arg(QFileInfo(target).path());
      return failed();
    }
    if (!gFSManager->MoveFile(temp + name, target)) {
      FLastError = gFSManager->GetLastError();
      return failed();
    }
    // The stop is checked only after the move, so the file is already delivered when the run
    // reports the cancel.
    if (TUtils::ProgressStopped()) {
      FLastError = kCancelled;
      return false;
    }
    return true;
  }

  // Only a Treasury export replaces the older Treasury files of its date.
  if (FormatId == EXPORT_FK) RemoveOlderTreasuryFiles(Resource, gSession->GetPeriod());
  // Files are moved in list order. On a failure, files.mid(i) keeps the failing file and the rest,
  // which are still in the temporary folder, for failed() to remove.
  for (qsizetype i = 0; i < files.size(); ++i) {
    if (!gFSManager->MoveFile(temp + files[i], withSlash(Resource) + files[i])) {
      FLastError = gFSManager->GetLastError();
      files = files.mid(i);
      return failed();
    }
  }
  return true;
}

bool TExportControl::BackupExport(const TOrganizationEntity& Org) {
  // A backup file name carries the minute of writing; an empty name means ExportXML failed and set
  // FLastError.
  const QString name = ExportXML(Org, true);
  if (name.isEmpty()) return false;
  // The same private folder ExportXML wrote into.
  const QString temp = qyv::privateTempDir();
  const QString folder = UpdFiles::BackupFolder();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    FLastError = QStringLiteral("Не удалось создать каталог %1").arg(folder);
    DeleteFileForced(temp + name);
    return false;
  }
  if (!gFSManager->MoveFile(temp + name, folder + name)) {
    FLastError = gFSManager->GetLastError();
    DeleteFileForced(temp + name);
    return false;
  }
  return true;
}

// Builds the document in the shared gXMLManager: the report list of the period, then the sheets of
// each report, then their data. It returns the bare file name in the temporary folder, or an empty
// string with FLastError set.
QString TExportControl::ExportXML(const TOrganizationEntity& Org, bool Backup) {
  QString tempError;
  const QString temp = qyv::privateTempDir(&tempError);
  if (temp.isEmpty()) {
    FLastError = tempError;
    return QString();
  }
  const QDate period = gSession->GetPeriod();
  const double day = periodDay();
  TXMLManager& xml = *gXMLManager;
  xml.CreateXMLDocument();
  xml.AddRootTag();
  xml.AddOrganizationTag(Org.OrgCode, dmDB->Organizations_GetNameById(Org.Id));

  // FReportList is filled only for this call and cleared on each exit path that returns early
  // because a read failed or the run was cancelled.
  FReportList.FList.clear();
  QString error;
  auto readFailed = [&] {
    FLastError = error;
    FReportList.FList.clear();
    return QString();
  };
  if (!browse(
          QStringLiteral("Alter1"),
          [&] { dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, period, Org.OrgType, false); },
          [&](const TDataRows&) { FReportList.Load(*dmDB->LinkedDataSet()); }, &error))
    return readFailed();

  const QDate today = QDate::currentDate();
  // k counts from 1, so report k includes its own share: with Progress 12.5 and 5 reports, the
  // third shows PredProgress plus 7.5.
  for (qsizetype k = 1; k <= FReportList.FList.size(); ++k) {
    const TCatalogEntity& report = FReportList.FList.at(k - 1);
    struct Sheet {
      qint64 finId;
      int orgType;
      bool consolidated;
    };
    QList<Sheet> sheets;
    if (!browse(
            QStringLiteral("Alter1"), [&] { dmDB->FormHeaders_GetFinOrgType(Org.Id, report.Id, day); },
            [&](const TDataRows& rows) {
              const int fin = rows.ColumnIndex(QStringLiteral("FINID")), type = rows.ColumnIndex(QStringLiteral("ORGTYPE")),
                        total = rows.ColumnIndex(QStringLiteral("ISTOTAL"));
              for (int r = 0; r < rows.RowCount(); ++r)
                sheets.append({rows.Value(r, fin).toInt64(), rows.Value(r, type).toInt(), rows.Value(r, total).toInt() == 1});
            },
            &error))
      return readFailed();

    // Backups run silently, with no progress and no Cancel.
    if (!Backup) {
      TUtils::Progress(int(std::lround(PredProgress)) + int(std::lround(k * Progress / FReportList.FList.size())),
                       QStringLiteral("Выполняется подготовка файла XML для организации ") + Org.OrgName, QString(), true,
                       false);
      if (TUtils::ProgressStopped()) {
        FLastError = kCancelled;
        FReportList.FList.clear();
        return QString();
      }
    }

    // CatElType 1 marks a multi-row report, whose columns come from SELECTCOLS.
    const bool multiRow = report.CatElType == 1;
    TFieldAttribEnumArray cols;
    if (multiRow) {
      QStringList bad;
      const QString text =
          dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), report.Id, QStringLiteral("SELECTCOLS"), false).toString();
      // One unknown column name fails the whole export, and the first such name goes into the
      // message.
      if (!StrToAttribArray(text, cols, &bad)) {
        error = QStringLiteral("Отчет %1: в списке столбцов SELECTCOLS не известен столбец \"%2\".")
                    .arg(report.CatElCode, bad.first());
        return readFailed();
      }
    }
    // One report tag per sheet, each followed by that sheet's data rows.
    for (const Sheet& s : sheets) {
      xml.AddReportTag(report.CatElCode, report.CatElName, period, dmDB->Catalog_GetCodeById(QStringLiteral("FIN"), s.finId),
                       QString::number(s.orgType), dmDB->ReportVersions_GetVerByIdAndPeriod(report.Id, period), today,
                       s.consolidated);
      const bool read = browse(
          QStringLiteral("Alter2"),
          [&] {
            if (multiRow)
              dmDB->FormDataMR_GetAll(Org.Id, report.Id, day, s.finId, s.orgType, cols);
            else
              dmDB->FormData_GetAll(Org.Id, report.Id, day, s.finId, s.orgType);
          },
          [&](const TDataRows& rows) {
            const int code = rows.ColumnIndex(QStringLiteral("METACODE")), name = rows.ColumnIndex(QStringLiteral("METANAME")),
                      type = rows.ColumnIndex(QStringLiteral("VALTYPE"));
            if (!multiRow) {
              const int str = rows.ColumnIndex(QStringLiteral("VALUESTR")), in = rows.ColumnIndex(QStringLiteral("VALUEINT")),
                        flt = rows.ColumnIndex(QStringLiteral("VALUEFLT"));
              for (int r = 0; r < rows.RowCount(); ++r)
                xml.AddDataTag_Common(rows.Value(r, code).toString(), rows.Value(r, name).toString(),
                                      rows.Value(r, type).toInt(), rows.Value(r, str).toString(), rows.Value(r, in).toInt(),
                                      rows.Value(r, flt).toDouble());
              return;
            }
            // A column the report does not select stays Null and is not written.
            int columns[FieldAttribCount];
            for (int a = 0; a < FieldAttribCount; ++a)
              columns[a] = FieldAttribDescs[a].FldName.isEmpty() ? -1 : rows.ColumnIndex(QString(FieldAttribDescs[a].FldName));
            for (int r = 0; r < rows.RowCount(); ++r) {
              TFieldMR rec;
              for (int a = 0; a < FieldAttribCount; ++a)
                rec[a] = columns[a] < 0 ? Variant::null()
                                        : FieldToVariant(rows.Value(r, columns[a]), FieldAttribDescs[a].FldType);
              xml.AddDataTag_MR(rows.Value(r, code).toString(), rows.Value(r, name).toString(), rows.Value(r, type).toInt(),
                                rec);
            }
          },
          &error);
      if (!read) return readFailed();
    }
  }
  FReportList.FList.clear();

  const QString name = ExchangeFileName(Org.OrgCode, Backup);
  const QString path = temp + name;
  // Removes a leftover of the same name first.
  DeleteFileForced(path);
  if (!xml.SaveXMLDocumentToFile(path)) {
    FLastError = xml.GetLastError();
    return QString();
  }
  // The import side compares this date with the stored reports.
  const double created = dmDB->FormHeaders_GetDateCreateByOrgIdAndPeriod(Org.Id, day);
  if (created > 0) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) ||
        !f.setFileTime(Variant::dateTimeOfDayNumber(created), QFileDevice::FileModificationTime)) {
      // On failure the file is deleted, so no file with an unset date is delivered.
      FLastError = QStringLiteral("Не удалось установить дату файла %1: %2").arg(path, qyv::FileErrorText(f));
      f.close();
      DeleteFileForced(path);
      return QString();
    }
  }
  return name;
}
