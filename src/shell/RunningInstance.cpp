#include "shell/RunningInstance.h"

#include <csignal>

#include <QFileInfo>

#include "core/base/AppPath.h"
#include "core/base/ProcessUtils.h"
#include "platform/DialogService.h"
#include "platform/instance/SingleInstance.h"

namespace {

// Ends the program that holds the lock, when it is this user's and runs
// this executable: asked first (a stopped one is woken for it), killed when
// it has not ended within a few seconds.
void endHolder(const qyv::SingleInstance& instance) {
  const pid_t pid = pid_t(instance.holderPid());
  if (pid <= 0) return;
  const int handle = OpenProcessHandle(pid);
  if (handle < 0) return;
  if (OwnProcess(pid) && ProcessExePath(pid) == QFileInfo(gAppExeName).canonicalFilePath()) {
    SignalProcess(handle, SIGTERM);
    SignalProcess(handle, SIGCONT);
    if (!WaitForProcess(handle, 5000)) {
      SignalProcess(handle, SIGKILL);
      WaitForProcess(handle, 5000);
    }
  }
  CloseProcessHandle(handle);
}

}  // namespace

bool TakeSingleInstance(qyv::SingleInstance& Instance, int AnswerMs) {
  for (;;) {
    switch (Instance.begin(AnswerMs)) {
      case qyv::SingleInstance::Found::Primary: return true;
      case qyv::SingleInstance::Found::Restored: return false;
      case qyv::SingleInstance::Found::NotAnswering: break;
    }
    qyv::MessageRequest r;
    r.caption = QStringLiteral("Программа уже запущена");
    r.text = QStringLiteral("Программа уже запущена, но не отвечает.\r\rЗавершить ее работу и продолжить запуск "
                            "(несохраненные в ней изменения будут потеряны) или подождать ее ответа?");
    r.buttons = {qyv::dbYes, qyv::dbNo, qyv::dbCancel};
    r.buttonTexts = {QStringLiteral("Завершить"), QStringLiteral("Подождать"), QStringLiteral("Отмена")};
    r.defaultButton = qyv::dbNo;
    const int answer = qyv::dialogs().message(r);
    if (qyv::ending() || answer == qyv::dbCancel) return false;
    if (answer == qyv::dbYes) endHolder(Instance);
  }
}
