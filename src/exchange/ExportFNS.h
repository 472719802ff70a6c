#pragma once
// The tax-service XML documents: one document per run of blocks of the same
// form, every line taken from the skeleton the template names ("#TEMPLATE"):
// the head filled with the institution's requisites (checked), the rows of
// each block in its skeleton lines, the tail written with zeros, and a
// grand-total line over the blocks ("#COUNTSUM", "#ALLITOG").
#include "exchange/ExportXml.h"

class TFNSExport : public TXmlExport {
 public:
  TFNSExport(TdmDB& Db, const TSession& Session) : TXmlExport(Db, Session, false) {}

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
  bool OpenDocument();
  bool FinishDocument();
  void EmptyBlock();
  void PartTexts();
  // Writes the line with zeros in place of the current columns, continuing
  // at "#FORPARAM".
  void ZeroColumns(QString& Line);
  bool FindSingleLine(const TFieldMR& Rec);
  bool FindTemplateLine();
  bool WriteRecord(int I);
  void WriteWorkLine(const QString& Line, int Total, bool Last);
  void EmptyBlockTail();
  void SectionTail();
  void ZeroTail();
  void GrandTotalLine();

  // Carried directives.
  int FTemplateLine = 0;
  QString FTemplate, FPrefix, FStartBlock, FOutSintSchet, FStartRazdel, FRazdPart1, FAllItog;
  int FForParam = 0, FCountSum = 0, FCountPart = 0;
  // Block directives.
  QString FEndBlock, FOutHead, FOutBody, FNewForm769, FRazdPart2, FRazdPart3, FRazdPart4, FOutPred;
  int FDEmpty = 1;

  // The document.
  QString FDocId;
  qint64 FHeaderId = -1;
  bool FPart1 = false, FPart3 = false, FPart4 = false;
  QList<double> FGrandTotals;
  // For the run.
  QString FPendingHead;
  QStringList FRowBuffer;
  // Of the block.
  QString FCurLine, FSection;
  bool FTemplateReached = false;
  int FNonEmpty = 0;
};

// The tax-service export of one institution in the session's period and
// report set: the template "FNS_EXPORT.TXT" of the program's templates
// folder, the documents written into the private temporary folder. *Error
// is set when the run failed (the requisites message among others).
QStringList ExportFNS(const TOrganizationEntity& Org, QString* Error = nullptr);
