#include "patcher/Qyvpatch.h"

#include "core/base/AppPath.h"
#include "core/base/FileVersion.h"
#include "platform/DialogService.h"

namespace qyvpatch {

namespace {

void messageBox(const QString& text) {
  qyv::MessageRequest r;
  r.text = text;
  r.caption = QStringLiteral("Qyvpatch");
  r.buttons = {qyv::dbOk};
  qyv::dialogs().message(r);
}

}  // namespace

QString AboutText() {
  int major = 0, minor = 0, release = 0, build = 0;
  GetFileVersionNumbers(gAppExeName, major, minor, release, build);
  return QStringLiteral("Qyvpatch, версия %1.%2.%3\r\r").arg(major).arg(minor).arg(build, 3, 10, QLatin1Char('0')) +
         QStringLiteral("Программа обновления и перезапуска ЖЫВ; её запускает сама программа ЖЫВ.");
}

void RunPatcher(const QStringList& Args) {
  if (Args.size() < 2) {
    messageBox(AboutText());
    return;
  }
}

}  // namespace qyvpatch
