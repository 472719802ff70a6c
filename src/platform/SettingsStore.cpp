/*
 * Reads and rewrites the INI files of SettingsStore as a list of Line records, one per line of
 * text, so a rewrite keeps comments, blank lines and unreadable entries as they were. Each query
 * loads the whole file with load(), finds a section with sectionRange() and a value with
 * findValue(), matching both without case. Each change goes through modify(), which takes a lock
 * file beside the settings file, loads it and applies an edit callback. Only when the callback
 * reports a change does it serialize the lines and swap the new file in through replaceFile().
 * Names and values pass through escapeCommon() on the way out and unescape() on the way in.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace qyv {

namespace {

// One line of the file. Raw lines are written back from raw and Section lines from name. Value
// lines are written from name and value, unless readable is false, when raw is written back
// unchanged.
struct Line {
  enum Kind { Raw, Section, Value } kind = Raw;
  QString raw;      // the text as read (kept for raw lines and unreadable values)
  QString name;     // section name or value name
  QString value;
  bool readable = true;
};

// Undoes escapeCommon(), so "a\sb" gives "a b". It fails on a trailing backslash or on a backslash
// before a character outside the list, so such a line is kept as unreadable rather than read
// wrongly.
bool unescape(const QString& s, QString* out) {
  out->clear();
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c != QLatin1Char('\\')) { out->append(c); continue; }
    if (++i >= s.size()) return false;
    switch (s.at(i).unicode()) {
      case '\\': out->append(QLatin1Char('\\')); break;
      case 'n': out->append(QLatin1Char('\n')); break;
      case 'r': out->append(QLatin1Char('\r')); break;
      case 't': out->append(QLatin1Char('\t')); break;
      case 's': out->append(QLatin1Char(' ')); break;
      case '=': out->append(QLatin1Char('=')); break;
      case '[': out->append(QLatin1Char('[')); break;
      case ';': out->append(QLatin1Char(';')); break;
      case '#': out->append(QLatin1Char('#')); break;
      default: return false;
    }
  }
  return true;
}

// Backslashes and line breaks are escaped everywhere, and blanks only at the first or last
// position, as \s. Names alone also escape '=' and a leading '[', ';' or '#', which would
// otherwise end the name or make parse() take the line as a section or a comment. Example: the
// name " a=b" becomes "\sa\=b".
QString escapeCommon(const QString& s, bool isName) {
  QString out;
  out.reserve(s.size() + 4);
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      case '=':
        if (isName) out += QLatin1String("\\=");
        else out += c;
        break;
      case ' ':
        if (i == 0 || i == s.size() - 1) out += QLatin1String("\\s");
        else out += c;
        break;
      case '[': case ';': case '#':
        if (isName && i == 0) out += QLatin1Char('\\');
        out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

// Splits "Name=Value" at the first unescaped "=".
bool parseValueLine(const QString& line, QString* name, QString* value) {
  int eq = -1;
  for (int i = 0; i < line.size(); ++i) {
    // A backslash skips the character after it, so an escaped "\=" never splits: "a\=b=c" gives
    // name "a=b" and value "c". An eq of 0 (empty name) or -1 (no '=') fails.
    if (line.at(i) == QLatin1Char('\\')) { ++i; continue; }
    if (line.at(i) == QLatin1Char('=')) { eq = i; break; }
  }
  if (eq <= 0) return false;
  return unescape(line.left(eq), name) && unescape(line.mid(eq + 1), value);
}

QList<Line> parse(const QByteArray& data) {
  QList<Line> lines;
  const QString text = QString::fromUtf8(data);
  QStringList rows = text.split(QLatin1Char('\n'));
  // A final newline leaves an empty last piece that is not a line of the file. Keeping it would
  // make each load and save add a blank line, because serialize() ends every line with '\n'.
  if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
  for (QString row : rows) {
    // CRLF endings lose their '\r' here, and serialize() writes plain '\n'.
    if (row.endsWith(QLatin1Char('\r'))) row.chop(1);
    Line l;
    l.raw = row;
    const QString t = row.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) {
      l.kind = Line::Raw;
    } else if (row.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
      l.kind = Line::Section;
      l.name = t.mid(1, t.size() - 2).trimmed();
    } else {
      l.kind = Line::Value;
      l.readable = parseValueLine(row, &l.name, &l.value);
      // An unreadable value whose name still unescapes stays a Value line, so findValue() can find
      // it and setValue() can overwrite it. Otherwise the line becomes Raw. This fallback cuts at
      // the first '=' without regard to escapes.
      if (!l.readable) {
        // Keep the name when it is readable, so the value can be replaced.
        int eq = row.indexOf(QLatin1Char('='));
        QString n;
        if (eq > 0 && unescape(row.left(eq), &n)) l.name = n;
        else l.kind = Line::Raw;
      }
    }
    lines.append(l);
  }
  return lines;
}

QByteArray serialize(const QList<Line>& lines) {
  QString out;
  for (const Line& l : lines) {
    switch (l.kind) {
      case Line::Raw: out += l.raw; break;
      case Line::Section: out += QLatin1Char('[') + l.name + QLatin1Char(']'); break;
      case Line::Value:
        if (!l.readable) out += l.raw;
        else out += escapeCommon(l.name, true) + QLatin1Char('=') + escapeCommon(l.value, false);
        break;
    }
    out += QLatin1Char('\n');
  }
  return out.toUtf8();
}

// [begin, end) of the lines of a section; the root section starts at 0.
// begin is -1 when the section does not exist.
void sectionRange(const QList<Line>& lines, const QString& section, int* begin, int* end) {
  *begin = section.isEmpty() ? 0 : -1;
  *end = lines.size();
  // The first Section line met ends the open range, so the root holds only the lines before the
  // file's first section, and only the first section of a given name counts. Example: for "a=1",
  // "[X]", "b=2", "[Y]" the root gives [0, 1) and "x" gives [2, 3).
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Line::Section) continue;
    if (*begin >= 0) { *end = i; return; }
    if (lines[i].name.compare(section, Qt::CaseInsensitive) == 0) *begin = i + 1;
  }
  // With no match, end is -1 too, so a loop from begin to end runs no step.
  if (*begin < 0) *end = -1;
}

// Returns the first Value line of the section whose name matches without case, unreadable ones
// included, or -1 when the section or the value is missing.
int findValue(const QList<Line>& lines, const QString& section, const QString& name) {
  int b = 0, e = 0;
  sectionRange(lines, section, &b, &e);
  if (b < 0) return -1;
  for (int i = b; i < e; ++i)
    if (lines[i].kind == Line::Value && lines[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// A missing or unopenable file reads as no lines. exists is taken before the open, so a caller can
// tell a missing file from an empty one.
QList<Line> load(const QString& path, bool* exists = nullptr) {
  QFile f(path);
  if (exists) *exists = f.exists();
  if (!f.open(QIODevice::ReadOnly)) return {};
  return parse(f.readAll());
}

// Reads errno at the moment of the call, so it must come before any other system call that may
// change errno.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes the file next to itself and renames it into place.
bool replaceFile(const QString& path, const QByteArray& data, mode_t mode, QString* error) {
  // The temporary file sits in the target's own folder, so the rename below stays on one file
  // system and replaces the target in one step.
  const QByteArray target = QFile::encodeName(path);
  QByteArray tmp = target + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) { *error = errnoText(); return false; }
  bool ok = true;
  qint64 done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    // An interrupted write is retried, and a write of zero bytes counts as a failure instead of
    // looping.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += n;
  }
  // The mode is set and the data flushed before the rename, so the name never points at a file
  // with the wrong mode or unwritten contents.
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  // The error text is taken before close(), which could change errno.
  if (ok) *error = QString();
  else *error = errnoText();
  ::close(fd);
  if (ok && ::rename(tmp.constData(), target.constData()) != 0) { *error = errnoText(); ok = false; }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) { ::unlink(tmp.constData()); return false; }
  // Flushing the folder makes the rename itself durable. A failure here is ignored, and the call
  // still succeeds.
  const int dfd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) { ::fsync(dfd); ::close(dfd); }
  return true;
}

// Edit gets the loaded lines and returns -1 when there is nothing to act on (reported as "no such
// value"). It returns 0 when nothing changed, which means success with no write, and a positive
// number after a change, which rewrites the file.
template <typename Edit>
bool modify(SettingsHive hive, Edit edit, QString* errorOut) {
  QString error;
  const QString path = SettingsStore::filePath(hive);
  const QFileInfo fi(path);
  bool ok = false;
  // The folder must exist first, because both the lock file and the temporary file of
  // replaceFile() are made in it.
  if (!QDir().mkpath(fi.absolutePath())) {
    error = QStringLiteral("cannot create the folder %1").arg(fi.absolutePath());
  } else {
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock file older than 30 s is treated as stale and may be taken over, and tryLock() gives
    // up after waiting 10 s.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
      error = QStringLiteral("cannot lock %1").arg(path);
    } else {
      bool exists = false;
      QList<Line> lines = load(path, &exists);
      // A path that exists but is not a regular file, such as a folder, is refused instead of
      // replaced.
      if (exists && !fi.isFile()) {
        error = QStringLiteral("%1 is not a file").arg(path);
      } else {
        int changed = edit(lines);
        if (changed < 0) {
          error = QStringLiteral("no such value");
        } else if (changed == 0) {
          ok = true;
        } else {
          struct stat st {};
          // A new file gets 0600 for the user hive and 0644 for the machine hive. An existing file
          // keeps its own permission bits, setuid, setgid and sticky included.
          mode_t mode = hive == SettingsHive::User ? 0600 : 0644;
          if (exists && ::stat(QFile::encodeName(path).constData(), &st) == 0) mode = st.st_mode & 07777;
          ok = replaceFile(path, serialize(lines), mode, &error);
          if (!ok) error = QStringLiteral("cannot write %1: %2").arg(path, error);
        }
      }
    }
  }
  // On success error is empty, so *errorOut is cleared.
  if (errorOut) *errorOut = error;
  return ok;
}

// An existing value is overwritten in place and keeps its position and the spelling of its name.
// It is marked readable so serialize() rebuilds it instead of writing the old raw text.
void setValue(QList<Line>& lines, const QString& section, const QString& name, const QString& value) {
  const int i = findValue(lines, section, name);
  if (i >= 0) {
    lines[i].value = value;
    lines[i].readable = true;
    return;
  }
  Line l;
  l.kind = Line::Value;
  l.name = name;
  l.value = value;
  int b = 0, e = 0;
  sectionRange(lines, section, &b, &e);
  // A missing section is appended at the end of the file with the value under it. The root always
  // exists (begin 0), so it never takes this path.
  if (b < 0) {
    Line s;
    s.kind = Line::Section;
    s.name = section;
    lines.append(s);
    lines.append(l);
    return;
  }
  // After the last non-blank line of the section.
  int at = e;
  while (at > b && lines[at - 1].kind == Line::Raw && lines[at - 1].raw.trimmed().isEmpty()) --at;
  // Trailing blank lines stay before the next header: with "x=1", "", "[Y]" the value goes right
  // after "x=1". Comment lines are not skipped.
  lines.insert(at, l);
}

}  // namespace

namespace {
QString programFolder() {
  // Uses the canonical path of the running executable, and the current folder when that cannot be
  // resolved.
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return exe.isEmpty() ? QDir::currentPath() + QLatin1Char('/') : QFileInfo(exe).absolutePath() + QLatin1Char('/');
}
}  // namespace

QString SettingsStore::machineFilePath() {
  const QString env = qEnvironmentVariable("QYV_MACHINE_INI");
  if (!env.isEmpty()) return env;
  const QString local = programFolder() + QStringLiteral("qyv.ini");
  if (QFileInfo::exists(local)) return local;
  const QString etc = QStringLiteral("/etc/qyv/qyv.ini");
  if (QFileInfo::exists(etc)) return etc;
  // With neither file present the program folder's path is returned, so a first write creates the
  // file there.
  return local;
}

QString SettingsStore::userFilePath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/QYV/qyv.ini");
}

QString SettingsStore::filePath(SettingsHive hive) {
  return hive == SettingsHive::Machine ? machineFilePath() : userFilePath();
}

QString SettingsStore::sectionOf(const QString& key) {
  QString k = key;
  k.replace(QLatin1Char('/'), QLatin1Char('\\'));
  // '/' and '\' both separate, and empty parts are dropped, so "Software/QYV//History_Logon\"
  // gives "History_Logon". The SOFTWARE\QYV prefix is removed only as the first two parts.
  QStringList parts = k.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (parts.size() >= 2 && parts[0].compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0 &&
      parts[1].compare(QLatin1String("QYV"), Qt::CaseInsensitive) == 0)
    parts = parts.mid(2);
  return parts.join(QLatin1Char('\\'));
}

QString SettingsStore::read(SettingsHive hive, const QString& key, const QString& name, bool* ok) {
  if (ok) *ok = true;
  const QList<Line> lines = load(filePath(hive));
  const int i = findValue(lines, sectionOf(key), name);
  if (i < 0) return QString();
  // An unreadable value gives '' with *ok false, which tells it apart from a missing one (also ''
  // but with *ok true).
  if (!lines[i].readable) {
    if (ok) *ok = false;
    return QString();
  }
  return lines[i].value;
}

bool SettingsStore::contains(SettingsHive hive, const QString& key, const QString& name) {
  return findValue(load(filePath(hive)), sectionOf(key), name) >= 0;
}

QStringList SettingsStore::valueNames(SettingsHive hive, const QString& key) {
  const QList<Line> lines = load(filePath(hive));
  int b = 0, e = 0;
  sectionRange(lines, sectionOf(key), &b, &e);
  QStringList names;
  // The b >= 0 test keeps a missing section, with begin and end both -1, from indexing the list.
  for (int i = b; b >= 0 && i < e; ++i)
    if (lines[i].kind == Line::Value && lines[i].readable) names << lines[i].name;
  return names;
}

bool SettingsStore::write(SettingsHive hive, const QString& key, const QString& name, const QString& value,
                          QString* error) {
  const QString section = sectionOf(key);
  return modify(hive, [&](QList<Line>& lines) {
    const int i = findValue(lines, section, name);
    // An unchanged readable value returns 0, so the file is not rewritten. The value is compared
    // with its case.
    if (i >= 0 && lines[i].readable && lines[i].value == value) return 0;
    setValue(lines, section, name, value);
    return 1;
  }, error);
}

bool SettingsStore::remove(SettingsHive hive, const QString& key, const QString& name, QString* error) {
  const QString section = sectionOf(key);
  return modify(hive, [&](QList<Line>& lines) {
    const int i = findValue(lines, section, name);
    // -1 makes modify() fail with "no such value". Only the first value of that name is removed.
    if (i < 0) return -1;
    lines.removeAt(i);
    return 1;
  }, error);
}

bool SettingsStore::replaceKey(SettingsHive hive, const QString& key, const QList<QPair<QString, QString>>& values,
                               QString* error) {
  const QString section = sectionOf(key);
  return modify(hive, [&](QList<Line>& lines) {
    int b = 0, e = 0;
    sectionRange(lines, section, &b, &e);
    // Every Value line of the section, unreadable ones too, is removed from the end backwards, so
    // the indices still to visit stay valid. Comments and blank lines stay.
    for (int i = e - 1; b >= 0 && i >= b; --i)
      if (lines[i].kind == Line::Value) lines.removeAt(i);
    // setValue() finds a name already added, so when values repeats a name the last one wins. The
    // edit always reports a change, so the file is always rewritten.
    for (const auto& v : values) setValue(lines, section, v.first, v.second);
    return 1;
  }, error);
}

}  // namespace qyv
