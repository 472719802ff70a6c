/*
 * Writes Treasury text report files for a template-driven export: ExportFK builds a TFKExport over
 * the database and session and passes it to RunTemplateExport with the template FK_EXPORT.TXT. The
 * engine calls OpenBlock, CloseBlock or NoDataBlock for each block and FinishRun at the end; these
 * decide when a file, its header, a section and the trailer are written. They share FFileOpen,
 * FSectionOpen and FCurrentTable, and read FBlockForm and FBlockTable for the current block. Only
 * format type 0 writes the "#" markup of header, sections and trailer.
 */
#include "exchange/ExportFK.h"

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"

// The month check comes first: "Квартальная" in lower case contains only "квар" and gives 4; a
// name with neither word gives 5.
int TFKExport::PeriodCode(const QString& ReportSet) {
  const QString s = ReportSet.toLower();
  if (s.contains(QStringLiteral("мес"))) return 3;
  if (s.contains(QStringLiteral("квар"))) return 4;
  return 5;
}

QChar TFKExport::PeriodLetter(const QString& ReportSet) {
  switch (PeriodCode(ReportSet)) {
    case 3: return QLatin1Char('M');
    case 4: return QLatin1Char('Q');
    default: return QLatin1Char('Y');
  }
}

QString TFKExport::StartText() const { return QStringLiteral("Начата подготовка файлов формата ФК"); }
QString TFKExport::EndText() const { return QStringLiteral("Закончена подготовка файлов формата ФК"); }
QString TFKExport::BlockText() const { return QStringLiteral("Выполняется подготовка файла ФК для отчета "); }
QString TFKExport::MissingTemplateText() const { return QStringLiteral("Не найден файл с настройками экспорта!"); }

// The short header, used to repeat a table in section mode 1, writes only the form-dependent
// lines. The РДТ line is the mark RemoveOlderTreasuryFiles looks for.
void TFKExport::WriteHeader(bool Short) {
  auto rekv = [this](TRekvAttribEnum r) { return FRekv[r].toString(); };
  WriteLine(QStringLiteral("#%"));
  if (!Short) {
    WriteLine(QStringLiteral("КОДФ=") + FBlockForm);
    WriteLine(QStringLiteral("ПРД=") + QString::number(PeriodCode(Session.ReportSet)));
    WriteLine(QStringLiteral("РДТ=") + TUtils::IncDate(Session.GetPeriod(), 0, 1, 0).toString(QStringLiteral("dd.MM.yyyy")));
    WriteLine(QStringLiteral("ВИД=3"));
    WriteLine(QStringLiteral("ИСТ=") + rekv(REKV_GLBK));
  }
  const QString& f = FBlockForm;
  // Plain substring tests on the form code, so a form containing "225" gets both the ПРП line and
  // the ОКАТО/ОКТМО and КСБУ lines.
  if (f.contains(QLatin1String("225")) || f.contains(QLatin1String("227")) || f.contains(QLatin1String("278")))
    WriteLine(QStringLiteral("ПРП=500"));
  if (f.contains(QLatin1String("225")) || f.contains(QLatin1String("325"))) {
    const int year = Session.YearStr.toInt();
    // Through 2016 the requisite is labelled ОКАТО, from 2017 ОКТМО; the value is the same
    // requisite.
    WriteLine((year <= 2016 ? QStringLiteral("ОКАТО=") : QStringLiteral("ОКТМО=")) + rekv(REKV_OKATO));
    WriteLine(QStringLiteral("КСБУ=") + FilterArgs.value(1));
  }
  WriteLine(QStringLiteral("#"));
}

void TFKExport::WriteTrailer() {
  auto rekv = [this](TRekvAttribEnum r) { return FRekv[r].toString(); };
  WriteLine(QStringLiteral("#&"));
  WriteLine(QStringLiteral("Руководитель=") + rekv(REKV_RUKFIO));
  WriteLine(QStringLiteral("Гл.бух.=") + rekv(REKV_GLBUHFIO));
  WriteLine(QStringLiteral("Исполнитель=") + rekv(REKV_ISPFIO));
  WriteLine(QStringLiteral("Должность=") + rekv(REKV_ISPDOLG));
  WriteLine(QStringLiteral("Тел.=") + rekv(REKV_ISPTEL));
  WriteLine(QStringLiteral("#"));
  WriteLine(QStringLiteral("#~"));
  WriteLine(QStringLiteral("ППО=\"Ларимон Норден\" Версия:1.0"));
  WriteLine(QStringLiteral("#"));
  WriteLine(QStringLiteral("##"));
}

// Records the table so OpenBlock can tell whether the next block continues this section.
void TFKExport::OpenSection(const QString& Table) {
  WriteLine(QStringLiteral("#@"));
  WriteLine(QStringLiteral("ТБ=") + Table);
  WriteLine(QStringLiteral("#$"));
  FCurrentTable = Table;
  FSectionOpen = true;
}

bool TFKExport::OpenBlock() {
  const QString table = TUtils::RemoveAllButInts(FBlockTable);
  if (!FFileOpen) {
    // The first block of a form opens "<form><letter>01.TXT", e.g. "<form>M01.TXT" in a monthly
    // set.
    if (!OpenFile(FBlockForm + PeriodLetter(Session.ReportSet) + QStringLiteral("01.TXT"))) return false;
    FSectionOpen = false;
    if (FFormatType == 0) {
      WriteHeader(false);
      OpenSection(table);
    }
    return true;
  }
  // Later blocks open a new section when the table changes or in section mode 1. Mode 1 with the
  // same table repeats the short header instead.
  if (FFormatType == 0 && (table != FCurrentTable || FSectionMode == 1)) {
    if (table == FCurrentTable) WriteHeader(true);
    else if (FSectionOpen) WriteLine(QStringLiteral("#"));  // a section left open by an earlier block
    OpenSection(table);
  }
  return true;
}

bool TFKExport::CloseForm() {
  if (FFormatType == 0) {
    if (FSectionOpen) WriteLine(QStringLiteral("#"));
    WriteTrailer();
  }
  FSectionOpen = false;
  return CloseFile();
}

// Closes the open section when the next block's form and table differ from this one's, or in
// section mode 1 or 2. It closes the whole form when the next form differs.
bool TFKExport::CloseBlock(const QString& NextForm, const QString& NextTable) {
  const QString table = TUtils::RemoveAllButInts(FBlockTable);
  if ((NextForm + TUtils::RemoveAllButInts(NextTable) != FBlockForm + table || FSectionMode == 1 ||
       FSectionMode == 2) &&
      FFileOpen && FFormatType == 0 && FSectionOpen) {
    WriteLine(QStringLiteral("#"));
    FSectionOpen = false;
  }
  if (NextForm != FBlockForm && FFileOpen) return CloseForm();
  return true;
}

// Reads the requisites before closing, so the trailer has them even though this block wrote no
// data.
bool TFKExport::NoDataBlock(const QString& NextForm) {
  if (NextForm == FBlockForm || !FFileOpen) return true;
  ReadRekv();
  return CloseForm();
}

// Closes a form still open when the run ends; with no open file there is nothing to do.
bool TFKExport::FinishRun() {
  if (!FFileOpen) return true;
  return CloseForm();
}

QStringList ExportFK(const TOrganizationEntity& Org, QString* Error) {
  TFKExport engine(*dmDB, *gSession);
  return RunTemplateExport(engine, Org, QStringLiteral("FK_EXPORT.TXT"), Error);
}
