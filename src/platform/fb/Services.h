#pragma once
// Backup and restore through the server's service manager (the embedded
// engine's for a local database name, "host:service_mgr" for "host:path").
#include <QString>

#include <functional>

namespace qyv::fb {

using ServiceLineHandler = std::function<void(const QString& line)>;

struct ServiceLogin {
  QString user = QStringLiteral("SYSDBA");
  QString password;
};

// Each verbose line of the service goes to onLine (may be empty). Failures
// throw Error with the service's text.
void backupDatabase(const QString& databaseName, const QString& backupFile, const ServiceLogin& login,
                    const ServiceLineHandler& onLine);
void restoreDatabase(const QString& backupFile, const QString& databaseName, bool replace, const ServiceLogin& login,
                     const ServiceLineHandler& onLine);

}  // namespace qyv::fb
