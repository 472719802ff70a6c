#include "shell/UpdInstPrg.h"

#include <QStringList>

#include "exchange/HTTPManager.h"

bool ReadServerPrgVersion(QString& Version) {
  const QStringList lines = gHTTPManager->FileRead(QStringLiteral("update/prgversion"));
  if (lines.isEmpty()) return false;
  Version = lines.first().trimmed();
  return true;
}
