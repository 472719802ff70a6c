#pragma once
// The Treasury text writer: the format policy of the export template engine
// that writes the Treasury text files.
#include <QString>
#include <QStringList>

#include "exchange/ExportTemplate.h"

// The Treasury text files: one file per form code, a header block, table
// sections of "|"-separated lines and a trailer with the signatories.
class TFKExport : public TExportEngine {
 public:
  using TExportEngine::TExportEngine;
  // Period code ("ПРД=") and file letter by the report set's name.
  static int PeriodCode(const QString& ReportSet);
  static QChar PeriodLetter(const QString& ReportSet);

 protected:
  QString StartText() const override;
  QString EndText() const override;
  QString BlockText() const override;
  QString MissingTemplateText() const override;
  bool OpenBlock() override;
  bool CloseBlock(const QString& NextForm, const QString& NextTable) override;
  bool NoDataBlock(const QString& NextForm) override;
  bool FinishRun() override;

 private:
  void WriteHeader(bool Short);
  // "#@", "ТБ=" and "#$": a table section begins and stays open.
  void OpenSection(const QString& Table);
  void WriteTrailer();
  bool CloseForm();
  QString FCurrentTable;
  bool FSectionOpen = false;
};

// The Treasury export of one institution in the session's period and report
// set: the template "FK_EXPORT.TXT" of the program's templates folder, the
// files written into the private temporary folder. *Error is set when the
// run failed (nothing is then left in the folder).
QStringList ExportFK(const TOrganizationEntity& Org, QString* Error = nullptr);
