#pragma once
// The site XML files of state institutions: one file per run of blocks of
// the same form, copied line by line from a UTF-8 skeleton: the head filled
// with GUIDs, times and the institution's requisites (checked), then for
// every block the skeleton positioned at its section and the section's rows
// filled, the rest written with zeros when the file ends.
#include "exchange/ExportXml.h"

class TGMUExport : public TXmlExport {
 public:
  TGMUExport(TdmDB& Db, const TSession& Session) : TXmlExport(Db, Session, true) {}

 protected:
  QString StartText() const override;
  QString EndText() const override;
  QString BlockText() const override;
  QString MissingTemplateText() const override;
  bool FormatDirective(const QString& Name, const QString& Word, const QString& Whole) override;
  void ResetFormatBlockState() override;
  void ResetFormatRunState() override;
  bool OpenBlock() override;
  bool WriteRows() override;
  bool CloseBlock(const QString& NextForm, const QString& NextTable) override;
  bool NoDataBlock(const QString& NextForm) override;
  bool FinishRun() override;

 private:
  bool OpenSiteFile();
  void Position();
  bool WriteSingleValues();
  bool WriteMultiRow();
  bool FillAndWrite(QString Line, int I, bool Closing);
  void ZeroFill(QString Line);
  void WriteThreeTotals(const QString& Line, int Total, bool Last);
  bool FinishAfterData();
  bool FinishAfterEmpty();
  QString Periodicity();

  // Run directives.
  int FTemplateLine = 0;
  QString FTemplate, FPrefix, FStartBlock, FOutSintSchet, FOutHeadItog;
  int FForParam = 0;
  // Block directives.
  QString FOutHead, FOutBody, FEndBlock, FOutPred;

  QString FRunStamp;
  qint64 FFileCounter = 0;
  QString FCurGuid;
  bool FMarkOktmo = false, FMarkInn = false, FMarkOkpo = false;
  qint64 FHeaderId = -1;
  // Sections.
  bool FMarkTaken = false;
  QString FCurLine;
  QString FHeld;
  QStringList FBuffer;
};

// The site export of one institution in the session's period: the template
// "GMU_EXPORT.TXT" of the program's templates folder, the files written into
// the private temporary folder. *Error is set when the run failed.
QStringList ExportGMU(const TOrganizationEntity& Org, QString* Error = nullptr);
