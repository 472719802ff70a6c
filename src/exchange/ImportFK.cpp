// The Treasury text import of TImportControl: the structure check, the import
// log, the pairing of files with reports and the template-driven run.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

#include "core/Confirm.h"
#include "core/DBEntity.h"
#include "core/DBManager.h"
#include "core/Logi.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "exchange/ImportControl.h"
#include "exchange/ImportFKRun.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"
#include "platform/fb/Dataset.h"
#include "platform/DiskFull.h"

using qyv::Variant;

namespace fkimport {

// Lines and Pos are reset first, so a refused file leaves an empty line list. Refusal is optional;
// a null pointer only drops the reason.
bool TTextLines::Load(const QString& Path, QString* Refusal) {
  Lines.clear();
  Pos = 0;
  QString why;
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {  // read whole: no buffer between
    why = QStringLiteral("Файл %1 не читается: %2").arg(Path, qyv::FileErrorText(f));
  } else if (f.size() > kMaxTextFileBytes) {
    why = QStringLiteral("Файл %1 больше %2 МБ").arg(Path).arg(kMaxTextFileBytes >> 20);
  }
  // As long as the file is (a read takes memory for all it asks at once),
  // and what it gained while it was read, up to the bound.
  QByteArray bytes = why.isEmpty() ? f.read(f.size()) : QByteArray();
  // The first read asks for the size found at opening; if the file grew, at most bound + 1 minus
  // what was read is asked more. For example, with B-10 bytes read and 20 more appended, 11 are
  // read, the total is B + 1 and the size test below refuses the file.
  if (why.isEmpty() && !f.atEnd()) bytes += f.read(kMaxTextFileBytes + 1 - bytes.size());
  if (why.isEmpty() && bytes.size() > kMaxTextFileBytes)  // grew while it was read
    why = QStringLiteral("Файл %1 больше %2 МБ").arg(Path).arg(kMaxTextFileBytes >> 20);
  if (why.isEmpty()) return Take(bytes, Path, Refusal);
  if (Refusal) *Refusal = why;
  return false;
}

// Take also clears Lines and Pos, so a refused line length leaves no partial list.
bool TTextLines::Take(const QByteArray& Bytes, const QString& Path, QString* Refusal) {
  Lines.clear();
  Pos = 0;
  // A file in UTF-8 (with its mark, or holding letters beyond ASCII that
  // read as UTF-8) is taken as such; every other in Windows-1251, as the
  // format has it. Russian text in Windows-1251 never reads as UTF-8.
  const bool mark = Bytes.startsWith("\xEF\xBB\xBF");
  bool utf8 = mark;
  // The trial decode runs only when some byte is 0x80 or above. A pure-ASCII file takes the
  // Windows-1251 path, which reads ASCII unchanged. The Stateless flag keeps the decoder from
  // carrying state between calls, so hasError reflects this buffer alone.
  if (!utf8 && std::any_of(Bytes.cbegin(), Bytes.cend(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(Bytes);  // the decoding happens in the conversion
    utf8 = !decoder.hasError();
  }
  // CR LF, LF and CR all end a line; a last line break opens no line. Every
  // line is measured before it is converted.
  const char* s = Bytes.constData();
  const qsizetype n = Bytes.size();
  // The reserve estimates the line count from whichever line-break byte is more frequent, plus one
  // for a last line without a break.
  Lines.reserve(std::max(Bytes.count('\n'), Bytes.count('\r')) + 1);
  // A byte-order mark is skipped, so the first line starts after its three bytes.
  for (qsizetype start = mark ? 3 : 0; start < n;) {
    qsizetype end = start;
    while (end < n && s[end] != '\n' && s[end] != '\r') ++end;
    // The length is counted in bytes before decoding. The line number in the message is
    // Lines.size() + 1, the 1-based number of the line being read.
    if (end - start > kMaxTextLineBytes) {
      if (Refusal)
        *Refusal = QStringLiteral("Файл %1, строка %2: строка длиннее %3 байт").arg(Path).arg(Lines.size() + 1).arg(kMaxTextLineBytes);
      Lines.clear();
      return false;
    }
    // fromRawData does not copy; the line is decoded into its own QString at once, while Bytes
    // still lives.
    const QByteArray line = QByteArray::fromRawData(s + start, end - start);
    Lines << (utf8 ? QString::fromUtf8(line) : qyv::fromCp1251(line));
    // A CR directly followed by LF is skipped as one break; any other break byte advances by one.
    // "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b", and a break at the end leaves
    // start equal to n, so no empty line is added.
    start = end < n && s[end] == '\r' && end + 1 < n && s[end + 1] == '\n' ? end + 2 : end + 1;
  }
  return true;
}

// Past the end Next returns an empty string instead of failing, so a short file fails the key and
// marker comparisons of CheckStructureFK.
QString TTextLines::Next() { return Pos < Lines.size() ? Lines.at(Pos++) : QString(); }

// The first "="-separated word, the key of a "key=value" line; word 2 is its value (see the КОДФ
// lookup below).
QString LineKey(const QString& Line) { return TUtils::ExtractWord(Line, QLatin1Char('='), 1); }

QString FileNameOf(const QString& Path) {
  return Path.mid(std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString TemplatePath(const QString& Name) { return qyv::appDir() + gSession->TemplatesDir + Name; }

}  // namespace fkimport

using namespace fkimport;

// A file that cannot be loaded counts as having the wrong structure; the refusal text is not kept.
bool TImportControl::CheckFileStructureFK(const QString& FileName) {
  TTextLines f;
  return f.Load(FileName) && CheckStructureFK(f);
}

// Expected order: "#%", the five header keys in this order, any lines up to "#", "#@", a ТБ line
// and its body up to "#", then further tables each opened by "#@" and a key containing ТБ, and a
// line containing "#&" somewhere after the first table. A mismatch only clears ok, so reading goes
// on to the end.
bool fkimport::CheckStructureFK(TTextLines& f) {
  bool ok = f.Next() == QLatin1String("#%");
  for (const char* key : {"КОДФ", "ПРД", "РДТ", "ВИД", "ИСТ"})
    if (LineKey(f.Next()) != QString::fromUtf8(key)) ok = false;
  QString line;
  do {
    if (f.Eof()) {
      ok = false;
      break;
    }
    line = f.Next();
  } while (line != QLatin1String("#"));
  if (f.Next() != QLatin1String("#@")) ok = false;
  const QString tb = QStringLiteral("ТБ");
  bool tableOpen = LineKey(f.Next()) == tb;
  if (!tableOpen) ok = false;
  bool trailer = false;
  while (!f.Eof()) {
    line = f.Next();
    if (line == QLatin1String("#@")) {
      line = f.Next();
      const QString key = LineKey(line);
      // A key that merely contains ТБ is accepted as a table opener, but only the exact key ТБ
      // sets tableOpen, so another key's body is read as loose lines.
      if (!key.contains(tb)) ok = false;
      if (key == tb) tableOpen = true;
    }
    if (tableOpen) {
      // one more table-code line inside a table body is a broken file
      while (line != QLatin1String("#")) {
        if (f.Eof()) {
          ok = false;
          break;
        }
        line = f.Next();
        if (line.contains(QStringLiteral("ТБ="))) ok = false;
      }
      tableOpen = false;
    }
    if (line.contains(QLatin1String("#&"))) trailer = true;
  }
  return ok && trailer;
}

void TImportControl::AddLogFK(const QString& FileName, bool Fatal, bool RowError, qint64 Code, int ReportId,
                              const QString& TableCode, const QString& FinId, const QString& CodeStr, const QString& Kbk,
                              const QString& Kosgu, const QString& Kvr, const QString& Account, const QString& Okato,
                              const QString& Razdb, const QString& Bacc, const QString& Okved) {
  QStringList& log = LogiList;
  // Each call starts a group with an empty line, even when no branch below matches and nothing
  // else is added.
  log << QString();
  // With always false and FileName empty, the file, form and "Вид ФО" lines are all left out. A
  // ReportId of 0 logs an empty form name without a database lookup.
  const auto opening = [&](bool always, bool withFin = true) {
    if (!always && FileName.isEmpty()) return;
    log << QStringLiteral("Файл: ") + FileName;
    const QString name =
        ReportId != 0
            ? dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), ReportId, QStringLiteral("CATELNAME"), false).toString()
            : QString();
    log << QStringLiteral("Форма: ") + name;
    if (withFin) log << QStringLiteral("Вид ФО: ") + FinId;
  };
  const auto readError = [&](bool withFin = true) {
    opening(false, withFin);
    log << QStringLiteral("Ошибка в считывании данных!") << QStringLiteral("В ТБ = ") + TableCode;
  };
  const auto codes = [&](bool withLineCode) {
    if (withLineCode && !CodeStr.isEmpty()) log << QStringLiteral("Код строки: ") + CodeStr;
    if (!Kbk.isEmpty()) log << QStringLiteral("КБК: ") + Kbk;
    if (!Okato.isEmpty()) log << QStringLiteral("ОКАТО: ") + Okato;
    if (!Account.isEmpty()) log << QStringLiteral("СЧЕТ: ") + Account;
    if (!Kosgu.isEmpty()) log << QStringLiteral("КОСГУ: ") + Kosgu;
    if (!Kvr.isEmpty()) log << QStringLiteral("КВР: ") + Kvr;
  };
  const auto missing = [&](const char* what, const QString& value) {
    log << QStringLiteral("В справочнике отсутствует ") + QString::fromUtf8(what) + QStringLiteral(": ") + value;
  };

  // The branches are tried in order and the first match wins: codes 1 and 2 log only non-fatal row
  // errors, success needs code 0 with a report and no error, and Fatal is tested last, so a fatal
  // call with code 13, 14, 8 or 10 logs that code's message instead of the database error. For
  // example, RowError with Code 5 logs the opening lines, the read error with the table code and
  // the missing КБК.
  if (RowError && !Fatal && Code == 1) {
    opening(false);
    log << QStringLiteral("Ошибка в считывании данных!") << QStringLiteral("В части: ") + TableCode
        << QStringLiteral("Код строки: ") + CodeStr;
  } else if (RowError && !Fatal && Code == 2) {
    opening(false);
    log << QStringLiteral("Ошибка в структуре строки!") << QStringLiteral("В ТБ = ") + TableCode
        << QStringLiteral("Код строки: ") + CodeStr;
  } else if (!RowError && !Fatal && ReportId != 0 && Code == 0) {
    opening(true);
    log << QStringLiteral("Успешно!");
  } else if (RowError && Code == 5) {
    readError();
    missing("КБК", Kbk);
  } else if (RowError && Code == 15) {
    readError();
    missing("ОКАТО", Okato);
  } else if (RowError && Code == 16) {
    readError();
    missing("СЧЕТ", Account);
  } else if (RowError && Code == 17) {
    readError();
    missing("КОСГУ", Kosgu);
  } else if (RowError && Code == 18) {
    readError();
    missing("КВР", Kvr);
  } else if (RowError && Code == 19) {
    // Only the code-19 group leaves out the "Вид ФО" line.
    readError(false);
    missing("код по БК", Razdb);
  } else if (RowError && Code == 20) {
    readError();
    missing("Банк.счет", Bacc);
  } else if (RowError && Code == 21) {
    readError();
    missing("ОКВЭД", Okved);
  } else if (RowError && Code == 7) {
    // Code 7 lists the non-empty codes without the line code; code 14 below lists them with it.
    readError();
    codes(false);
  } else if (Code == 13) {
    log << QStringLiteral("Файл: ") + FileName << QStringLiteral("Ошибка в структуре файла!");
  } else if (Code == 14) {
    opening(false);
    log << QStringLiteral("Ошибка в структуре строки!") << QStringLiteral("В ТБ = ") + TableCode;
    codes(true);
  } else if (Code == 8) {
    log << QStringLiteral("Файл: ") + FileName << QStringLiteral("Ошибка в чтении файла! Повторите процедуру импорта!");
  } else if (Code == 10) {
    log << QStringLiteral("Файл: ") + FileName << QStringLiteral("Отсутствуют данные для импорта!");
  } else if (Fatal) {
    opening(true);
    log << QStringLiteral("Ошибка в БД!");
  }
}

QStringList TImportControl::ImportControlLoadFormFK() {
  FLastError.clear();
  QStringList result;
  int orgType = dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), gSession->OrganizationId,
                                           QStringLiteral("ORGTYPE"), false)
                    .toInt();
  // An institution of type 3 is offered the reports of type 2.
  if (orgType == 3) orgType = 2;
  QSet<qint64> reports;
  qyv::fb::DataSource* src =
      dmDB->Reports_GetFromSetByPeriod(gSession->ReportSetId, gSession->GetPeriod(), orgType, false);
  // When the data source is missing or inactive the report set stays empty, so no file pairs, and
  // every file with a КОДФ line whose code is in the table is refused with the last reason.
  if (src && src->dataSet()->active()) {
    TCatalogEntityList list;
    list.Load(*src->dataSet());
    for (const TCatalogEntity& r : list.FList) reports.insert(r.Id);
  }
  TTextLines formats;
  const QString formatsPath = TemplatePath(QStringLiteral("FK_IMPORT_FORMATS.TXT"));
  // A missing form table returns before RefusedFiles is touched, so earlier refusals stay.
  if (!formats.Load(formatsPath)) {
    FLastError = QStringLiteral("Не найден файл настроек импорта: ") + formatsPath;
    return result;
  }
  // What an earlier pairing said of the listed files is said anew; the
  // listing's own refusals are of other files and stay.
  QSet<QString> listed;
  // Folder entries of Treasury text end in "_dd.mm.yyyy", which is 11 characters, so chopping 11
  // leaves the path; the min keeps a shorter entry from asking for more than its length.
  for (const QString& entry : FilesList) listed.insert(entry.chopped(std::min<qsizetype>(11, entry.size())));
  RefusedFiles.removeIf([&](const TFileRefusal& r) { return listed.contains(r.Path); });
  for (const QString& entry : FilesList) {
    const QString path = entry.chopped(std::min<qsizetype>(11, entry.size()));
    TTextLines file;
    QString why;
    if (!file.Load(path, &why)) {
      RefusedFiles << TFileRefusal{path, why};
      continue;
    }
    QString formCode;
    // Only the first line containing "КОДФ=" gives the form code, its second "="-separated word.
    for (const QString& l : file.Lines)
      if (l.contains(QStringLiteral("КОДФ="))) {
        formCode = TUtils::ExtractWord(l, QLatin1Char('='), 2);
        break;
      }
    const QString name = FileNameOf(path);
    // the form code of the name: up to its period letter
    QString cut = name;
    const QString upper = name.toUpper();
    // The letters are tried in the order Q, Y, M, each over the whole name, so "F1M2Y.txt" is cut
    // at Y to "F1M2" although M comes earlier.
    for (QChar letter : {QLatin1Char('Q'), QLatin1Char('Y'), QLatin1Char('M')}) {
      const qsizetype at = upper.indexOf(letter);
      if (at >= 0) {
        cut = name.left(at);
        break;
      }
    }
    bool paired = false, namedOtherwise = false;
    // A form-table line needs at least four "="-separated words: caption, form code, "Вид ФО" text
    // and report id. One file can match several lines and then adds one triple for each. A report
    // in the set whose code differs from the name's cut only marks the file as named otherwise.
    for (const QString& l : formats.Lines) {
      if (TUtils::WordCount(l, QLatin1Char('=')) < 4) continue;
      const QString code = TUtils::ExtractWord(l, QLatin1Char('='), 2);
      if (code.isEmpty() || code.compare(formCode, Qt::CaseInsensitive) != 0) continue;
      bool isNumber = false;
      const qint64 reportId = TUtils::ExtractWord(l, QLatin1Char('='), 4).trimmed().toLongLong(&isNumber);
      if (!isNumber || !reports.contains(reportId)) continue;
      if (code.compare(cut, Qt::CaseInsensitive) != 0) {
        namedOtherwise = true;
        continue;
      }
      result << TUtils::ExtractWord(l, QLatin1Char('='), 1) << TUtils::ExtractWord(l, QLatin1Char('='), 3) << name;
      paired = true;
    }
    // A file that no report takes is named with the reason, never dropped.
    if (paired) continue;
    const QString head = QStringLiteral("Файл %1 не сопоставлен ни одному отчету: ").arg(path);
    RefusedFiles << TFileRefusal{
        path, head + (formCode.isEmpty() ? QStringLiteral("в нем нет строки КОДФ")
                      : namedOtherwise   ? QStringLiteral("его имя не начинается с кода формы %1").arg(formCode)
                                         : QStringLiteral("для формы %1 в FK_IMPORT_FORMATS.TXT нет отчета текущего "
                                                          "набора отчетов")
                                               .arg(formCode))};
  }
  return result;
}

bool TImportControl::ExecuteImportFormatFK(QStringList& SelectedReports) {
  LogiList.clear();
  for (QString& name : SelectedReports) {
    qsizetype index = -1;
    // The first entry whose file name equals the selected name, ignoring case, gives the index; a
    // name with no match becomes -1.
    for (qsizetype k = 0; k < FilesList.size() && index < 0; ++k)
      if (FileNameOf(FilesList.at(k).chopped(std::min<qsizetype>(11, FilesList.at(k).size())))
              .compare(name, Qt::CaseInsensitive) == 0)
        index = k;
    name = QString::number(index);
  }

  TFKImportRun run(*this);
  const TFKImportRun::Outcome outcome = run.Execute(SelectedReports);
  // A committed run shows no window; every other outcome shows the confirmation window below.
  if (outcome == TFKImportRun::Outcome::Committed) return true;

  if (outcome == TFKImportRun::Outcome::NothingToImport)
    frmConfirm->InitConfirm(QStringLiteral("Сообщение"), QStringLiteral("Данные не загружены!"),
                            QStringLiteral("Подробнее"));
  else
    frmConfirm->InitConfirm(QStringLiteral("Ошибка"), QStringLiteral("Ошибка в импорте данных!"),
                            QStringLiteral("Подробнее"));
  // The result is preset to 0, so only an exec result of 2 opens the log.
  frmConfirm->setResult(0);
  if (frmConfirm->exec() == 2) {
    // The init-capture copies LogiList, so the log window shows this run's groups even if LogiList
    // is cleared by a later run.
    frmLogi->SetLogSource([log = LogiList] { return log; });
    frmLogi->exec();
  }
  return false;
}
