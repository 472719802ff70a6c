// A loaded exchange document written into the database: one transaction
// for the whole file, the migrations of files that older program versions
// wrote, and the per-report fix-ups of their records.
#include <QDateTime>
#include <QHash>

#include <cmath>
#include <cstring>
#include <exception>

#include "core/DBManager.h"
#include "core/NumberText.h"
#include "core/FieldAttrib.h"
#include "core/OrgCodes.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "exchange/XMLManager.h"
#include "platform/Cp1251.h"
#include "platform/Variant.h"
#include "platform/xml/XmlDocument.h"

using qyv::Variant;

namespace {

QString attr(const pugi::xml_node& n, const char* name) { return qyv::xml::text(n.attribute(name)); }

// True when the file's program version is the given one or earlier, so each migration below
// applies only to files written by those versions; e.g. a file of 1.0.300 is not later than
// 1.0.322 and gets its report codes recoded.
bool notLater(const QString& version, const char* than) { return CompareVersions(version, QLatin1String(than)) <= 0; }

// An integer attribute for an INTEGER column; the refusal names the
// element, the attribute and the value ("" when it reads).
QString readInteger(const pugi::xml_node& n, const char* name, bool fromFloat, int* value) {
  const QString text = attr(n, name);
  const TIntReading r = ReadInt32(text, fromFloat, value);
  // An empty string means the value was accepted; callers test isEmpty() and otherwise pass the
  // text on as the refusal.
  if (r == TIntReading::Ok) return QString();
  // Out of range and not a number get different endings; the range text comes from
  // Int32RangeText().
  return QStringLiteral("\"%1\" в атрибуте %2 элемента %3 %4").arg(text, QLatin1String(name), QLatin1String(n.name()),
      r == TIntReading::OutOfRange ? QStringLiteral("не умещается в целое число ") + Int32RangeText()
                                   : QStringLiteral("не является целым числом"));
}

bool isEmpty(const Variant& v) { return IsEmptyOrZero(v, false); }

// The institution's marks of the migrations, cleared for each ORG.
struct OrgMarks {
  // Set when report 67 comes from a file of 1.0.114 or earlier, and it asks for the Union773 merge
  // once the institution's reports are written.
  bool union773 = false;
  // Set when report 124 comes from a file of 1.0.331 or earlier, and it asks for the Union723
  // merge.
  bool union723 = false;
  // Set once the first GOSUSL code 71007090700050270000 of a 1.0.381 file has been seen, so the
  // later ones of the same institution get a different suffix.
  bool firstGosusl = false;
};

}  // namespace

// One import of the loaded document, made and run once per call of ExecuteXMLDocumentToDB. Its
// state carries across organizations and reports: version, progress counters, migration marks and
// the catalog id cache.
class TXMLManager::Import {
 public:
  Import(TXMLManager& m, const TXMLImportScope& scope, const QStringList* selected, double progress,
         double predProgress)
      : m_(m), scope_(scope), selected_(selected), progress_(progress), predProgress_(predProgress) {}

  bool run();

 private:
  // Stores the message in the manager and returns false, so every step can end with return
  // fail(...).
  bool fail(const QString& text) {
    m_.FLastError = text;
    return false;
  }
  // A data-module method answered -1: its own message.
  bool dbFailed() {
    // Uses a fixed text when the data module left no message of its own.
    return fail(dmDB->GetLastError().isEmpty() ? QStringLiteral("Ошибка записи данных в базу данных") : dmDB->GetLastError());
  }
  bool checkScope();
  bool checkTexts();
  bool organization(pugi::xml_node org);
  bool report(pugi::xml_node rep, qint64 orgId, const QString& orgCode, const QString& orgName);
  bool record(pugi::xml_node data, TFieldMR& rec);
  bool catalogId(TFieldAttribEnum a, QString code, qint64* id);
  void fixUp(TFieldMR& rec) const;
  // The location added to a record's error: the current report code and its period as dd.MM.yyyy.
  QString where() const {
    return QStringLiteral("отчет %1, период %2").arg(code_, period_.toString(QStringLiteral("dd.MM.yyyy")));
  }
  // A null selection list selects every report.
  bool selected(const QString& code, const QString& fin) const {
    return !selected_ || TXMLManager::ReportSelected(*selected_, code, fin);
  }
  QString reportCode(const pugi::xml_node& rep) const {
    const QString code = attr(rep, "CODE");
    // Used both when counting in run() and when writing in report(), so both see the same recoded
    // codes and the progress count matches.
    return notLater(version_, "1.0.322") ? dmDB->Recoding_GetCode(code) : code;
  }

  TXMLManager& m_;
  const TXMLImportScope& scope_;
  const QStringList* selected_;
  const double progress_, predProgress_;

  QString version_;
  int total_ = 0;  // sheets to write in the file
  // Step number of the next selected report in the progress position; it advances only after a
  // selected report passes the cancel check.
  int k_ = 1;
  OrgMarks marks_;
  // The sheet being written.
  qint64 reportId_ = 0;
  QString code_;
  QString formVer_;
  QDate period_;
  // Catalog ids found so far in this file, by lookup.
  QHash<QString, qint64> ids_;
};

// Every ORG must carry the institution code of the file name. For own reports it must also equal
// the importer's code; otherwise it must be subordinate to the importer. The first ORG that breaks
// a rule refuses the file.
bool TXMLManager::Import::checkScope() {
  for (pugi::xml_node org : m_.RootNode.children("ORG")) {
    const QString code = attr(org, "CODE");
    QString refusal;
    if (code != scope_.FileOrgCode)
      refusal = QStringLiteral("Файл %1 содержит отчеты учреждения %2, а не учреждения %3, названного в имени файла.")
                    .arg(m_.FFileName, code, scope_.FileOrgCode);
    else if (scope_.OwnReports && code != scope_.ImporterCode)
      refusal = QStringLiteral("Файл %1 содержит отчеты учреждения %2, а не собственные отчеты учреждения %3.")
                    .arg(m_.FFileName, code, scope_.ImporterCode);
    else if (!scope_.OwnReports && !OrganizationIsSubordinate(code, scope_.ImporterCode))
      refusal = QStringLiteral("Файл %1 содержит отчеты учреждения %2, которое не подведомственно учреждению %3.")
                    .arg(m_.FFileName, code, scope_.ImporterCode);
    // Runs before organization() writes anything, so a refused file leaves the database untouched.
    if (!refusal.isEmpty()) return fail(refusal + QStringLiteral("\rИмпорт файла не выполнен."));
  }
  return true;
}

// Every value of the file must fit the database's character set: the first
// that does not refuses the file before anything is written.
bool TXMLManager::Import::checkTexts() {
  const pugi::xml_node root = m_.RootNode;
  // The walk starts at the root itself, so the root's own attributes are checked too.
  pugi::xml_node n = root;
  while (n) {
    for (const pugi::xml_attribute a : n.attributes()) {
      const QString bad = qyv::firstNonCp1251(qyv::xml::text(a));
      if (bad.isEmpty()) continue;
      // The element's CODE is added to help find it, except when CODE is the bad attribute, whose
      // value is already named.
      const pugi::xml_attribute code = n.attribute("CODE");
      return fail(QStringLiteral("Элемент %1%2, атрибут %3. %4.\rИмпорт файла не выполнен.")
                      .arg(QString::fromUtf8(n.name()),
                           code && std::strcmp(a.name(), "CODE") != 0 ? QStringLiteral(" (CODE=\"%1\")").arg(qyv::xml::text(code)) : QString(),
                           QString::fromUtf8(a.name()), qyv::unstorableCharText(bad)));
    }
    // the next element in document order, without recursion
    pugi::xml_node next = n.find_child([](const pugi::xml_node& c) { return c.type() == pugi::node_element; });
    // With no element child, the walk looks for the next element sibling and climbs to the parent
    // while there is none. Reaching the root ends the walk with next null, so nothing outside the
    // root is visited.
    while (!next && n != root) {
      for (next = n.next_sibling(); next && next.type() != pugi::node_element; next = next.next_sibling()) {
      }
      if (!next) n = n.parent();
    }
    n = next;
  }
  return true;
}

bool TXMLManager::Import::run() {
  // Read before anything else, because reportCode() and every migration compare against it.
  version_ = m_.FileVersion();
  if (!checkScope() || !checkTexts()) return false;
  // reports counts every REPORT and total_ counts only the selected ones. A file whose reports are
  // all unselected still passes and writes nothing.
  int reports = 0;
  for (pugi::xml_node org : m_.RootNode.children("ORG"))
    for (pugi::xml_node rep : org.children("REPORT")) {
      ++reports;
      if (!selected_ || selected(reportCode(rep), attr(rep, "FIN"))) ++total_;
    }
  // A file that holds nothing is no success of an import.
  if (reports == 0)
    return fail(QStringLiteral("В файле %1 нет отчетов для импорта: в нем нет ни одного учреждения (ORG) с "
                               "отчетом (REPORT).\rИмпорт файла не выполнен.")
                    .arg(m_.FFileName));
  // Institutions are written in document order. The first failure stops the import, and the caller
  // rolls back what was already written.
  for (pugi::xml_node org : m_.RootNode.children("ORG"))
    if (!organization(org)) return false;
  return true;
}

bool TXMLManager::Import::organization(pugi::xml_node org) {
  const QString orgCode = attr(org, "CODE");
  const qint64 orgId = dmDB->Organizations_GetIdByCode(orgCode);
  // An id of zero or below means the code is not in the institutions catalog.
  if (orgId <= 0)
    return fail(QStringLiteral("Учреждение с кодом \"%1\" (атрибут CODE элемента ORG) не найдено в справочнике учреждений.")
                    .arg(orgCode));
  const QString orgName = dmDB->Organizations_GetNameById(orgId);
  // Reset for each institution, so one institution's marks never start merges for another.
  marks_ = OrgMarks();
  QDate lastPeriod;
  for (pugi::xml_node rep : org.children("REPORT")) {
    if (!report(rep, orgId, orgCode, orgName)) return false;
    // Only reports actually written set reportId_. Skipped ones leave it 0 and do not move
    // lastPeriod, which the merges use as the period.
    if (reportId_ != 0) lastPeriod = period_;
  }
  // The merges report a failure by True.
  if (marks_.union773 && TUtils::Union773(orgId, lastPeriod)) return dbFailed();
  if (marks_.union723 && TUtils::Union723(orgId, lastPeriod)) return dbFailed();
  return true;
}

bool TXMLManager::Import::report(pugi::xml_node rep, qint64 orgId, const QString& orgCode, const QString& orgName) {
  // Cleared first, so an unselected report leaves 0 for organization() to see.
  reportId_ = 0;
  code_ = reportCode(rep);
  const QString fin = attr(rep, "FIN");
  if (!selected(code_, fin)) return true;

  // Position = rounded predProgress + rounded k*progress/total. E.g. predProgress 20, progress 50,
  // total 4, k 1 gives 20 + lround(12.5) = 20 + 13 = 33. std::max guards against division by zero.
  TUtils::Progress(int(std::lround(predProgress_)) + int(std::lround(k_ * progress_ / std::max(total_, 1))),
                   QStringLiteral("Выполняется сохранение данных файла XML для организации ") + orgName, QString(), true,
                   false);
  if (TUtils::ProgressStopped()) {
    // A cancel is marked so the caller rolls back without an error dialog.
    m_.FCancelled = true;
    return false;
  }
  ++k_;

  const qint64 reportId = dmDB->Catalog_GetIdByCode(QStringLiteral("REPORTS"), code_);
  if (reportId <= 0)
    return fail(QStringLiteral("Отчет с кодом \"%1\" (атрибут CODE элемента REPORT) не найден в справочнике отчетов.")
                    .arg(code_));
  // A type of 1 marks a multi-row report. Its SELECTCOLS text gives the columns passed to every
  // record's write, and an unknown column name refuses the file.
  const bool multiRow = dmDB->Catalog_GetTypeByCode(QStringLiteral("REPORTS"), code_) == 1;
  TFieldAttribEnumArray cols;
  if (multiRow) {
    const QString text =
        dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), reportId, QStringLiteral("SELECTCOLS"), false).toString();
    QStringList bad;
    if (!StrToAttribArray(text, cols, &bad))
      return fail(QStringLiteral("Отчет %1: в списке столбцов SELECTCOLS не известен столбец \"%2\".").arg(code_, bad.first()));
  }

  const QString periodText = attr(rep, "PERIOD");
  // period_ is used later for the year of catalog lookups, the fix-ups and the error locations.
  if (!ParseExchangeDate(periodText, &period_))
    return fail(QStringLiteral("Отчет %1: \"%2\" в атрибуте PERIOD не является датой.").arg(code_, periodText));
  formVer_ = attr(rep, "VER");

  // The ORGTYPE attribute wins when present. Otherwise the institution's ORGTYPE is used, and when
  // that is 0 it comes from the report's CATELSUBTYPE: 1 gives 1; 0, 2 and 3 give 2; anything else
  // gives 0. E.g. subtype 3 gives 2.
  int orgType = 0;
  if (rep.attribute("ORGTYPE")) {
    const QString refusal = readInteger(rep, "ORGTYPE", false, &orgType);
    if (!refusal.isEmpty()) return fail(QStringLiteral("Отчет %1: %2.").arg(code_, refusal));
  } else {
    orgType = dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), orgId, QStringLiteral("ORGTYPE"), false).toInt();
    if (orgType == 0) {
      const int sub =
          dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), reportId, QStringLiteral("CATELSUBTYPE"), false).toInt();
      orgType = sub == 1 ? 1 : (sub == 0 || sub == 2 || sub == 3) ? 2 : 0;
    }
  }

  const qint64 finId = dmDB->Catalog_GetIdByCode(QStringLiteral("FIN"), fin);
  if (finId <= 0)
    return fail(QStringLiteral("Отчет %1: вид финансового обеспечения с кодом \"%2\" (атрибут FIN) не найден в справочнике FIN.")
                    .arg(code_, fin));

  const double period = Variant::dayNumberOf(period_);
  const double accepted = dmDB->FormHeaders_GetDateAccept(orgId, period);
  // -1 means the report is not accepted. Any other value is the acceptance date, and the whole
  // import stops.
  if (accepted != -1)
    return fail(QStringLiteral("Внимание! Отчет по указанному ниже учреждению принят %1:\r%2 %3.\r\r"
                               "Импорт отчетов по этому учреждению не выполнен.")
                    .arg(Variant::dateTimeOfDayNumber(accepted).toString(QStringLiteral("dd.MM.yyyy")), orgCode, orgName));

  // The header is found or made, and its old rows are then removed, so the file's cells replace
  // the stored ones instead of adding to them.
  const qint64 headerId = dmDB->FormHeaders_Syn(orgId, reportId, period, finId, orgType);
  if (headerId == -1) return dbFailed();
  if ((multiRow ? dmDB->FormDataMR_RemAll(headerId) : dmDB->FormData_RemAll(headerId)) == -1) return dbFailed();
  // a consolidated report stays one (a file without the mark holds an entered one)
  if (!dmDB->FormHeaders_SetTotal(headerId, attr(rep, "ISTOTAL") == QLatin1String("1"))) return dbFailed();
  // The file's date and time and the current day number are stored on the header.
  if (dmDB->FormHeaders_SetDates(headerId, m_.fDateTime, Variant::dayNumberOf(QDateTime::currentDateTime()), -1) == -1)
    return dbFailed();
  // Set only once the header is ready; catalogId() and fixUp() read it for the rest of this
  // report.
  reportId_ = reportId;

  for (pugi::xml_node data : rep.children("DATA")) {
    QString metaCode = GetNamePart(attr(data, "CODE"));
    const QString metaName = attr(data, "NAME");
    int valType = 0;
    // Captures metaCode by reference, so a refusal names the cell code after any migration.
    const auto refused = [&](const QString& refusal) {
      return fail(QStringLiteral("Отчет %1, ячейка %2: %3.").arg(code_, metaCode, refusal));
    };
    if (const QString r = readInteger(data, "VALTYPE", false, &valType); !r.isEmpty()) return refused(r);
    // Report 63 from files of 1.0.057 or earlier: UF_113..UF_120 become UF_109..UF_116, e.g.
    // UF_115 becomes UF_111. The exact rebuild at 269 leaves forms such as UF_0113 unchanged.
    if (reportId == 63 && notLater(version_, "1.0.057")) {
      // UF_113 .. UF_120 moved down by four
      bool ok = false;
      const int n = metaCode.startsWith(QLatin1String("UF_")) ? metaCode.mid(3).toInt(&ok) : 0;
      if (ok && n >= 113 && n <= 120 && metaCode == QStringLiteral("UF_%1").arg(n))
        metaCode = QStringLiteral("UF_%1").arg(n - 4);
    }
    // The marks are set by any DATA element of these reports, but each merge runs once per
    // institution.
    if (reportId == 67 && notLater(version_, "1.0.114")) marks_.union773 = true;
    if (reportId == 124 && notLater(version_, "1.0.331")) marks_.union723 = true;

    // The cell definition is made by the value's own write.
    if (!multiRow) {
      // A single-row cell takes VALUEINT as a strict integer, and VALUEFLT as 0 when empty.
      int valueInt = 0;
      if (const QString r = readInteger(data, "VALUEINT", false, &valueInt); !r.isEmpty()) return refused(r);
      double valueFlt = 0;
      const QString flt = attr(data, "VALUEFLT");
      if (!flt.isEmpty() && !TryTextToFloat(flt, &valueFlt))
        return refused(QStringLiteral("\"%1\" в атрибуте VALUEFLT элемента DATA не является числом").arg(flt));
      if (dmDB->FormMetaData_Syn(reportId, headerId, metaCode, metaName, valType, attr(data, "VALUESTR"), valueInt,
                                 valueFlt) == -1)
        return dbFailed();
    } else {
      TFieldMR rec;
      // record() leaves its own message in FLastError; the report, period and cell are added to
      // it.
      if (!record(data, rec)) return fail(m_.FLastError + QStringLiteral(" (%1, ячейка %2)").arg(where(), metaCode));
      fixUp(rec);
      if (dmDB->FormMetaDataMR_Syn(reportId, headerId, metaCode, metaName, valType, rec, cols) == -1) return dbFailed();
    }
  }
  return true;
}

// The code is taken by value because the migrations below change it.
bool TXMLManager::Import::catalogId(TFieldAttribEnum a, QString code, qint64* id) {
  const TFieldMRDesc& desc = FieldAttribDescs[a];
  const int year = period_.year();
  // Only for files of exactly 1.0.381. The first code always gets 'a'. The second gets 'a' the
  // first time in an institution and 'c' after that.
  if (a == FLD_GOSUSL && CompareVersions(version_, QStringLiteral("1.0.381")) == 0) {
    if (code == QLatin1String("71007090220080250000")) {
      code += QLatin1Char('a');
    } else if (code == QLatin1String("71007090700050270000")) {
      code += marks_.firstGosusl ? QLatin1Char('c') : QLatin1Char('a');
      marks_.firstGosusl = true;
    }
  }
  // In KBK columns of files of 1.0.162 or earlier, the pair "ГО" becomes "Г0".
  if ((a == FLD_KBK || a == FLD_KBKD || a == FLD_KBKC) && notLater(version_, "1.0.162"))
    code.replace(QStringLiteral("ГО"), QStringLiteral("Г0"));

  // These columns are looked up for the year of the report period.
  const bool byYear = a == FLD_SUBSIDIC || a == FLD_CREASON || a == FLD_GOSUSL || a == FLD_ACCD || a == FLD_ACCC ||
                      a == FLD_ACCDFIN;
  // The key joins catalog, code, year (for year-bound columns) and report id (for CREASON) with
  // newlines, so the parts cannot run together. E.g. CREASON code X in 2020 for report 75 gives
  // "<catalog>\nX\n2020\n75".
  const QString key = QString::fromLatin1(desc.Sprav.data()) + QLatin1Char('\n') + code + QLatin1Char('\n') +
                      (byYear ? QString::number(year) : QString()) + QLatin1Char('\n') +
                      (a == FLD_CREASON ? QString::number(reportId_) : QString());
  auto it = ids_.constFind(key);
  if (it == ids_.constEnd()) {
    qint64 found = -1;
    if (a == FLD_SUBSIDIC || a == FLD_GOSUSL)
      found = dmDB->Catalog_GetIdByCodeAndYear(QString::fromLatin1(desc.Sprav.data()), code, year);
    else if (a == FLD_CREASON)
      found = dmDB->CReason_GetIdByCodeAndYear(reportId_, code, year);
    else if (a == FLD_ACCD || a == FLD_ACCC || a == FLD_ACCDFIN)
      found = dmDB->Account_GetIdByCodeAndYear(code, year);
    else
      found = dmDB->Catalog_GetIdByCode(QString::fromLatin1(desc.Sprav.data()), code);
    // Misses are cached too, so a missing code is asked of the database only once per file.
    it = ids_.insert(key, found);
  }
  if (*it <= 0)
    return fail(QStringLiteral("Код \"%1\" в атрибуте %2 не найден в справочнике %3%4")
                    .arg(code, QString::fromLatin1(desc.FldName.data()), QString::fromLatin1(desc.Sprav.data()),
                         byYear ? QStringLiteral(" за %1 год").arg(year) : QString()));
  *id = *it;
  return true;
}

// Columns are filled in attribute-enum order. A column without a name, or whose attribute is
// absent, is left as rec had it.
bool TXMLManager::Import::record(pugi::xml_node data, TFieldMR& rec) {
  for (int i = 0; i < FieldAttribCount; ++i) {
    const TFieldAttribEnum a = TFieldAttribEnum(i);
    const TFieldMRDesc& desc = FieldAttribDescs[i];
    if (desc.FldName.isEmpty()) continue;
    const pugi::xml_attribute at = data.attribute(desc.FldName.data());
    if (!at) continue;
    const QString text = qyv::xml::text(at);
    const QString column = QString::fromLatin1(desc.FldName.data());
    auto notOfType = [&](const QString& kind) {
      return fail(QStringLiteral("\"%1\" в атрибуте %2 элемента DATA не является %3").arg(text, column, kind));
    };
    if (!desc.Sprav.isEmpty()) {
      // No code: the column holds nothing.
      if (text.isEmpty()) continue;
      qint64 id = 0;
      if (!catalogId(a, text, &id)) return false;
      rec[a] = Variant(id);
    } else if (a == FLD_NUMGROUP || a == FLD_NUMSTR) {
      // floating in the file, an INTEGER column in the table
      int v = 0;
      // An empty value gives 0. Otherwise the text may be floating but must hold an integer, which
      // is then stored as a double.
      if (!text.isEmpty())
        if (const QString r = readInteger(data, desc.FldName.data(), true, &v); !r.isEmpty()) return fail(r);
      rec[a] = Variant(double(v));
    } else if (desc.FldType == FLDTYPE_DOUBLE) {
      double v = 0;
      if (!text.isEmpty() && !TryTextToFloat(text, &v)) return notOfType(QStringLiteral("числом"));
      rec[a] = Variant(v);
    } else if (text.isEmpty()) {
      // written for an empty value
    } else if (desc.FldType == FLDTYPE_INTEGER) {
      int v = 0;
      if (const QString r = readInteger(data, desc.FldName.data(), false, &v); !r.isEmpty()) return fail(r);
      rec[a] = Variant(v);
    } else if (desc.FldType == FLDTYPE_DATE) {
      QDate d;
      if (!ParseShortDate(text, QLatin1Char('.'), &d)) return notOfType(QStringLiteral("датой"));
      rec[a] = Variant::fromDate(d);
    } else {
      rec[a] = Variant(text);
    }
  }
  return true;
}

void TXMLManager::Import::fixUp(TFieldMR& rec) const {
  const qint64 r = reportId_;
  // Every rule below keys on the report id and, for some, on the form version, the period or this
  // group.
  const int group = rec[FLD_NUMGROUP].toInt();
  // Fills CODESTR by group only when it is empty. E.g. report 130 with group 3 gets 821; a group
  // not listed is left alone.
  auto codeStrByGroup = [&](std::initializer_list<std::pair<int, double>> codes) {
    if (!isEmpty(rec[FLD_CODESTR])) return;
    for (const auto& [g, code] : codes)
      if (group == g) rec[FLD_CODESTR] = Variant(code);
  };
  const bool laterThan001 = CompareVersions(formVer_, QStringLiteral("001")) > 0;
  // Debt forms whose form version is later than 001 and not the other form's version: rows outside
  // group 3 lose YEAR and DATE1, and an empty DEALTYPE becomes 2.
  if ((ShippedForms::IsDebtForm169(r) && CompareVersions(formVer_, QStringLiteral("769")) != 0 && laterThan001) ||
      (ShippedForms::IsDebtForm769(r) && CompareVersions(formVer_, QStringLiteral("169")) != 0 && laterThan001)) {
    if (group != 3) {
      if (!isEmpty(rec[FLD_YEAR])) rec[FLD_YEAR] = Variant();
      if (!isEmpty(rec[FLD_DATE1])) rec[FLD_DATE1] = Variant();
    }
    if (isEmpty(rec[FLD_DEALTYPE])) rec[FLD_DEALTYPE] = Variant(qint64(2));
  }
  if (r == 75 || r == 82) codeStrByGroup({{1, 201}, {2, 511}});
  if (r == 130 || r == 131) codeStrByGroup({{1, 201}, {2, 811}, {3, 821}, {4, 831}, {5, 851}, {6, 861}});
  if (r == 125 || r == 126) codeStrByGroup({{1, 9000}, {2, 9900}});
  // Reports 94 and 95 with an empty CODESTR are split by the second character of the ACCD account
  // code. Below "3" gives group 1 and code 100, otherwise group 2 and code 200. With no account
  // the code is empty, which sorts below "3" and gives group 1.
  if ((r == 94 || r == 95) && CompareVersions(formVer_, QStringLiteral("773")) != 0 &&
      CompareVersions(formVer_, QStringLiteral("173")) != 0 && isEmpty(rec[FLD_CODESTR])) {
    const qint64 acc = rec[FLD_ACCD].toInt64();
    const QString code = acc > 0 ? dmDB->Catalog_GetCodeById(QStringLiteral("ACCOUNT"), acc) : QString();
    const bool first = code.mid(1, 1) < QLatin1String("3");
    rec[FLD_NUMGROUP] = Variant(first ? 1.0 : 2.0);
    rec[FLD_CODESTR] = Variant(first ? 100.0 : 200.0);
  }
  if (r == 87 && isEmpty(rec[FLD_KBK])) rec[FLD_KOSGU] = Variant(qint64(0));
  if (r == ShippedForms::Form0503127 && period_.year() > 2015 && !isEmpty(rec[FLD_KOSGU])) rec[FLD_KOSGU] = Variant(qint64(0));
  if (r == 75 && period_.year() > 2015 && !isEmpty(rec[FLD_KVR])) rec[FLD_KOSGU] = Variant(qint64(0));
  // Report 75 for December 2019: a CODESTR of 910 becomes 800.
  if (r == 75 && period_.year() == 2019 && period_.month() == 12 && !isEmpty(rec[FLD_CODESTR]) &&
      rec[FLD_CODESTR].toDouble() == 910)
    rec[FLD_CODESTR] = Variant(800.0);
}

bool TXMLManager::ExecuteXMLDocumentToDB(const TXMLImportScope& Scope, const QStringList* SelectedReports,
                                         double Progress, double PredProgress) {
  FLastError.clear();
  FCancelled = false;
  // Without a data module or a loaded document nothing is tried, and the error is shown at once.
  if (!dmDB || !RootNode) {
    FLastError = QStringLiteral("Документ XML не загружен");
    TUtils::ErrorDialog(FLastError, QStringLiteral("Ошибка"));
    return false;
  }
  qyv::fb::Transaction& tra = dmDB->IBTransactionExecute;
  // The flag is raised for the whole import and restored afterwards, whether the import succeeds,
  // fails or throws.
  const bool savedNoStartEnd = dmDB->NoStartEndTransaction;
  dmDB->NoStartEndTransaction = true;
  bool ok = false;
  try {
    // The whole file goes through one transaction, which is committed only when run() succeeds.
    dmDB->StartExecuteTransaction();
    ok = Import(*this, Scope, SelectedReports, Progress, PredProgress).run();
    if (ok) tra.commit();
  } catch (const std::exception& e) {
    // A thrown exception counts as a failure, and its text becomes the message.
    ok = false;
    FLastError = QString::fromUtf8(e.what());
  }
  // A rollback's own exception is ignored, so FLastError keeps the first cause.
  if (!ok && tra.active()) {
    try {
      tra.rollback();
    } catch (const std::exception&) {
    }
  }
  dmDB->NoStartEndTransaction = savedNoStartEnd;
  // A cancelled import rolls back silently; every other failure is shown.
  if (!ok && !FCancelled) TUtils::ErrorDialog(FLastError, QStringLiteral("Ошибка"));
  return ok;
}
