#pragma once
// Packing and unpacking of zip archives (no passwords).
#include <QByteArray>
#include <QString>
#include <QStringList>

// Limits that an archive must keep to be unpacked at all.
struct TUnzipLimits {
  qint64 maxArchiveBytes = qint64(1) << 30;   // the archive file
  qint64 maxTotalBytes = qint64(4) << 30;     // all entries unpacked
  qint64 maxEntries = 65535;
};

// Extracts every entry of the archive into Folder (created when missing) under
// the entries' stored relative paths, "\" counting as a separator too. Every
// entry is checked before anything is written: an absolute or drive name, a
// ".." part, a link or special entry, an encrypted entry or an archive beyond
// the limits makes it fail, and nothing is ever written outside Folder. False
// with the reason in *error on any failure.
bool UnzipAll(const QString& ArchiveName, const QString& Folder, QString* error = nullptr,
              const TUnzipLimits& limits = TUnzipLimits());

// Reads the entry stored at the top of the archive under EntryName (names
// compared without regard to case) into *data; no other entry is read. Every
// entry is checked as UnzipAll checks it, and a hostile one refuses the whole
// archive. The entry may hold at most limits.maxTotalBytes, as stated and as
// inflated. False with the reason in *error; *data is then empty.
bool ReadZipEntry(const QString& ArchiveName, const QString& EntryName, QByteArray* data, QString* error = nullptr,
                  const TUnzipLimits& limits = TUnzipLimits());

// Builds the archive from the listed files, each stored under its bare file
// name in list order. Two files with the same bare name make it fail. When the
// archive was built and DeleteSources is set, the files are removed with
// DeleteFileForced (failures to remove are ignored). False with the reason in
// *error on any failure; the sources are then kept and no archive is left.
bool ZipFiles(const QString& ArchiveName, const QStringList& Files, bool DeleteSources, QString* error = nullptr);
