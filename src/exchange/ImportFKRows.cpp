// The multi-row tables of the Treasury text import: one record per data
// line, its catalog codes resolved to ids, written under the header of the
// line's kind or collected for writing after the template walk.
#include <QRegularExpression>

#include "core/DBManager.h"
#include "core/NumberText.h"
#include "core/Session.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "exchange/ImportControl.h"
#include "exchange/ImportFKRun.h"
#include "platform/Variant.h"

using qyv::Variant;

namespace fkimport {

namespace {

// The column texts of one data line.
struct TLineTexts {
  QString Kbk, KbkD, Kosgu, Razdb, Kvr, Bacc, Okved, CodeStr, AccD, AccFin, DocNum, KrDocDate, FldKrDate, Date1, Str1,
      Dk, CReason, Reason, Reslt, Kgbk, Okato, Fin;
  QString Sums[14];
};

// An account of the chart in the form Treasury files carry it: without the
// chart's leading "0"; five characters stand for the account's first five.
// A text that already has the chart's nine characters (as the program's own
// export writes it) is the chart code itself.
QString chartAccount(QString text, bool keepTwo) {
  if (text.size() == 5) text += QStringLiteral("000");
  if (text.size() < 9 && !(keepTwo && text.size() == 2)) text.prepend(QLatin1Char('0'));
  return text;
}

}  // namespace

void TFKImportRun::ProcessMultiLine(const QString& Line) {
  FRecord = TFieldMRList::ClearFieldMR(FRecord, Variant(), false);
  FRecord[FLD_NUMGROUP] = Variant(static_cast<double>(FNumGroup));
  TLineTexts t;
  FRowError = false;
  bool correction = false;
  // A line holding the text "КВД" is skipped whole: nothing is read, counted or logged for it.
  if (Line.contains(QStringLiteral("КВД"))) return;
  // A line holding "***" is a correction line only when the block's form is one of these four;
  // otherwise it is dropped, unless a filter is set, in which case it goes on as an ordinary line.
  if (Line.contains(QLatin1String("***"))) {
    bool correctionForm = false;
    for (const char* f : {"359", "369", "259", "269"})
      if (FBlockForm.contains(QLatin1String(f))) correctionForm = true;
    if (FFilter.isEmpty() && !correctionForm) return;
    correction = correctionForm;
  }
  FCode = 0;
  // A line with more "|" fields than the template's #OUTPUT_DATA is rejected with code 14, but its
  // fields are still read so that the log can name its codes.
  if (TUtils::WordCount(FOutputData, QLatin1Char('|')) < TUtils::WordCount(Line, QLatin1Char('|'))) {
    FRowError = true;
    FCode = 14;
  }
  // Matches SUM1 to SUM14 exactly, so "SUM15" or "SUM1X" falls through to the other tests; the
  // captured number picks the slot in Sums.
  static const QRegularExpression sumItem(QStringLiteral("^SUM([1-9]|1[0-4])$"));
  const QStringList items = SplitFields(FOutputData), fields = SplitFields(Line);
  bool badFin = false;
  for (qsizetype k = 0; k < items.size(); ++k) {
    const QString& item = items.at(k);
    // Fields missing at the end of a short line read as empty.
    const QString field = k < fields.size() ? fields.at(k) : QString();
    const auto has = [&](const char* s) { return item.contains(QLatin1String(s)); };
    const QRegularExpressionMatch sum = sumItem.match(item);
    // The order of the tests matters because the item names overlap: KBK also takes a KBKD item,
    // FLDKRDATE must come before DK, and CREASON before REASON; KBK, FACCD and FINACCD append, so
    // several columns join into one code.
    if (has("KBK")) t.Kbk += field;
    else if (sum.hasMatch()) t.Sums[sum.captured(1).toInt() - 1] = field;
    else if (has("KOSGU")) t.Kosgu = field;
    else if (has("RAZDB")) t.Razdb = field;
    else if (has("KVR")) t.Kvr = field;
    else if (has("BAC")) t.Bacc = field;
    else if (has("OKVED")) t.Okved = field;
    else if (has("CODE_STR")) t.CodeStr = field;
    else if (has("FACCD")) t.AccD += field;
    else if (has("KRDOCNUM")) t.DocNum = field;
    else if (has("FINACCD")) t.AccFin += field;
    else if (has("KRDOCDATE")) t.KrDocDate = field;
    else if (has("FLDKRDATE")) t.FldKrDate = field;
    else if (has("DATE1")) t.Date1 = field;
    else if (has("STR1")) t.Str1 = field;
    else if (has("DK")) t.Dk = field;
    else if (has("CREASON")) t.CReason = field;
    else if (has("REASON")) t.Reason = field;
    else if (has("RESLT")) t.Reslt = field;
    else if (has("KGBK")) t.Kgbk = field;
    else if (has("OKATO")) t.Okato = field;
    else if (has("FLD_FIN")) {
      // FLD_FIN must be a positive integer; it sets FLineFin, which stays in force for the
      // following lines until another line sets it.
      bool ok = false;
      const qint64 fin = field.trimmed().toLongLong(&ok);
      if (ok && fin > 0)
        FLineFin = fin;
      else
        badFin = true;
    }
  }
  // Runs once a line is done, and only for a rejected line: the file name is logged with the first
  // rejection of a report, and later rejections under the same report log an empty name; it then
  // marks the file failed and clears the row state for the next line.
  const auto endLine = [&] {
    if (!FRowError) return;
    if (FReportId == FLastRejectReport)
      FLogName.clear();
    else
      FLastRejectReport = static_cast<int>(FReportId);
    // The KBKD text is reported when the template moved the code there; otherwise the KBK text is
    // reported.
    LogLine(FCode, FLogName, t.CodeStr, t.KbkD.isEmpty() ? t.Kbk : t.KbkD, t.Kosgu, t.Kvr, t.AccD, t.Okato, t.Razdb,
            t.Bacc, t.Okved);
    if (!FLineNote.isEmpty()) C.LogiList << FLineNote;
    FLineNote.clear();
    FFailed = true;
    FRowError = false;
  };
  // a field that must convert and does not: the line's structure is broken
  const auto badField = [&] {
    FRowError = true;
    FCode = 14;
  };
  // The bad FLD_FIN is applied only now, once badField exists, so a later check can still
  // overwrite FCode.
  if (badFin) badField();
  // a sum that reads as zero must be written as zero
  const auto putSum = [&](TFieldMR& r, int n, const QString& s) {
    double v = 0;
    const bool sum = ReadFileSum(s, &v);
    if (sum && (v != 0 || s == QLatin1String("0") || s == QLatin1String("0.00"))) {
      r[FLD_SUM1 + n - 1] = Variant(v);
    } else {
      FRowError = true;
      FCode = 7;
      if (!sum && FLineNote.isEmpty()) FLineNote = SumNote(s);
    }
  };

  // a correction line adds its closing sums to the collected record of its account
  if (correction && t.AccD.mid(3, 2) == QLatin1String("00")) {
    const QString acc = QLatin1Char('0') + t.AccD;
    // When the account exists for the year, sums 12 to 14 of this line are held for the next
    // ordinary line.
    if (dmDB->Account_GetIdByCodeAndYear(acc, Year()) > 0) {
      FHeld12 = t.Sums[11];
      FHeld13 = t.Sums[12];
      FHeld14 = t.Sums[13];
    }
    for (TFieldMR& r : FCollected) {
      // The first collected record whose chart account matches in characters two to four (the file
      // account's first three) takes the first non-empty sum among 12, 13 and 14, then the search
      // stops.
      if (dmDB->Catalog_GetCodeById(QStringLiteral("ACCOUNT"), r[FLD_ACCD].toInt64()).mid(1, 3) != acc.mid(1, 3))
        continue;
      for (int n = 12; n <= 14; ++n) {
        if (t.Sums[n - 1].isEmpty()) continue;
        putSum(r, n, t.Sums[n - 1]);
        break;
      }
      break;
    }
  }
  // Sums held from a preceding correction line replace this line's sums 12 to 14, and they are
  // used once: every ordinary line clears them.
  if (!correction) {
    for (int n = 12; n <= 14; ++n) {
      QString& held = n == 12 ? FHeld12 : n == 13 ? FHeld13 : FHeld14;
      if (!held.isEmpty()) t.Sums[n - 1] = held;
      held.clear();
    }
  }
  // Correction lines, and lines whose CODE_STR is not in a non-empty filter, are not written; a
  // rejection found so far is still logged.
  if (correction || (!FFilter.isEmpty() && !FFilter.contains(t.CodeStr))) {
    endLine();
    return;
  }

  // With a KBKD item in the template, the joined KBK text is the KBKD code and no plain KBK is
  // kept.
  if (FOutputData.contains(QLatin1String("KBKD"))) {
    t.KbkD = t.Kbk;
    t.Kbk.clear();
  }
  // Only lines that reach this point are numbered, so skipped and filtered lines leave no gaps in
  // FLD_NUMSTR.
  ++FRowCounter;
  FRecord[FLD_NUMSTR] = Variant(static_cast<double>(FRowCounter));
  FRecord[FLD_DEALTYPE] = Variant(2);

  // Any id of zero or below comes back as -1, the value stored for an unknown code.
  const auto lookup = [](const char* catalog, const QString& code) {
    const qint64 id = dmDB->Catalog_GetIdByCode(QLatin1String(catalog), code);
    return id > 0 ? id : qint64(-1);
  };
  const QString zeros17(17, QLatin1Char('0')), zeros20(20, QLatin1Char('0'));
  if (!t.Kbk.isEmpty()) {
    // A 17-character code that is not all zeros is looked up with "710" in front (20 characters);
    // an unknown code rejects the line with code 5, except twenty zeros, and its -1 is stored
    // either way.
    const QString code = t.Kbk.size() == 17 && t.Kbk != zeros17 ? QStringLiteral("710") + t.Kbk : t.Kbk;
    const qint64 id = lookup("KBK", code);
    if (id == -1 && code != zeros20) {
      FRowError = true;
      FCode = 5;
    }
    FRecord[FLD_KBK] = Variant(id);
  } else {
    FRecord[FLD_KBK] = Variant(qint64(-1));
  }
  if (!t.KbkD.isEmpty()) {
    QString code = t.KbkD;
    // From 2016 the prefix is added; in earlier years a 205 account appends a suffix chosen by its
    // fourth and fifth characters, e.g. AccD "20521…" appends "120", and an account suffix not in
    // the table appends nothing.
    if (Year() >= 2016) {
      if (code != zeros17) code.prepend(QStringLiteral("710"));
    } else if (t.AccD.startsWith(QLatin1String("205"))) {
      static const QHash<QString, QString> kSuffix{{"11", "110"}, {"21", "120"}, {"31", "130"},
                                                   {"41", "140"}, {"51", "151"}, {"81", "180"}};
      code += kSuffix.value(t.AccD.mid(3, 2));
    }
    const qint64 id = lookup("KBK", code);
    // An unknown KBKD is logged at once but does not reject the line.
    if (id == -1) LogAtOnce(5, true, t.CodeStr, t.KbkD);
    FRecord[FLD_KBKD] = Variant(id);
  } else {
    // An absent KBKD is stored as 0, whereas an absent KBK is stored as -1.
    FRecord[FLD_KBKD] = Variant(qint64(0));
  }
  // The chart form is computed here because the KOSGU rule below reads its second character.
  const QString accD = t.AccD.isEmpty() ? QString() : chartAccount(t.AccD, false);
  // A KOSGU of "000" counts as absent.
  if (!t.Kosgu.isEmpty() && t.Kosgu != QLatin1String("000")) {
    QString code = t.Kosgu;
    // from 2021 the forms of debts write the KOSGU codes 56x and 73x as "00x"
    if (ShippedForms::IsDebtForm(FReportId) && gSession->YearStr >= QLatin1String("2021") && code.size() >= 3 &&
        code.startsWith(QLatin1String("00"))) {
      // The kind is the chart account's second character, i.e. the file account's first; e.g.
      // Kosgu "005" with AccD "20511" (chart "020511000") becomes "565".
      const QChar kind = accD.mid(1, 1).isEmpty() ? QChar() : accD.at(1);
      if (kind == QLatin1Char('2')) code = QStringLiteral("56") + code.at(2);
      else if (kind == QLatin1Char('3')) code = QStringLiteral("73") + code.at(2);
    }
    const qint64 id = lookup("KOSGU", code);
    if (id == -1) LogAtOnce(17, true, t.CodeStr, {}, t.Kosgu);
    FRecord[FLD_KOSGU] = Variant(id);
  } else {
    FRecord[FLD_KOSGU] = Variant(qint64(-1));
  }
  // Slot picks the LogAtOnce parameter that gets the text: 0 KVR, 1 BACC, 2 OKVED, 3 RAZDB; an
  // empty text stores -1 and logs nothing.
  const auto plain = [&](const char* catalog, const QString& text, TFieldAttribEnum attr, qint64 code, bool clearName,
                         int slot) {
    if (text.isEmpty()) {
      FRecord[attr] = Variant(qint64(-1));
      return;
    }
    const qint64 id = lookup(catalog, text);
    if (id == -1) {
      QString texts[4];
      texts[slot] = text;
      LogAtOnce(code, clearName, t.CodeStr, {}, {}, texts[0], {}, {}, texts[3], texts[1], texts[2]);
    }
    FRecord[attr] = Variant(id);
  };
  // These four codes are logged at once when unknown, without rejecting the line; only RAZDB
  // clears the name after the block's first log.
  plain("KVR", t.Kvr, FLD_KVR, 18, false, 0);
  plain("BACC", t.Bacc, FLD_BACC, 20, false, 1);
  plain("OKVED", t.Okved, FLD_OKVED, 21, false, 2);
  plain("RAZDB", t.Razdb, FLD_RAZDB, 19, true, 3);
  // An empty KGBK or OKATO leaves the field as cleared at the start of the line; an unknown KGBK
  // rejects the line, while an unknown OKATO is only logged.
  if (!t.Kgbk.isEmpty()) {
    const qint64 id = lookup("KGBK", t.Kgbk);
    if (id == -1) {
      FRowError = true;
      FCode = 5;
    }
    FRecord[FLD_KGBK] = Variant(id);
  }
  if (!t.Okato.isEmpty()) {
    const qint64 id = lookup("OKATO", t.Okato);
    if (id == -1) LogAtOnce(15, false, t.CodeStr, {}, {}, {}, {}, t.Okato);
    FRecord[FLD_OKATO] = Variant(id);
  }
  if (!accD.isEmpty()) {
    // An unknown account is logged in its chart form and stored as -1; the line is not rejected.
    qint64 id = dmDB->Account_GetIdByCodeAndYear(accD, Year());
    if (id <= 0) {
      id = -1;
      LogAtOnce(16, true, t.CodeStr, {}, {}, {}, accD);
    }
    FRecord[FLD_ACCD] = Variant(id);
  }
  QString accFin;
  if (!t.AccFin.isEmpty()) {
    // keepTwo lets a two-character FINACCD stand as it is; an unknown finance account rejects the
    // line with code 5.
    accFin = chartAccount(t.AccFin, true);
    qint64 id = dmDB->Account_GetIdByCodeAndYear(accFin, Year());
    if (id <= 0) {
      id = -1;
      FRowError = true;
      FCode = 5;
    }
    FRecord[FLD_ACCDFIN] = Variant(id);
  }

  // An empty text leaves the field unset; a text that fails to parse, gives an invalid date or
  // gives 30 December 1899 rejects the line with failCode.
  const auto date = [&](const QString& text, TFieldAttribEnum attr, qint64 failCode) {
    if (text.isEmpty()) return;
    bool ok = false;
    const QDateTime d = TextToDate(text, &ok);
    if (!ok || !d.isValid() || d.date() == QDate(1899, 12, 30)) {
      FRowError = true;
      FCode = failCode;
      return;
    }
    FRecord[attr] = Variant::fromDateTime(d);
  };
  date(t.KrDocDate, FLD_YEAR, 14);
  date(t.FldKrDate, FLD_KRDOCDATE, 14);
  date(t.Date1, FLD_DATE1, 5);
  if (!t.Str1.isEmpty()) FRecord[FLD_STR1] = Variant(t.Str1);
  if (!t.Dk.isEmpty()) FRecord[FLD_DK] = Variant(t.Dk);
  if (!t.Reslt.isEmpty()) FRecord[FLD_RESLT] = Variant(t.Reslt);
  if (!t.Reason.isEmpty()) FRecord[FLD_REASON] = Variant(t.Reason);
  if (!t.CReason.isEmpty())
    FRecord[FLD_CREASON] = Variant(dmDB->CReason_GetIdByCodeAndYear(FReportId, t.CReason, Year()));
  // The number must fit a 32-bit integer; an out-of-range value sets its own note, replacing any
  // earlier one.
  if (!t.DocNum.isEmpty()) {
    int n = 0;
    const TIntReading r = ReadInt32(t.DocNum, false, &n);
    if (r == TIntReading::Ok) {
      FRecord[FLD_KRDOCNUM] = Variant(n);
    } else {
      badField();
      // never cut to fit the column
      if (r == TIntReading::OutOfRange) FLineNote = OutOfRangeNote(QStringLiteral("KRDOCNUM"), t.DocNum);
    }
  }
  // FLineFin comes from this line's FLD_FIN or from an earlier line of the table.
  FRecord[FLD_FIN1] = Variant(FLineFin);
  // With #FDK in the block, DK is replaced by the name of the FINACCD account.
  if (FFdk && !accFin.isEmpty())
    FRecord[FLD_DK] = Variant(dmDB->Catalog_GetNameByCode(QStringLiteral("ACCOUNT"), accFin));
  {
    // An empty CODE_STR is stored as 0; a text that is not an integer rejects the line with code
    // 5.
    const QString code = t.CodeStr.isEmpty() ? QStringLiteral("0") : t.CodeStr;
    bool ok = false;
    const qint64 n = code.trimmed().toLongLong(&ok);
    if (ok) {
      FRecord[FLD_CODESTR] = Variant(static_cast<double>(n));
    } else {
      FRowError = true;
      FCode = 5;
    }
  }
  // The sums are written last, so a bad sum leaves code 7 over any earlier code.
  for (int n = 1; n <= 14; ++n)
    if (!t.Sums[n - 1].isEmpty()) putSum(FRecord, n, t.Sums[n - 1]);

  // In every form but 310, the header of each fin kind is looked up once and cached in
  // FLineHeaders (0 means not looked up yet); a failed lookup caches -1, so later lines of that
  // kind are rejected without trying again.
  if (FBlockForm != QLatin1String("310")) {
    qint64 h = FLineHeaders.value(FLineFin, 0);
    if (h == 0) {
      h = HeaderOf(FLineFin);
      FLineHeaders.insert(FLineFin, h);
    }
    if (h == -1) {
      FRowError = true;
    } else {
      if (!ClearMultiRow(h)) FRowError = true;
      if (dmDB->FormMetaDataMR_Syn(FReportId, h, QStringLiteral("US_1"), QStringLiteral("US_1"), 0, FRecord,
                                   FSelectCols) == -1)
        FFatal = FRowError = true;
    }
  } else {
    // Form 310 records wait in FCollected until WriteCollected, so correction lines can still add
    // sums to them.
    FCollected << FRecord;
  }
  endLine();
}

// Logs a rejection at once, for codes that do not stop the line from being written; with
// ClearName, only the first such log of a data block carries the file name, because
// FFirstRejectDone is reset when each block begins.
void TFKImportRun::LogAtOnce(qint64 Code, bool ClearName, const QString& CodeStr, const QString& Kbk,
                             const QString& Kosgu, const QString& Kvr, const QString& Account, const QString& Okato,
                             const QString& Razdb, const QString& Bacc, const QString& Okved) {
  QString name = FLogName;
  if (ClearName) {
    if (FFirstRejectDone) name.clear();
    FFirstRejectDone = true;
  }
  // a rejection found earlier on the line is still logged at its end
  const bool earlier = FRowError;
  FRowError = true;
  LogLine(Code, name, CodeStr, Kbk, Kosgu, Kvr, Account, Okato, Razdb, Bacc, Okved);
  // Restoring the row state keeps this log from rejecting the line; FFailed still keeps the file
  // from being committed.
  FRowError = earlier;
  FFailed = true;
}

// Writes the form 310 records in the order they were collected; with FFinUpd 1, a new header is
// prepared each time FLD_FIN1 differs from the record before, so kinds 1,1,2,1 prepare three
// headers; otherwise the header of the last "#$" block is used.
void TFKImportRun::WriteCollected() {
  if (FCollected.isEmpty()) return;
  qint64 header = FHeaderId;
  qint64 kind = -1;
  for (const TFieldMR& r : FCollected) {
    if (FFinUpd == 1 && r[FLD_FIN1].toInt64() != kind) {
      kind = r[FLD_FIN1].toInt64();
      // PrepareHeader has already logged its failure and set FFatal, so the remaining records are
      // dropped.
      if (!PrepareHeader(true, kind)) return;
      header = FHeaderId;
    }
    if (header <= 0) {
      FFatal = FRowError = true;
      LogFatal();
      return;
    }
    // The header is cleared at most once, before its first record; any failure stops writing the
    // rest.
    if (!ClearMultiRow(header) || dmDB->FormMetaDataMR_Syn(FReportId, header, QStringLiteral("US_1"),
                                                           QStringLiteral("US_1"), 0, r, FSelectCols) == -1) {
      FFatal = FRowError = true;
      LogFatal();
      return;
    }
  }
}

}  // namespace fkimport
