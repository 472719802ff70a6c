/*
 * Manages one server attachment and the transactions on it. Database builds a connection parameter
 * block, then attaches to or creates the database through the dispatcher's provider. Before it
 * detaches or drops the database, it calls every registered DatabaseClient in two phases: phase 0
 * for datasets and statements, then phase 1 for transactions. A connection marked lost goes
 * through release, which ignores a failing detach. Transaction registers itself as a client of its
 * database, so closing the database ends any open transaction: read-only ones are committed and
 * the others are rolled back.
 */
#include "platform/fb/Database.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QRegularExpression>

#include "platform/fb/FbInternal.h"

namespace qyv::fb {

using namespace detail;

Database::Database(const QString& componentName) : name_(componentName) {}

Database::~Database() {
  try {
    close();
  } catch (const Error&) {
  }
}

void Database::splitName(const QString& dbName, QString* host, QString* path) {
  const qsizetype colon = dbName.indexOf(QLatin1Char(':'));
  // "host:path" needs a host of more than one character without a slash in
  // it, but for one before a port number ("host/3051:path").
  static const QRegularExpression hostRe(QStringLiteral("^[^/]{2,}(/[0-9]+)?$"));
  // colon > 1 keeps a drive letter local: in "C:/db/x.fdb" the colon is at index 1. In
  // "srv/3051:/db/x.fdb" the host is "srv/3051" and the path is "/db/x.fdb". A name that starts
  // with a dot is always local.
  if (colon > 1 && hostRe.match(dbName.left(colon)).hasMatch() && !dbName.startsWith(QLatin1Char('.'))) {
    *host = dbName.left(colon);
    *path = dbName.mid(colon + 1);
  } else {
    host->clear();
    *path = dbName;
  }
}

QByteArray Database::buildDpb(bool create) const {
  Status st;
  QByteArray out;
  QYV_FB_TRY
  Firebird::IXpbBuilder* b = util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
  // The file name is sent as UTF-8, matching the toUtf8() bytes that attach passes.
  b->insertTag(&st, isc_dpb_utf8_filename);
  b->insertString(&st, isc_dpb_user_name, user_.toUtf8().constData());
  if (!password_.isEmpty()) b->insertString(&st, isc_dpb_password, password_.toUtf8().constData());
  b->insertString(&st, isc_dpb_lc_ctype, charSet_.toUtf8().constData());
  if (create) {
    // The character set and dialect are set only when the database is being created; an attach
    // uses what the database already has.
    b->insertString(&st, isc_dpb_set_db_charset, "WIN1251");
    b->insertInt(&st, isc_dpb_sql_dialect, 3);
  }
  // The bytes are copied before dispose, because the buffer belongs to the builder.
  out = QByteArray(reinterpret_cast<const char*>(b->getBuffer(&st)), static_cast<int>(b->getBufferLength(&st)));
  b->dispose();
  QYV_FB_CATCH
  return out;
}

void Database::open() {
  if (att_) return;
  attach(false);
  // Reached only when attach did not throw, so a failed reopen leaves a lost connection still
  // marked lost.
  lost_ = false;
}

void Database::createDatabase() {
  if (att_) throw Error(QStringLiteral("Соединение с базой данных уже открыто"));
  attach(true);
}

void Database::attach(bool create) {
  if (dbName_.isEmpty()) throw Error(QStringLiteral("Не задано имя базы данных"));
  const QByteArray dpb = buildDpb(create);
  const QByteArray name = dbName_.toUtf8();
  const auto len = static_cast<unsigned>(dpb.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(dpb.constData());
  Status st;
  Firebird::IProvider* prov = master()->getDispatcher();
  try {
    // If this call throws, att_ is never assigned and stays null.
    att_ = create ? prov->createDatabase(&st, name.constData(), len, bytes)
                  : prov->attachDatabase(&st, name.constData(), len, bytes);
  } catch (const Firebird::FbException& e) {
    // The provider is released on both the failure path and the success path.
    prov->release();
    rethrow(e);
  }
  prov->release();
}

void Database::close() {
  if (!att_) return;
  // A lost connection passes false, so every client drops everything, including a dataset's rows.
  if (lost_) release(false);
  else leave(false);
}

void Database::abandon() {
  if (att_) release(true);
}

void Database::release(bool keepRows) {
  // The loops run over a copy, so clients_ can change during the callbacks without breaking the
  // iteration.
  const std::vector<DatabaseClient*> clients = clients_;
  for (DatabaseClient* c : clients)
    if (!keepRows || !c->keepsRowsWhenAbandoned()) c->databaseClosing(0);
  for (DatabaseClient* c : clients) c->databaseClosing(1);
  Firebird::IAttachment* a = att_;
  // att_ is cleared before detaching, so the object counts as closed even when the server does not
  // answer.
  att_ = nullptr;
  Status st;
  try {
    a->detach(&st);  // releases it when the server still answers
  } catch (const Firebird::FbException&) {
    // A failed detach is not passed on; the interface is released locally instead.
    a->release();
  }
}

void Database::dropDatabase() {
  if (!att_) throw Error(QStringLiteral("Соединение с базой данных не открыто"));
  leave(true);
}

bool Database::dropWhenReleased(int waitMs, const std::function<void()>& eachWait) {
  if (att_) close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The wait doubles after each refusal, capped at 200 ms: 20, 40, 80, 160, 200, 200, and so on.
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    try {
      attach(false);
      // leave(true) clears att_ before dropping, so an Error thrown from either call leaves att_
      // null.
      leave(true);
      return true;
    } catch (const Error& e) {
      if (att_) close();
      if (e.gdsCode() == isc_io_error) return false;  // no such database (any more)
      const bool held = e.gdsCode() == isc_shutdown || e.gdsCode() == isc_obj_in_use ||
                        e.gdsCode() == isc_lock_conflict || e.gdsCode() == isc_lock_timeout;
      // Any other refusal ends the loop at once, as does a held database once the deadline has
      // passed; the last Error is passed on.
      if (!held || std::chrono::steady_clock::now() >= deadline) throw;
    }
    if (eachWait) eachWait();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

void Database::leave(bool drop) {
  const std::vector<DatabaseClient*> clients = clients_;
  // Every client finishes phase 0 before any client gets phase 1, so cursors are gone before their
  // transactions end.
  for (int phase = 0; phase < 2; ++phase)
    for (DatabaseClient* c : clients) c->databaseClosing(phase);
  Firebird::IAttachment* a = att_;
  att_ = nullptr;
  Status st;
  try {
    if (drop)
      a->dropDatabase(&st);
    else
      a->detach(&st);
  } catch (const Firebird::FbException& e) {
    // On failure the interface is released and the error passed on; att_ is already null, so the
    // database still counts as closed.
    a->release();
    rethrow(e);
  }
}

void Database::addClient(DatabaseClient* c) {
  // Adding a client twice keeps one entry, so it is told only once.
  if (std::find(clients_.begin(), clients_.end(), c) == clients_.end()) clients_.push_back(c);
}

void Database::removeClient(DatabaseClient* c) { clients_.erase(std::remove(clients_.begin(), clients_.end(), c), clients_.end()); }

Transaction::Transaction(const QString& componentName, Database* db, bool readOnly)
    : name_(componentName), readOnly_(readOnly) {
  setDatabase(db);
}

Transaction::~Transaction() {
  // Ends a still-active transaction before unregistering; errors from that are swallowed inside
  // databaseClosing.
  databaseClosing(1);
  if (db_) db_->removeClient(this);
}

void Transaction::setDatabase(Database* db) {
  if (db_ == db) return;
  // The handle belongs to the current attachment, so the database cannot change while a
  // transaction is active.
  if (tra_) throw Error(QStringLiteral("Нельзя сменить базу данных активной транзакции"));
  if (db_) db_->removeClient(this);
  db_ = db;
  if (db_) db_->addClient(this);
}

void Transaction::start() {
  if (tra_) throw Error(QStringLiteral("Транзакция уже активна"));
  if (!db_ || !db_->connected()) throw Error(QStringLiteral("Нет соединения с базой данных"));
  // The generation goes up even when begin then fails.
  ++generation_;
  onConnection(db_, [this] { begin(); });
}

void Transaction::begin() {
  Status st;
  QYV_FB_TRY
  Firebird::IXpbBuilder* b = util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
  // Read committed, record versions, and no waiting on locks: a conflict fails at once instead of
  // blocking.
  b->insertTag(&st, isc_tpb_read_committed);
  b->insertTag(&st, isc_tpb_rec_version);
  b->insertTag(&st, isc_tpb_nowait);
  b->insertTag(&st, readOnly_ ? isc_tpb_read : isc_tpb_write);
  try {
    // The builder is disposed on this failure path and on the normal one below.
    tra_ = db_->handle()->startTransaction(&st, b->getBufferLength(&st), b->getBuffer(&st));
  } catch (...) {
    b->dispose();
    throw;
  }
  b->dispose();
  QYV_FB_CATCH
}

void Transaction::requireActive() const {
  if (!tra_) throw Error(QStringLiteral("Транзакция не активна"));
}

void Transaction::commit() {
  requireActive();
  onConnection(db_, [this] {
    Status st;
    QYV_FB_TRY
    tra_->commit(&st);  // releases the interface on success
    // tra_ is cleared only after a successful commit, so a failed commit leaves the transaction
    // active and able to be rolled back.
    tra_ = nullptr;
    QYV_FB_CATCH
  });
}

void Transaction::rollback() {
  requireActive();
  Firebird::ITransaction* t = tra_;
  // The lambda owns the handle it captured and releases it itself if rollback throws.
  tra_ = nullptr;  // a failed rollback still ends the transaction for us
  onConnection(db_, [t] {
    Status st;
    try {
      t->rollback(&st);
    } catch (const Firebird::FbException& e) {
      t->release();
      rethrow(e);
    }
  });
}

void Transaction::databaseClosing(int phase) {
  if (phase != 1 || !tra_) return;
  try {
    // Read-only transactions are committed and writers are rolled back, so closing never commits
    // unsaved changes.
    if (readOnly_) commit();
    else rollback();
  } catch (const Error&) {
    // Only a failed commit reaches here with tra_ still set; a failed rollback has already cleared
    // it.
    if (tra_) { tra_->release(); tra_ = nullptr; }
  }
}

}  // namespace qyv::fb
