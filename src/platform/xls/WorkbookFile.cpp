#include "platform/xls/WorkbookFile.h"
#include "platform/DiskFull.h"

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
  s.entries.resize(2);
  s.entries[0].entry = newRootEntry(1);
  s.entries[1].entry = newStreamEntry(QStringLiteral("Workbook"));
  s.entries[1].data = stream;
  s.workbook = 1;
  return s;
}

bool putSheet(WorkbookSource& source, const SheetData& sheet, QString& error) {
  WorkbookWriter w;
  if (!w.open(source.stream(), error)) return false;
  w.put(sheet);
  w.finish(source.entries[static_cast<size_t>(source.workbook)]);
  return true;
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
  QSaveFile f(path);
  auto reason = [&] {
    switch (f.error()) {
      case QFileDevice::PermissionsError:
      case QFileDevice::OpenError: return QStringLiteral("нет прав на запись в папку");
      default: return qyv::FileErrorText(f);
    }
  };
  // Written piece by piece: a large stream goes to the file from where it
  // was made, not through a copy of the whole file.
  // A full disk is told in the one message that names the file.
  auto failWrite = [&] {
    if (f.error() != QFileDevice::ResourceError) return fail(reason());
    message = qyv::DiskFullMessage(fi.absoluteFilePath());
    return false;
  };
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failWrite();
  // A write may take part of the bytes without an error (the last room on
  // the disk): the rest is written until it fails with its reason.
  const auto writeAll = [&f](const char* p, qint64 n) {
    for (qint64 w = 0; n > 0; p += w, n -= w)
      if ((w = f.write(p, n)) <= 0) return false;
    return true;
  };
  if (!writeCompoundFile(source.entries, writeAll)) {
    failWrite();  // the reason first: cancelling replaces it
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) return failWrite();
  message.clear();
  return true;
}

}  // namespace qyv::xls
