#pragma once
// One running instance per user and executable path. The first instance
// listens on a local socket guarded by a lock file; a later start sends
// "RESTOREINSTANCE" to it and ends, or learns that it does not answer. The
// same socket answers the patcher's "STATE", "CLOSE" (run the close actions)
// and "QUIT" (leave every event loop, modal ones too).
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qyv {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // exePath: the canonical path of the running executable (compared exactly).
  explicit SingleInstance(const QString& exePath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Socket name for a user and executable path.
  static QString serverName(const QString& exePath);
  // Folder of the lock files (private per-user runtime folder).
  static QString lockPath(const QString& exePath);

  // True: this process is the primary instance and now listens.
  // False: another instance of the same executable runs; it has been asked
  // to restore itself (when notify is set).
  bool start(bool notify = true);

  // What a start found: this process is the primary instance and listens;
  // another instance runs and answered the request to restore itself within
  // answerMs; or another instance holds the lock and gave no answer.
  enum class Found { Primary, Restored, NotAnswering };
  Found begin(int answerMs);
  // The process that holds the lock of exePath (0 when none is known).
  qint64 holderPid() const;

  // Sends one command to the primary instance of exePath and returns its
  // one-line answer ("" when no instance answers within timeoutMs).
  static QString sendCommand(const QString& exePath, const QString& command, int timeoutMs = 2000);

  // Answer to "STATE": "maximized", "minimized" or "normal".
  void setStateProvider(std::function<QString()> f) { stateProvider_ = std::move(f); }

 signals:
  void restoreRequested();
  void closeRequested();
  void quitRequested();

 private:
  bool takeLock();
  void onNewConnection();

  QString exePath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  std::function<QString()> stateProvider_;
};

}  // namespace qyv
