#include "shell/RemoteSupport.h"

#include <QFile>

#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "core/base/ProcessUtils.h"
#include "platform/TempDir.h"
#include "shell/UpdInstPrg.h"

const QString kRemoteSupportTool = QStringLiteral("nrdn_qs.exe");

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка");

// Fetches the signed tool and puts it into the program folder (an existing
// file there is not replaced). False, with the reason shown, when it failed.
bool fetchTool(const QString& tool) {
  if (!TUtils::ConfirmationDialog(QStringLiteral("Необходимо предварительно загрузить\rутилиту удаленной "
                                                 "поддержки.\r\rПродолжить?"),
                                  1))
    return false;
  QString error;
  const QString temp = qyv::privateTempDir(&error);
  if (temp.isEmpty()) {
    TUtils::ErrorDialog(error, kErrorCaption);
    return false;
  }
  const QString download = temp + kRemoteSupportTool;
  if (!GetSignedFile(QStringLiteral("update/") + kRemoteSupportTool, download, error)) {
    // A failure is never shown without words, whatever the client knew of it.
    TUtils::ErrorDialog(error.isEmpty() ? QStringLiteral("Не удалось загрузить утилиту удаленной поддержки с "
                                                         "сервера обновлений.")
                                        : error,
                        kErrorCaption);
    return false;
  }
  if (QFile::copy(download, tool))
    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  return true;
}

}  // namespace

void RemoteSupport(QWidget*) {
  const QString tool = qyv::appDir() + kRemoteSupportTool;
  if (!QFile::exists(tool) && !fetchTool(tool)) return;
  // One tool at a time: a running one (of this user, from this file) ends first.
  TerminateProcessesByPath(tool, 0);
  if (ExecArgs({tool}, false) != 0)
    TUtils::ErrorDialog(QStringLiteral("Ошибка запуска утилиты удаленной поддержки "), kErrorCaption);
}
