#pragma once
// A Firebird server of a test's own: the installed server program run with
// its configuration, security database, lock and temporary folders in a
// private folder, listening on a free loopback port, stopped when the object
// goes.
#include <QProcess>
#include <QString>

namespace qyvtest {

class FbServer {
 public:
  FbServer() = default;
  ~FbServer() { stop(); }
  FbServer(const FbServer&) = delete;
  FbServer& operator=(const FbServer&) = delete;

  // Starts it and waits (bounded) until it answers; false with the reason.
  bool start(QString* error);
  void stop();
  // After stop(): the same server again, its databases and port kept.
  bool startAgain(QString* error);

  // The connection name of a database file in the server's folder.
  QString databaseName(const QString& file) const;
  // That folder (a database made there by the embedded engine, closed
  // again, is then opened through the server).
  const QString& folder() const { return dir_; }
  // The administrator's (SYSDBA) password of its security database.
  const QString& password() const { return password_; }

 private:
  bool writeConfig(QString* error);
  bool createSecurityDatabase(QString* error);
  bool waitUntilListening();

  QString dir_, password_;
  int port_ = 0;
  QProcessEnvironment env_;
  QProcess proc_;
};

}  // namespace qyvtest
