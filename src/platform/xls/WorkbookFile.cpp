#include "platform/xls/WorkbookFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qyv::xls {

ReadResult readWorkbookSource(const QString& path, WorkbookSource& out) {
  out = WorkbookSource();
  Workbook wb;  // the file must be a workbook the reader takes
  ReadResult r = readWorkbookFile(path, wb);
  if (!r.ok()) return r;
  QFile f(path);
  CompoundFile cf;
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !cf.open(f)) {
    r.status = ReadStatus::CannotOpen;
    r.message = QStringLiteral("Не удалось открыть файл \"%1\".").arg(QFileInfo(path).fileName());
    return r;
  }
  for (size_t i = 0; i < cf.entries().size(); ++i) {
    CompoundStream s;
    s.entry = cf.entries()[i];
    if (s.entry.type == 2 && !cf.readStream(static_cast<int>(i), s.data)) {
      r.status = ReadStatus::Damaged;
      r.message = QStringLiteral("Файл \"%1\" поврежден: %2.").arg(QFileInfo(path).fileName(), cf.errorDetail());
      out = WorkbookSource();
      return r;
    }
    if (out.workbook < 0 && s.entry.type == 2 && s.entry.name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0)
      out.workbook = static_cast<int>(i);
    out.entries.push_back(std::move(s));
  }
  return r;
}

WorkbookSource newWorkbookSource(const QByteArray& stream) {
  WorkbookSource s;
  s.entries.push_back({newRootEntry(1), {}});
  s.entries.push_back({newStreamEntry(QStringLiteral("Workbook")), stream});
  s.workbook = 1;
  return s;
}

bool saveWorkbookSource(const QString& path, const WorkbookSource& source, QString& message) {
  const QFileInfo fi(path);
  auto fail = [&](const QString& why) {
    message = QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(fi.fileName(), why);
    return false;
  };
  if (fi.isDir()) return fail(QStringLiteral("на его месте находится папка"));
  // The owner's write bit, not the access the current user has: a file made
  // read-only stays so for an administrator too.
  if (fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner))
    return fail(QStringLiteral("файл доступен только для чтения"));
  if (!fi.absoluteDir().exists()) return fail(QStringLiteral("нет папки %1").arg(fi.absolutePath()));
  const QByteArray bytes = buildCompoundFile(source.entries);
  QSaveFile f(path);
  auto reason = [&] {
    switch (f.error()) {
      case QFileDevice::ResourceError: return QStringLiteral("недостаточно места на диске");
      case QFileDevice::PermissionsError:
      case QFileDevice::OpenError: return QStringLiteral("нет прав на запись в папку");
      default: return QStringLiteral("ошибка записи (%1)").arg(f.errorString());
    }
  };
  if (!f.open(QIODevice::WriteOnly)) return fail(reason());
  if (f.write(bytes) != bytes.size()) {
    const QString why = reason();
    f.cancelWriting();
    return fail(why);
  }
  if (!f.commit()) return fail(reason());
  message.clear();
  return true;
}

}  // namespace qyv::xls
