// The exchange XML document: building, saving and loading.
#include "exchange/XMLManager.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/FieldAttrib.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/FileUtils.h"
#include "core/base/ZipUtils.h"
#include "platform/DiskFull.h"
#include "platform/Variant.h"
#include "platform/xml/XmlDocument.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

TXMLManager* gXMLManager = nullptr;

namespace {

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// Fifteen significant digits with the program's decimal separator; an
// exponent as "1E20" or "1E-5".
QString floatText(double v) {
  // Negative zero also equals 0, so it is written "0" rather than "-0".
  if (v == 0) return QStringLiteral("0");
  QString s = QString::number(v, 'g', 15);
  const qsizetype e = s.indexOf(QLatin1Char('e'));
  // The number after "e" loses its plus sign and leading zeros through toInt. Example: "1e+20"
  // becomes "1E20" and "1e-05" becomes "1E-5".
  if (e >= 0) s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
  // Example: 1.5 with a comma separator gives "1,5"; the exponent has no point, so it is
  // untouched.
  s.replace(QLatin1Char('.'), qyv::formatSettings().decimalSeparator);
  return s;
}

// A column's value as the file writes it (its type from the descriptor).
QString columnText(const TFieldMRDesc& desc, const Variant& v) {
  // An empty variant is written as empty text whatever the column type.
  if (v.isEmpty()) return QString();
  switch (desc.FldType) {
    case FLDTYPE_INTEGER: return QString::number(v.toInt64());
    case FLDTYPE_DOUBLE: return floatText(v.toDouble());
    case FLDTYPE_DATE: return dateText(v.toDate());
    default: return v.toString();
  }
}

void setAttr(pugi::xml_node node, const char* name, const QString& value) {
  // An existing attribute is overwritten rather than appended, so a name never appears twice on
  // one element.
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  qyv::xml::setText(a, value);
}

}  // namespace

void TXMLManager::CreateXMLDocument() {
  // The node fields point into the old document, so they are cleared together with it.
  xmlDoc.reset();
  RootNode = OrgNode = ReportNode = pugi::xml_node();
}

void TXMLManager::AddRootTag() {
  RootNode = xmlDoc.append_child("QYV");
  setAttr(RootNode, "VER", gSession ? gSession->PrgVersion : QString());
}

void TXMLManager::AddOrganizationTag(const QString& Code, const QString& Name) {
  // Each institution is appended under the root; the following report tags go under the latest
  // one.
  OrgNode = RootNode.append_child("ORG");
  setAttr(OrgNode, "CODE", Code);
  setAttr(OrgNode, "NAME", Name);
}

void TXMLManager::AddReportTag(const QString& Code, const QString& Name, const QDate& Period, const QString& Fin,
                               const QString& OrgType, const QString& Ver, const QDate& Today, bool Consolidated) {
  ReportNode = OrgNode.append_child("REPORT");
  setAttr(ReportNode, "CODE", Code);
  setAttr(ReportNode, "NAME", Name);
  setAttr(ReportNode, "PERIOD", dateText(Period));
  setAttr(ReportNode, "FIN", Fin);
  setAttr(ReportNode, "ORGTYPE", OrgType);
  setAttr(ReportNode, "VER", Ver);
  setAttr(ReportNode, "TODAY", dateText(Today));
  // last and only when set: a reader that does not know it reads the sheet
  // as an entered one, and a file of entered reports is as it always was
  if (Consolidated) setAttr(ReportNode, "ISTOTAL", QStringLiteral("1"));
}

void TXMLManager::AddDataTag_Common(const QString& Code, const QString& Name, int ValType, const QString& ValueStr,
                                    int ValueInt, double ValueFlt) {
  // A text is written even when empty, but an integer or floating value of zero leaves no DATA
  // element at all.
  const bool written = ValType == STR || (ValType == INT && ValueInt != 0) || (ValType == FLT && ValueFlt != 0);
  if (!written) return;
  pugi::xml_node n = ReportNode.append_child("DATA");
  setAttr(n, "CODE", Code);
  setAttr(n, "NAME", Name);
  setAttr(n, "VALTYPE", QString::number(ValType));
  setAttr(n, "VALUESTR", ValueStr);
  // All three value attributes are written whatever ValType says.
  setAttr(n, "VALUEINT", QString::number(ValueInt));
  setAttr(n, "VALUEFLT", floatText(ValueFlt));
}

void TXMLManager::AddDataTag_MR(const QString& Code, const QString& Name, int ValType, const TFieldMR& FieldMR) {
  pugi::xml_node n = ReportNode.append_child("DATA");
  setAttr(n, "CODE", Code);
  setAttr(n, "NAME", Name);
  setAttr(n, "VALTYPE", QString::number(ValType));
  // Descriptor a describes FieldMR[a]; descriptors without a name are not written.
  for (int a = 0; a < FieldAttribCount; ++a) {
    const TFieldMRDesc& desc = FieldAttribDescs[a];
    if (desc.FldName.isEmpty()) continue;
    const Variant& v = FieldMR[a];
    QString text;
    if (!desc.Sprav.isEmpty()) {
      // A column backed by a catalog is skipped when it is empty or zero; otherwise its id is
      // written as the catalog's code.
      if (IsEmptyOrZero(v, false)) continue;
      text = ReportCatalog().CodeById(desc.Sprav, v.toInt64());
    } else {
      // Null: the column is not among the report's columns.
      if (v.isNull()) continue;
      text = columnText(desc, v);
    }
    // Two columns sharing a name: the later one's value, in the earlier place.
    setAttr(n, desc.FldName.data(), text);
  }
}

bool TXMLManager::SaveXMLDocumentToFile(const QString& Path) {
  FLastError.clear();
  // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as it
  // was.
  QSaveFile f(Path);
  if (!f.open(QIODevice::WriteOnly) || f.write(qyv::xml::writeDocument(xmlDoc)) < 0 || !f.commit()) {
    FLastError = qyv::FileErrorMessage(f, Path, QStringLiteral("Ошибка записи файла %1: %2").arg(Path, qyv::FileErrorText(f)));
    return false;
  }
  return true;
}

bool TXMLManager::LoadXMLDocumentFromFile(const QString& Path) {
  FLastError.clear();
  // Reset first, so any failure below leaves an empty document with no stale nodes.
  CreateXMLDocument();
  FFileName = QFileInfo(Path).fileName();
  if (!QFileInfo(Path).isFile()) {
    FLastError = QStringLiteral("Файл %1 не найден").arg(Path);
    return false;
  }
  bool ok = false;
  // fDateTime comes from the file on disk, the archive itself for a zip.
  fDateTime = GetFileDateTime(Path, &ok, &FLastError);
  if (!ok) return false;
  QByteArray bytes;
  // The extension is compared without regard to case; the entry name is the file name less ".zip".
  // Example: "a.xml.zip" reads the entry "a.xml".
  if (Path.right(4).toUpper() == QLatin1String(".ZIP")) {
    FFileName.chop(4);
    TUnzipLimits limits;
    limits.maxTotalBytes = qyv::xml::kMaxDocumentBytes;
    if (!ReadZipEntry(Path, FFileName, &bytes, &FLastError, limits)) return false;
  } else {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) {
      FLastError = QStringLiteral("Не удалось открыть файл %1: %2").arg(Path, qyv::FileErrorText(f));
      return false;
    }
    // The size is checked before reading, so an oversized file is never read into memory.
    if (f.size() > qyv::xml::kMaxDocumentBytes) {
      FLastError = QStringLiteral("Файл %1 слишком велик").arg(Path);
      return false;
    }
    bytes = f.readAll();
  }
  QString error;
  if (!qyv::xml::readDocument(bytes, xmlDoc, &error)) {
    FLastError = QStringLiteral("Файл %1 не является правильным документом XML: %2").arg(FFileName, error);
    return false;
  }
  RootNode = xmlDoc.document_element();
  if (qstrcmp(RootNode.name(), "QYV") != 0) {
    FLastError = QStringLiteral("Файл %1 не является файлом обмена: его корневой элемент %2, а не QYV")
                     .arg(FFileName, QString::fromUtf8(RootNode.name()));
    // A document with another root is dropped, so RootNode never points into foreign content.
    CreateXMLDocument();
    return false;
  }
  return true;
}

QString TXMLManager::FileVersion() const {
  const pugi::xml_attribute v = RootNode.attribute("VER");
  return v ? qyv::xml::text(v) : QStringLiteral("1.0.000");
}

bool TXMLManager::ReportSelected(const QStringList& List, const QString& Code, const QString& Fin) {
  for (const QString& entry : List) {
    // Example: "F1;2" selects the sheet of F1 with fin "2" but not the one with "3"; "F1;" has an
    // empty fin and selects all of them.
    if (entry.contains(QLatin1Char(';'))) {
      const QString fin = TUtils::ExtractWord(entry, QLatin1Char(';'), 2);
      if (TUtils::ExtractWord(entry, QLatin1Char(';'), 1) == Code && (fin.isEmpty() || fin == Fin)) return true;
    } else if (entry == Code) {
      return true;
    }
  }
  return false;
}

namespace {

// The numbers of a dotted version; false when a field is no number.
bool versionFields(const QString& v, QList<qint64>* fields) {
  const QStringList parts = v.split(QLatin1Char('.'));
  for (const QString& p : parts) {
    // Each field holds 1 to 9 digits and nothing else, so toLongLong cannot overflow; "1..2",
    // "1.a" and "-1" all fail.
    if (p.isEmpty() || p.size() > 9) return false;
    for (QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    fields->append(p.toLongLong());
  }
  return true;
}

}  // namespace

int CompareVersions(const QString& A, const QString& B) {
  QList<qint64> a, b;
  // If either text is not a dotted version, plain QString comparison decides.
  if (!versionFields(A, &a) || !versionFields(B, &b)) return A.compare(B);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    // A missing field counts as 0, so "1.0" equals "1.0.0". Example: "10.0.000" against "9.9.999"
    // stops at the first field, where 10 > 9 gives 1.
    const qint64 x = a.value(i), y = b.value(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ParseExchangeDate(const QString& Text, QDate* Date) {
  // The separators are tried in the order ".", "-", "/", and the first one the text contains is
  // passed to ParseShortDate.
  for (QChar sep : {QLatin1Char('.'), QLatin1Char('-'), QLatin1Char('/')})
    if (Text.contains(sep)) return ParseShortDate(Text, sep, Date);
  return false;
}
