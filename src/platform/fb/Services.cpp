#include "platform/fb/Services.h"

#include "platform/fb/Database.h"
#include "platform/fb/FbInternal.h"

namespace qyv::fb {

using namespace detail;

namespace {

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

void runService(const QString& host, const ServiceLogin& login, const QByteArray& startSpb, const ServiceLineHandler& onLine) {
  const QString mgr = host.isEmpty() ? QStringLiteral("service_mgr") : host + QStringLiteral(":service_mgr");
  QYV_FB_TRY
  const QByteArray attach = build(Firebird::IXpbBuilder::SPB_ATTACH, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    b->insertTag(st, isc_spb_utf8_filename);
    b->insertString(st, isc_spb_user_name, login.user.toUtf8().constData());
    if (!login.password.isEmpty()) b->insertString(st, isc_spb_password, login.password.toUtf8().constData());
  });
  Status st;
  Firebird::IProvider* prov = master()->getDispatcher();
  Firebird::IService* svc = nullptr;
  try {
    svc = prov->attachServiceManager(&st, mgr.toUtf8().constData(), static_cast<unsigned>(attach.size()),
                                     reinterpret_cast<const unsigned char*>(attach.constData()));
    svc->start(&st, static_cast<unsigned>(startSpb.size()), reinterpret_cast<const unsigned char*>(startSpb.constData()));
    const unsigned char request[] = {isc_info_svc_line};
    unsigned char buf[16384];
    for (;;) {
      svc->query(&st, 0, nullptr, sizeof request, request, sizeof buf, buf);
      const unsigned char* p = buf;
      bool gotLine = false;
      while (p < buf + sizeof buf && *p != isc_info_end) {
        const unsigned char tag = *p++;
        if (tag != isc_info_svc_line) break;
        const unsigned len = static_cast<unsigned>(isc_portable_integer(p, 2));
        p += 2;
        if (len > 0) {
          gotLine = true;
          if (onLine) onLine(decodeServerText(QByteArray(reinterpret_cast<const char*>(p), len).constData()));
        }
        p += len;
      }
      if (!gotLine) break;
    }
    svc->detach(&st);
    svc = nullptr;
  } catch (...) {
    if (svc) svc->release();
    prov->release();
    throw;
  }
  prov->release();
  QYV_FB_CATCH
}

}  // namespace

void backupDatabase(const QString& databaseName, const QString& backupFile, const ServiceLogin& login,
                    const ServiceLineHandler& onLine) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  QByteArray spb;
  QYV_FB_TRY
  spb = build(Firebird::IXpbBuilder::SPB_START, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    b->insertTag(st, isc_action_svc_backup);
    b->insertString(st, isc_spb_dbname, path.toUtf8().constData());
    b->insertString(st, isc_spb_bkp_file, backupFile.toUtf8().constData());
    b->insertTag(st, isc_spb_verbose);
  });
  QYV_FB_CATCH
  runService(host, login, spb, onLine);
}

void restoreDatabase(const QString& backupFile, const QString& databaseName, bool replace, const ServiceLogin& login,
                     const ServiceLineHandler& onLine) {
  QString host, path;
  Database::splitName(databaseName, &host, &path);
  QByteArray spb;
  QYV_FB_TRY
  spb = build(Firebird::IXpbBuilder::SPB_START, [&](Firebird::IXpbBuilder* b, Firebird::ThrowStatusWrapper* st) {
    b->insertTag(st, isc_action_svc_restore);
    b->insertString(st, isc_spb_bkp_file, backupFile.toUtf8().constData());
    b->insertString(st, isc_spb_dbname, path.toUtf8().constData());
    b->insertTag(st, isc_spb_verbose);
    b->insertInt(st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
  });
  QYV_FB_CATCH
  runService(host, login, spb, onLine);
}

}  // namespace qyv::fb
