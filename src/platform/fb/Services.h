#pragma once
// Backup and restore through the server's service manager (the embedded
// engine's for a local database name, "host:service_mgr" for "host:path").
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace qyv::fb {

using ServiceLineHandler = std::function<void(const QString& line)>;

struct ServiceLogin {
  QString user = QStringLiteral("SYSDBA");
  QString password;
};

struct ServiceOptions {
  // A service that answers only "not ready" or "timed out" (or keeps asking
  // for input after its end) for this long fails instead of being waited for.
  int idleLimitMs = 10 * 60 * 1000;
  // Called after every answer of the service (the program keeps its windows alive).
  std::function<void()> eachAnswer;
};

// Each verbose line of the service goes to onLine (may be empty). Failures
// throw Error with the service's text, also when the service ends normally
// after printing an "ERROR:" line (a server's restore of a cut file does
// that). The embedded engine's restore reads the local backup file through
// the program (as restoreDatabaseFromDevice does).
void backupDatabase(const QString& databaseName, const QString& backupFile, const ServiceLogin& login,
                    const ServiceLineHandler& onLine, const ServiceOptions& options = {});
void restoreDatabase(const QString& backupFile, const QString& databaseName, bool replace, const ServiceLogin& login,
                     const ServiceLineHandler& onLine, const ServiceOptions& options = {});

// The same with the backup streamed between the service and this process:
// the server writes it to "stdout" and it is written to out, or the server
// reads "stdin" and is fed from in. The backup file then lives on the
// client, whatever the server's folders are. The streamed backup has no
// verbose lines (the server refuses verbose output with "stdout").
void backupDatabaseToDevice(const QString& databaseName, QIODevice& out, const ServiceLogin& login,
                            const ServiceOptions& options = {});
void restoreDatabaseFromDevice(QIODevice& in, const QString& databaseName, bool replace, const ServiceLogin& login,
                               const ServiceLineHandler& onLine, const ServiceOptions& options = {});

// The conversation with a started service, apart from the client library so
// that answers a live service rarely gives can be checked: query sends the
// send items, asks for the request items and fills the answer buffer (of
// answer.size() bytes) as the service manager's query does.
using ServiceQuery = std::function<void(const QByteArray& send, const QByteArray& request, QByteArray& answer)>;
struct ServiceStreams {
  QIODevice* in = nullptr;   // answers the service's requests for input
  QIODevice* out = nullptr;  // receives the service's binary output
  ServiceLineHandler onLine;
};
// Queries until the service's output ends. Throws Error for a failure the
// service reports in its lines, a malformed answer, a file that cannot be
// read or written, or a service idle past the limit.
void converseWithService(const ServiceQuery& query, const ServiceStreams& streams, const ServiceOptions& options);

}  // namespace qyv::fb
