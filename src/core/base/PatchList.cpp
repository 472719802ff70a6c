/*
 * Holds the names the two programs share and the rules both use to read patch lists: splitting a
 * list's text into lines, cutting an inner-list line into its five fields, and refusing paths that
 * could lead outside the program folder. PatchLineAllowed applies PatchPathAllowed to each path
 * field of a parsed line.
 */
#include "core/base/PatchList.h"

#include "core/base/Words.h"

namespace qyv {

const QString kMainProgramFile = QStringLiteral("qyv");
const QString kPatcherFile = QStringLiteral("Qyvpatch");
const QString kPatchListFile = QStringLiteral("patch_qyv.lst");
const QString kPatchFolder = QStringLiteral("patch_qyv");
const char kShowStateVariable[] = "QYV_SHOW_STATE";

QStringList PatchListLines(const QString& Text) {
  QStringList lines;
  for (QString line : Text.split(QLatin1Char('\n'))) {
    while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.isEmpty()) lines << line;
  }
  return lines;
}

TPatchLine ParsePatchLine(const QString& Line) {
  // A missing field comes back empty: "a;b" gives an empty action, Arg4 and Arg5.
  auto field = [&](int n) { return ExtractWord(Line, QLatin1Char(';'), n); };
  auto path = [&](int n) { return field(n).replace(QLatin1Char('\\'), QLatin1Char('/')); };
  return {path(1), path(2), field(3), path(4), field(5)};
}

bool PatchPathAllowed(const QString& Part) {
  QString p = Part;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Checked after the backslash swap, so "\\host\share" has become "//host/share" and is refused
  // here.
  if (p.startsWith(QLatin1Char('/'))) return false;  // also "\\host\share"
  if (p.contains(QLatin1Char(':'))) return false;     // "C:", "C:x"
  // Only a whole ".." part is refused: "a..b" and "..." pass.
  for (const QString& part : p.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return false;
  return true;
}

bool PatchLineAllowed(const TPatchLine& Line) {
  if (Line.Name.isEmpty() || !PatchPathAllowed(Line.Name) || !PatchPathAllowed(Line.Folder)) return false;
  // Arg4 is checked as a path only for "rename"; for "patch" it holds an MD5.
  return Line.Action != QLatin1String("rename") || (!Line.Arg4.isEmpty() && PatchPathAllowed(Line.Arg4));
}

QString PatchWorkName(const QString& Name) {
  // "Qyv.EXE.bak" gives "Qyv.tmp.bak" and "qyv" gives "qyv.tmp".
  const qsizetype at = Name.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
  if (at < 0) return Name + QStringLiteral(".tmp");
  QString work = Name;
  return work.replace(at, 4, QStringLiteral(".tmp"));
}

}  // namespace qyv
