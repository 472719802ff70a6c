/*
 * Drives the server's service manager for backup and restore. Each public entry point builds a
 * start block for its action. runService attaches to the service manager on the host (or locally),
 * starts the action, and hands converseWithService a function that performs one query.
 * converseWithService loops: each query sends a wait time plus any input the service asked for,
 * and each answer is parsed into raw output, text lines or requests for more input. The loop ends
 * when the service reports no more output, and fails if nothing happens for longer than the idle
 * limit. Text lines are also watched for "ERROR:", which turns an apparently normal end into an
 * Error.
 */
#include "platform/fb/Services.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QThread>

#include "platform/fb/Database.h"
#include "platform/fb/FbInternal.h"
#include "platform/DiskFull.h"

namespace qyv::fb {

using namespace detail;

namespace {

// A backup's stream is a file but for tests.
QString deviceError(const QIODevice& d) {
  // A file device is described by qyv::FileErrorText; any other device by its own errorString.
  if (const auto* f = qobject_cast<const QFileDevice*>(&d)) return qyv::FileErrorText(*f);
  return d.errorString();
}

// Query buffers: the service manager takes their lengths as 16-bit numbers
// (a 64 KiB buffer reads as 0 bytes and every answer comes back "truncated").
constexpr int kAnswerSize = 32000;
// Input chunks stay below both the answer size and the 16-bit length noted above.
constexpr int kInputChunk = 30000;
constexpr unsigned kWaitSeconds = 1;  // the service waits at most this long for output per query

// Builds a parameter block of the given kind, with fill adding its items, and returns a copy of
// its bytes. The copy is made before the builder is disposed, and the builder is disposed on both
// the normal and the throwing path.
QByteArray build(unsigned kind, const std::function<void(Firebird::IXpbBuilder*, Firebird::ThrowStatusWrapper*)>& fill) {
  Status st;
  Firebird::IXpbBuilder* b = util()->getXpbBuilder(&st, kind, nullptr, 0);
  try {
    fill(b, &st);
    QByteArray out(reinterpret_cast<const char*>(b->getBuffer(&st)), static_cast<int>(b->getBufferLength(&st)));
    b->dispose();
    return out;
  } catch (...) {
    b->dispose();
    throw;
  }
}

// Appends v low byte first in the given number of bytes; for example, putInt(b, 4, 2) appends 0x04
// 0x00.
void putInt(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads a low-byte-first integer of 2 or 4 bytes, whatever the host's byte order.
quint32 getInt(const unsigned char* p, int bytes) {
  return static_cast<quint32>(isc_portable_integer(p, static_cast<short>(bytes)));
}

[[noreturn]] void malformed() { throw Error(QStringLiteral("Служба сервера дала неверный ответ")); }

// gbak reports some failures only in its output and still ends normally:
// the text from the first "ERROR:" on is the failure.
class FailureLines {
 public:
  // Lines before the first one containing "ERROR:" are ignored. That line is kept from "ERROR:"
  // on, and every non-empty line after it is kept whole. For example, "gbak: ERROR: x" is kept as
  // "ERROR: x".
  void see(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String("ERROR:"));
    if (at < 0 && lines_.isEmpty()) return;
    const QString t = line.mid(qMax<qsizetype>(0, at)).trimmed();
    if (!t.isEmpty()) lines_ << t;
  }
  void check() const {
    // It is called only after the conversation ends, so every error line has been collected first.
    if (!lines_.isEmpty())
      throw Error::fromServer({}, lines_.join(QLatin1Char('\n')),
                              QStringLiteral("Служба архивации сервера базы данных сообщила об ошибке"));
  }

 private:
  QStringList lines_;
};

void runService(const QString& host, const ServiceLogin& login, const QByteArray& startSpb, const ServiceStreams& streams,
                const ServiceOptions& options) {
  // An empty host attaches to the local service manager; otherwise the name is "host:service_mgr".
  const QString mgr = host.isEmpty() ? QStringLiteral("service_mgr") : host + QStringLiteral(":service_mgr");
  QYV_FB_TRY
  const QByteArray attach = build(Firebird::IXpbBuilder::SPB_ATTACH, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    // The user name and file names are passed as UTF-8, and this tag tells the service to read
    // file names that way.
    b->insertTag(st, isc_spb_utf8_filename);
    b->insertString(st, isc_spb_user_name, login.user.toUtf8().constData());
    // An empty password is not sent at all.
    if (!login.password.isEmpty()) b->insertString(st, isc_spb_password, login.password.toUtf8().constData());
  });
  Status st;
  Firebird::IProvider* prov = master()->getDispatcher();
  Firebird::IService* svc = nullptr;
  try {
    svc = prov->attachServiceManager(&st, mgr.toUtf8().constData(), static_cast<unsigned>(attach.size()),
                                     reinterpret_cast<const unsigned char*>(attach.constData()));
    svc->start(&st, static_cast<unsigned>(startSpb.size()), reinterpret_cast<const unsigned char*>(startSpb.constData()));
    converseWithService(
        [&](const QByteArray& send, const QByteArray& request, QByteArray& answer) {
          svc->query(&st, static_cast<unsigned>(send.size()), reinterpret_cast<const unsigned char*>(send.constData()),
                     static_cast<unsigned>(request.size()), reinterpret_cast<const unsigned char*>(request.constData()),
                     static_cast<unsigned>(answer.size()), reinterpret_cast<unsigned char*>(answer.data()));
        },
        streams, options);
    // Clearing svc after a normal detach keeps the handler below from detaching a second time.
    svc->detach(&st);
    svc = nullptr;
  } catch (...) {
    // Detaching ends a service that still runs; its own failure is not ours to report.
    if (svc) {
      try {
        Status quiet;
        // The detach in the error path uses its own status. If that detach throws, the interface
        // is released instead, and the original exception is still the one rethrown.
        svc->detach(&quiet);
      } catch (const Firebird::FbException&) {
        svc->release();
      }
    }
    // The provider is released on every path. The exception then leaves, and QYV_FB_CATCH turns a
    // client library exception into Error.
    prov->release();
    throw;
  }
  prov->release();
  QYV_FB_CATCH
}

QByteArray backupSpb(const QString& path, const QString& file, bool verbose) {
  QByteArray spb;
  QYV_FB_TRY
  spb = build(Firebird::IXpbBuilder::SPB_START, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    b->insertTag(st, isc_action_svc_backup);
    b->insertString(st, isc_spb_dbname, path.toUtf8().constData());
    b->insertString(st, isc_spb_bkp_file, file.toUtf8().constData());
    if (verbose) b->insertTag(st, isc_spb_verbose);
  });
  QYV_FB_CATCH
  return spb;
}

QByteArray restoreSpb(const QString& file, const QString& path, bool replace) {
  QByteArray spb;
  QYV_FB_TRY
  spb = build(Firebird::IXpbBuilder::SPB_START, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    b->insertTag(st, isc_action_svc_restore);
    b->insertString(st, isc_spb_bkp_file, file.toUtf8().constData());
    b->insertString(st, isc_spb_dbname, path.toUtf8().constData());
    // A restore is always verbose, so its lines reach FailureLines and the caller's onLine.
    b->insertTag(st, isc_spb_verbose);
    b->insertInt(st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
  });
  QYV_FB_CATCH
  return spb;
}

}  // namespace

void converseWithService(const ServiceQuery& query, const ServiceStreams& streams, const ServiceOptions& options) {
  QByteArray request;
  // The request lists what the service may answer with. stdin lets it ask for input; to_eof
  // returns raw output as it comes and is used when an output device is given; line returns one
  // text line per query.
  if (streams.in) request.append(static_cast<char>(isc_info_svc_stdin));
  request.append(static_cast<char>(streams.out ? isc_info_svc_to_eof : isc_info_svc_line));
  FailureLines failure;
  QElapsedTimer idle;
  idle.start();
  quint32 wanted = 0;     // bytes of input the service asked for in its last answer
  bool inputEnded = false;
  // The answer buffer is reused across queries and zeroed before each one, so bytes left from an
  // earlier answer are never parsed.
  QByteArray answer(kAnswerSize, '\0');
  for (;;) {
    QByteArray send;
    // Every query asks the service to wait up to kWaitSeconds for output: the timeout item, a
    // 2-byte length of 4, then a 4-byte value.
    send.append(static_cast<char>(isc_info_svc_timeout));
    putInt(send, 4, 2);
    putInt(send, kWaitSeconds, 4);
    if (wanted > 0) {
      // At most wanted bytes, capped at kInputChunk, are read. For example, a request for 50000
      // sends 30000 now and the rest when the service asks again.
      QByteArray chunk(static_cast<int>(qMin<quint32>(wanted, kInputChunk)), '\0');
      const qint64 n = streams.in->read(chunk.data(), chunk.size());
      if (n < 0) throw Error(QStringLiteral("Ошибка чтения файла архива: %1").arg(deviceError(*streams.in)));
      // an empty line tells the service that the input has ended
      if (n == 0) inputEnded = true;
      send.append(static_cast<char>(isc_info_svc_line));
      putInt(send, static_cast<quint32>(n), 2);
      send.append(chunk.constData(), static_cast<int>(n));
    }
    send.append(static_cast<char>(isc_info_end));
    answer.fill('\0');
    query(send, request, answer);
    // eachAnswer is called after every query, whether or not the answer held anything.
    if (options.eachAnswer) options.eachAnswer();

    const auto* p = reinterpret_cast<const unsigned char*>(answer.constData());
    const unsigned char* const end = p + answer.size();
    bool progress = false, pending = false, closed = false;
    // wanted is reset so that the next query sends input only for the request in this answer.
    wanted = 0;
    while (!closed) {
      // Running out of buffer before isc_info_end means the answer cannot be parsed.
      if (p >= end) malformed();
      const unsigned char tag = *p++;
      switch (tag) {
        case isc_info_end:
          closed = true;
          break;
        case isc_info_svc_line:
        case isc_info_svc_to_eof: {
          if (end - p < 2) malformed();
          const quint32 len = getInt(p, 2);
          p += 2;
          // A length that reaches past the end of the buffer is rejected instead of being read.
          if (static_cast<quint32>(end - p) < len) malformed();
          if (len > 0) {
            progress = true;
            // Raw to_eof output goes to the device only when one was given; every other chunk is
            // treated as a text line.
            if (tag == isc_info_svc_to_eof && streams.out) {
              if (streams.out->write(reinterpret_cast<const char*>(p), len) != static_cast<qint64>(len))
                throw Error(QStringLiteral("Ошибка записи файла архива: %1").arg(deviceError(*streams.out)));
            } else {
              // The bytes are copied into a QByteArray, so decodeServerText receives a terminated
              // string.
              const QString line = decodeServerText(QByteArray(reinterpret_cast<const char*>(p), static_cast<int>(len)).constData());
              failure.see(line);
              if (streams.onLine) streams.onLine(line);
            }
          }
          p += len;
          break;
        }
        case isc_info_svc_stdin:
          if (end - p < 4) malformed();
          wanted = getInt(p, 4);
          p += 4;
          // The service asked for input but the caller gave no input stream, which cannot be
          // answered, so the answer counts as malformed.
          if (wanted > 0 && !streams.in) malformed();
          // asking again after the input ended is no progress (the service may be stuck)
          if (wanted > 0 && inputEnded) pending = true;
          else if (wanted > 0) progress = true;
          break;
        case isc_info_truncated:        // more output than the buffer held
        case isc_info_data_not_ready:   // nothing yet
        case isc_info_svc_timeout:      // nothing within the wait
          pending = true;
          break;
        default:
          malformed();
      }
    }
    // Any output, or a fresh request for input, restarts the idle clock and queries again at once.
    if (progress) {
      idle.restart();
      continue;
    }
    // The conversation is over when the answer shows nothing pending and no request for input.
    if (!pending && wanted == 0) break;  // the output has ended
    // For example, with idleLimitMs 30000 and no progress for more than 30 s, the Error reports
    // 30.
    if (idle.elapsed() > options.idleLimitMs)
      throw Error(QStringLiteral("Служба сервера не отвечает (%1 с)").arg(options.idleLimitMs / 1000));
    // A short pause follows an answer that brought nothing; each query has already waited up to
    // kWaitSeconds on the server.
    QThread::msleep(10);
  }
  // This check runs only after a normal end, so an error reported in the output lines still fails
  // the call.
  failure.check();
}

void backupDatabase(const QString& databaseName, const QString& backupFile, const ServiceLogin& login,
                    const ServiceLineHandler& onLine, const ServiceOptions& options) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  ServiceStreams s;
  s.onLine = onLine;
  runService(host, login, backupSpb(path, backupFile, true), s, options);
}

void restoreDatabase(const QString& backupFile, const QString& databaseName, bool replace, const ServiceLogin& login,
                     const ServiceLineHandler& onLine, const ServiceOptions& options) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  ServiceStreams s;
  s.onLine = onLine;
  // A remote restore gives the server the backup file's name to open itself; only a local restore
  // streams the file through stdin, as explained below.
  if (!host.isEmpty()) {
    runService(host, login, restoreSpb(backupFile, path, replace), s, options);
    return;
  }
  // The embedded engine, given a cut file by name, asks for the next volume on
  // this process's own console and then ends as if it had succeeded; fed
  // through "stdin" it reports the cut file as an error.
  QFile in(backupFile);
  if (!in.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("Не удается открыть файл архива \"%1\": %2").arg(backupFile, qyv::FileErrorText(in)));
  // in lives in this function's frame and is read only while runService runs.
  s.in = &in;
  runService(host, login, restoreSpb(QStringLiteral("stdin"), path, replace), s, options);
}

void backupDatabaseToDevice(const QString& databaseName, QIODevice& out, const ServiceLogin& login,
                            const ServiceOptions& options) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  ServiceStreams s;
  s.out = &out;
  // The backup goes to the service's stdout and returns as to_eof output written to out. Verbose
  // is off because every to_eof chunk is written to out, so verbose text would otherwise mix with
  // the backup bytes.
  runService(host, login, backupSpb(path, QStringLiteral("stdout"), false), s, options);
}

void restoreDatabaseFromDevice(QIODevice& in, const QString& databaseName, bool replace, const ServiceLogin& login,
                               const ServiceLineHandler& onLine, const ServiceOptions& options) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  ServiceStreams s;
  s.in = &in;
  s.onLine = onLine;
  // The service reads the backup through stdin, with each chunk taken from in as the service asks
  // for it.
  runService(host, login, restoreSpb(QStringLiteral("stdin"), path, replace), s, options);
}

}  // namespace qyv::fb
