#include "shell/Startup.h"

#include <QStringList>

#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/PatchJournal.h"

int CompareProgramVersions(const QString& a, const QString& b) {
  const QStringList pa = a.trimmed().split(QLatin1Char('.'));
  const QStringList pb = b.trimmed().split(QLatin1Char('.'));
  // The shorter list is padded with 0: "1.10.0" against "1.9.000" differs at index 1 (10 > 9) and
  // gives 1, while "1.0" against "1.0.0" gives 0.
  for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
    const qint64 x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
    const qint64 y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int VersionNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

bool ReadFirstLine(const QString& path, QString* line) {
  QString text;
  if (!UpdFiles::ReadText(path, text, nullptr)) return false;
  const QStringList lines = UpdFiles::SplitLines(text);
  if (lines.isEmpty()) return false;
  *line = lines.first();
  return true;
}

void RecoverInterruptedUpdate(const QString& programDir) {
  QStringList remaining;
  switch (qyv::RecoverPatchJournal(programDir, &remaining)) {
    case qyv::TPatchRecovery::RolledBack:
      TUtils::InformationDialog(qyv::kPatchRolledBackMessage);
      break;
    case qyv::TPatchRecovery::Incomplete:
      TUtils::ErrorDialog(qyv::PatchRecoveryIncompleteMessage(remaining), QStringLiteral("Ошибка"));
      break;
    // Recovery outcomes other than these two show nothing.
    default:
      break;
  }
}
