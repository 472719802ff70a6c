/*
 * Unpacks zip archives into a folder, reads one entry into memory, and packs files into a new
 * archive, through libzip. Opening checks the archive's file size and entry count against the
 * limits; checkEntry turns each entry into an Entry with safe path parts and a stated size.
 * UnzipAll checks every entry and sums the sizes before it creates any folder, then writes folders
 * and files below the canonical target, refusing links on the way. Data reading stops at each
 * entry's stated size, so the sums checked at the start bound what is written.
 */
#include "core/base/ZipUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/base/FileUtils.h"

namespace {

QByteArray native(const QString& s) { return QFile::encodeName(s); }

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Reads errno when called, so it must follow the failing call directly.
QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// One entry, checked and ready to be written.
struct Entry {
  // The entry's position in the archive, used to open its data.
  zip_uint64_t index = 0;
  QStringList parts;  // path parts under the target folder
  bool folder = false;
  zip_uint64_t size = 0;
  time_t mtime = 0;
  // Set only when libzip reports a time for the entry.
  bool hasMtime = false;
  // Set from the unix mode bits only.
  bool executable = false;
};

// Splits a stored name into safe parts; empty result with the reason on a bad name.
QStringList safeParts(const QString& stored, QString* reason) {
  QString name = stored;
  // "a\\..\\b" becomes "a/../b" and is then refused for its ".." part.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty()) {
    *reason = QStringLiteral("пустое имя");
    return {};
  }
  if (name.startsWith(QLatin1Char('/'))) {
    *reason = QStringLiteral("абсолютный путь");
    return {};
  }
  const QStringList raw = name.split(QLatin1Char('/'));
  // Only the first part is checked for ':': "C:/x" is refused, "dir/a:b" is not.
  if (raw.first().contains(QLatin1Char(':'))) {
    *reason = QStringLiteral("имя диска");
    return {};
  }
  QStringList parts;
  for (const QString& p : raw) {
    // Empty and "." parts are dropped: "./a//b/" gives [a, b], and "./" gives no parts at all.
    if (p.isEmpty() || p == QLatin1String(".")) continue;
    if (p == QLatin1String("..")) {
      *reason = QStringLiteral("выход за пределы папки");
      return {};
    }
    // A NUL would cut the native path short.
    if (p.contains(QChar(0))) {
      *reason = QStringLiteral("недопустимый символ");
      return {};
    }
    parts << p;
  }
  if (parts.isEmpty()) *reason = QStringLiteral("пустое имя");
  return parts;
}

// Creates the folders of parts[0..count) under root, refusing links and files
// on the way, so that nothing can lead out of root.
bool makeFolders(const QString& root, const QStringList& parts, qsizetype count, QString* error) {
  QString path = root;
  for (qsizetype i = 0; i < count; ++i) {
    path += QLatin1Char('/') + parts.at(i);
    const QByteArray p = native(path);
    struct stat st;
    // lstat does not follow links, so a link to a folder counts as a link and is refused.
    if (::lstat(p.constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      setError(error, QStringLiteral("Невозможно создать папку %1: на её месте находится файл или ссылка").arg(path));
      return false;
    }
    if (::mkdir(p.constData(), 0755) != 0) {
      setError(error, QStringLiteral("Невозможно создать папку %1: %2").arg(path, sysError()));
      return false;
    }
  }
  return true;
}

// Reads the entry's data in chunks into the sink; the size the archive
// states is the cap, whatever the data say. False with the reason.
bool readEntryData(zip_t* za, const Entry& e, const std::function<bool(const char*, zip_int64_t, QString*)>& sink,
                   QString* reason) {
  // Flags 0: the data come decompressed.
  zip_file_t* zf = zip_fopen_index(za, e.index, 0);
  if (!zf) {
    *reason = QString::fromUtf8(zip_strerror(za));
    return false;
  }
  bool ok = true;
  zip_uint64_t total = 0;
  std::vector<char> buf(1 << 16);
  while (ok) {
    const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
    if (n < 0) {
      ok = false;
      *reason = QString::fromUtf8(zip_file_strerror(zf));
      break;
    }
    if (n == 0) break;
    total += zip_uint64_t(n);
    // Stated 100 bytes, first chunk 150: total 150 > 100 is refused before the sink sees the
    // chunk, so no more than the stated size is ever written.
    if (total > e.size) {
      ok = false;
      *reason = QStringLiteral("данные больше указанного размера");
      break;
    }
    ok = sink(buf.data(), n, reason);
  }
  // Too little data fails as well; an entry stated at 0 bytes must give none.
  if (ok && total != e.size) {
    ok = false;
    *reason = QStringLiteral("данные меньше указанного размера");
  }
  zip_fclose(zf);
  return ok;
}

bool writeEntry(zip_t* za, const Entry& e, const QString& root, QString* error) {
  // All parts but the last are folders; a file at the top level needs none.
  if (!makeFolders(root, e.parts, e.parts.size() - 1, error)) return false;
  const QString path = root + QLatin1Char('/') + e.parts.join(QLatin1Char('/'));
  const QByteArray p = native(path);
  struct stat st;
  if (::lstat(p.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      setError(error, QStringLiteral("Невозможно записать файл %1: на его месте находится папка").arg(path));
      return false;
    }
    // A link in the way is replaced, never followed.
    if (S_ISLNK(st.st_mode) && ::unlink(p.constData()) != 0) {
      setError(error, QStringLiteral("Невозможно записать файл %1: %2").arg(path, sysError()));
      return false;
    }
  }
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        e.executable ? 0755 : 0644);
  if (fd < 0) {
    setError(error, QStringLiteral("Невозможно записать файл %1: %2").arg(path, sysError()));
    return false;
  }
  QString reason;
  bool ok = readEntryData(
      za, e,
      [fd](const char* data, zip_int64_t n, QString* why) {
        // Short writes are continued and EINTR retried until all n bytes are written.
        for (zip_int64_t done = 0; done < n;) {
          const ssize_t w = ::write(fd, data + done, std::size_t(n - done));
          if (w < 0) {
            if (errno == EINTR) continue;
            *why = sysError();
            return false;
          }
          done += w;
        }
        return true;
      },
      &reason);
  if (ok && e.hasMtime) {
    // Access and change times both become the entry's time, only after the data were written; a
    // failure here is not reported.
    const struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
    ::futimens(fd, times);
  }
  // A close error counts only when nothing failed before, so the first reason is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = sysError();
  }
  if (!ok) setError(error, QStringLiteral("Ошибка распаковки файла %1: %2").arg(path, reason));
  return ok;
}

struct Archive {
  // Discards the archive on scope exit, so every early return closes it.
  zip_t* za = nullptr;
  ~Archive() {
    if (za) zip_discard(za);
  }
};

// Opens the archive for reading within the limits of its file.
bool openArchive(const QString& ArchiveName, const TUnzipLimits& limits, Archive& a, QString* error) {
  const QFileInfo info(ArchiveName);
  if (!info.isFile()) {
    setError(error, QStringLiteral("Архив %1 не найден").arg(ArchiveName));
    return false;
  }
  // Checked before libzip reads the archive at all.
  if (info.size() > limits.maxArchiveBytes) {
    setError(error, QStringLiteral("Архив %1 слишком велик").arg(ArchiveName));
    return false;
  }
  int zerr = 0;
  a.za = zip_open(native(ArchiveName).constData(), ZIP_RDONLY, &zerr);
  if (!a.za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, zerr);
    setError(error, QStringLiteral("Невозможно открыть архив %1: %2").arg(ArchiveName, QString::fromUtf8(zip_error_strerror(&ze))));
    zip_error_fini(&ze);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(a.za, 0);
  // A negative count is a libzip error and is refused with the same message.
  if (count < 0 || count > limits.maxEntries) {
    setError(error, QStringLiteral("Архив %1 содержит слишком много элементов").arg(ArchiveName));
    return false;
  }
  return true;
}

// Reads and checks the description of entry i: its name, kind, encryption,
// method and stated size. False with the reason.
bool checkEntry(zip_t* za, zip_uint64_t i, const QString& ArchiveName, Entry& e, QString* error) {
  zip_stat_t st;
  // Without a name the entry cannot be placed, so it is refused.
  if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
    setError(error, QStringLiteral("Архив %1 повреждён: %2").arg(ArchiveName, QString::fromUtf8(zip_strerror(za))));
    return false;
  }
  const QString stored = QString::fromUtf8(st.name);
  auto refuse = [&](const QString& why) {
    setError(error, QStringLiteral("Недопустимый элемент архива %1: \"%2\" (%3)").arg(ArchiveName, stored, why));
    return false;
  };
  e.index = i;
  QString reason;
  e.parts = safeParts(stored, &reason);
  if (e.parts.isEmpty()) return refuse(reason);
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(za, e.index, 0, &opsys, &attributes);
  // Only entries made on a unix system carry a file type and mode, in the upper 16 bits of the
  // attributes; the others are taken as plain files or folders, not executable.
  if (opsys == ZIP_OPSYS_UNIX) {
    const mode_t mode = mode_t(attributes >> 16);
    const mode_t type = mode & S_IFMT;
    if (type == S_IFLNK) return refuse(QStringLiteral("ссылка"));
    // A type of 0, none stored, is allowed.
    if (type != 0 && type != S_IFREG && type != S_IFDIR) return refuse(QStringLiteral("особый файл"));
    e.executable = (mode & 0111) != 0;
  }
  // Whether an entry is a folder follows from its stored name's last character, not from its mode.
  e.folder = stored.endsWith(QLatin1Char('/')) || stored.endsWith(QLatin1Char('\\'));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return refuse(QStringLiteral("зашифрован"));
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    return refuse(QStringLiteral("неизвестный метод сжатия"));
  // A stated size is required, since reading caps the data at it.
  if (!(st.valid & ZIP_STAT_SIZE)) return refuse(QStringLiteral("размер неизвестен"));
  e.size = st.size;
  e.hasMtime = (st.valid & ZIP_STAT_MTIME) != 0;
  e.mtime = st.mtime;
  return true;
}

}  // namespace

bool UnzipAll(const QString& ArchiveName, const QString& Folder, QString* error, const TUnzipLimits& limits) {
  Archive a;
  if (!openArchive(ArchiveName, limits, a, error)) return false;
  const zip_int64_t count = zip_get_num_entries(a.za, 0);
  std::vector<Entry> entries;
  entries.reserve(std::size_t(count));
  qint64 totalBytes = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    Entry e;
    if (!checkEntry(a.za, zip_uint64_t(i), ArchiveName, e, error)) return false;
    // Each size is checked alone first so that a huge value cannot wrap when converted and added.
    // With a limit of 100, sizes 60 and 50 give 110 and are refused before anything is written.
    if (e.size > zip_uint64_t(limits.maxTotalBytes) || (totalBytes += qint64(e.size)) > limits.maxTotalBytes) {
      setError(error, QStringLiteral("Архив %1 слишком велик для распаковки").arg(ArchiveName));
      return false;
    }
    entries.push_back(std::move(e));
  }

  // The target is created only after every entry has passed.
  if (!QDir().mkpath(Folder)) {
    setError(error, QStringLiteral("Невозможно создать папку %1").arg(Folder));
    return false;
  }
  // The canonical path resolves links in Folder itself; entries then reach only below it through
  // makeFolders and writeEntry.
  const QString root = QFileInfo(Folder).canonicalFilePath();
  if (root.isEmpty() || !QFileInfo(root).isDir()) {
    setError(error, QStringLiteral("Невозможно создать папку %1").arg(Folder));
    return false;
  }
  for (const Entry& e : entries) {
    // Entries are written in archive order; a failure stops there, with the earlier ones already
    // written.
    if (e.folder ? !makeFolders(root, e.parts, e.parts.size(), error) : !writeEntry(a.za, e, root, error))
      return false;
  }
  return true;
}

bool ReadZipEntry(const QString& ArchiveName, const QString& EntryName, QByteArray* data, QString* error,
                  const TUnzipLimits& limits) {
  // Cleared first, so data is empty after any failure.
  data->clear();
  Archive a;
  if (!openArchive(ArchiveName, limits, a, error)) return false;
  const zip_int64_t count = zip_get_num_entries(a.za, 0);
  std::optional<Entry> wanted;
  for (zip_int64_t i = 0; i < count; ++i) {
    Entry e;
    if (!checkEntry(a.za, zip_uint64_t(i), ArchiveName, e, error)) return false;
    // Only a top-level file matches, names compared in any case, and the first match wins; every
    // entry is still checked, so one bad entry anywhere fails the read. "Readme.TXT" matches
    // "readme.txt"; "docs/readme.txt" does not.
    if (!wanted && !e.folder && e.parts.size() == 1 && e.parts.first().compare(EntryName, Qt::CaseInsensitive) == 0)
      wanted = std::move(e);
  }
  if (!wanted) {
    setError(error, QStringLiteral("В архиве %1 нет файла %2").arg(ArchiveName, EntryName));
    return false;
  }
  if (wanted->size > zip_uint64_t(limits.maxTotalBytes)) {
    setError(error, QStringLiteral("Архив %1 слишком велик для распаковки").arg(ArchiveName));
    return false;
  }
  QByteArray out;
  // The stated size is bounded by the limit checked above.
  out.reserve(qsizetype(wanted->size));
  QString reason;
  if (!readEntryData(
          a.za, *wanted,
          [&out](const char* chunk, zip_int64_t n, QString*) {
            out.append(chunk, qsizetype(n));
            return true;
          },
          &reason)) {
    setError(error, QStringLiteral("Ошибка распаковки файла %1 из архива %2: %3").arg(EntryName, ArchiveName, reason));
    return false;
  }
  *data = std::move(out);
  return true;
}

bool ZipFiles(const QString& ArchiveName, const QStringList& Files, bool DeleteSources, QString* error) {
  if (Files.isEmpty()) {
    setError(error, QStringLiteral("Нет файлов для упаковки в архив %1").arg(ArchiveName));
    return false;
  }
  QSet<QString> names;
  for (const QString& f : Files) {
    const QFileInfo fi(f);
    if (!fi.isFile()) {
      setError(error, QStringLiteral("Файл %1 не найден").arg(f));
      return false;
    }
    // Files are stored under their bare names, so two with one name from different folders would
    // be one entry; they are refused.
    if (names.contains(fi.fileName())) {
      setError(error, QStringLiteral("Два файла с одним именем %1 не могут быть упакованы в один архив").arg(fi.fileName()));
      return false;
    }
    names.insert(fi.fileName());
  }
  if (QFileInfo(ArchiveName).isDir()) {
    setError(error, QStringLiteral("Невозможно создать архив %1: на его месте находится папка").arg(ArchiveName));
    return false;
  }
  int zerr = 0;
  // ZIP_TRUNCATE replaces any archive already there; libzip writes it at zip_close.
  zip_t* za = zip_open(native(ArchiveName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, zerr);
    setError(error, QStringLiteral("Невозможно создать архив %1: %2").arg(ArchiveName, QString::fromUtf8(zip_error_strerror(&ze))));
    zip_error_fini(&ze);
    return false;
  }
  for (const QString& f : Files) {
    const QFileInfo fi(f);
    zip_source_t* src = zip_source_file(za, native(fi.absoluteFilePath()).constData(), 0, 0);
    const zip_int64_t idx =
        src ? zip_file_add(za, fi.fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // The source is freed only when it was not added; once added, the archive owns it.
      if (src) zip_source_free(src);
      setError(error, QStringLiteral("Невозможно добавить файл %1 в архив: %2").arg(f, QString::fromUtf8(zip_strerror(za))));
      zip_discard(za);
      return false;
    }
    // 0755 when the owner may execute, else 0644, stored with a unix marker in the upper 16 bits,
    // as checkEntry reads it back.
    const mode_t mode = S_IFREG | (fi.permissions() & QFileDevice::ExeOwner ? 0755 : 0644);
    zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
  }
  if (zip_close(za) != 0) {
    setError(error, QStringLiteral("Невозможно создать архив %1: %2").arg(ArchiveName, QString::fromUtf8(zip_strerror(za))));
    // A failed close leaves the handle open, so it is discarded.
    zip_discard(za);
    return false;
  }
  // Sources are deleted only after the archive was written.
  if (DeleteSources)
    for (const QString& f : Files) DeleteFileForced(f);
  return true;
}
