/*
 * Wraps one attachment made through the client library's master interface and a throwing status
 * wrapper shared by every call. Each call that can fail runs inside guarded, which turns a thrown
 * FbException into a printed status text and a false or -1 result. attach must return true before
 * insertLoop is called, because insertLoop uses the attachment as it is. insertLoop starts a
 * transaction, prepares once, lets the caller's bind fill one input buffer through Message for
 * each row, executes it, and commits. Message writes straight into that buffer at the offsets the
 * input metadata gives, so it is usable only inside bind.
 */
#pragma once
// The peer of the database benchmarks: the client library alone, no layer of
// ours. An attachment of its own (the program's character set and
// transaction kind) and an INSERT loop: one prepare, one execute a row
// through one message buffer, one commit.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/Cp1251.h"

namespace bench {

class BareClient {
 public:
  using Status = Firebird::ThrowStatusWrapper;

  // The status wrapper is built on a status taken from the master and is disposed in the
  // destructor.
  BareClient() : master_(Firebird::fb_get_master_interface()), status_(master_->getStatus()) {}
  // If detach throws, release drops the attachment without detaching. The status is disposed last
  // because detach still uses it.
  ~BareClient() {
    if (att_) {
      try {
        att_->detach(&status_);
      } catch (const Firebird::FbException&) {
        att_->release();
      }
    }
    status_.dispose();
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // The filename tag marks the name as UTF-8, matching the toUtf8 conversion. An empty password is
  // left out of the DPB. The connection character set WIN1251 matches the CP1251 bytes that
  // setText and insertLoop send.
  bool attach(const QString& name, const QString& user, const QString& password) {
    return guarded([&] {
      Firebird::IXpbBuilder* dpb = master_->getUtilInterface()->getXpbBuilder(&status_, Firebird::IXpbBuilder::DPB, nullptr, 0);
      dpb->insertTag(&status_, isc_dpb_utf8_filename);
      dpb->insertString(&status_, isc_dpb_user_name, user.toUtf8().constData());
      if (!password.isEmpty()) dpb->insertString(&status_, isc_dpb_password, password.toUtf8().constData());
      dpb->insertString(&status_, isc_dpb_lc_ctype, "WIN1251");
      Firebird::IProvider* prov = master_->getDispatcher();
      att_ = prov->attachDatabase(&status_, name.toUtf8().constData(), dpb->getBufferLength(&status_),
                                  dpb->getBuffer(&status_));
      prov->release();
      dpb->dispose();
    });
  }

  // Sets parameter Index (0-based) of the message.
  struct Message {
    // Describes the input message; its offsets locate each parameter inside buffer.
    Firebird::IMessageMetadata* meta;
    unsigned char* buffer;
    Status* status;
    // The null indicator is a short at the parameter's null offset: -1 marks NULL, 0 marks a
    // value. Every setter below clears it first.
    void setNull(unsigned i, bool null) const {
      *reinterpret_cast<short*>(buffer + meta->getNullOffset(status, i)) = null ? -1 : 0;
    }
    // An INTEGER (SQL_LONG) parameter gets the value narrowed to 32 bits; any other type gets all
    // 8 bytes, which fits a BIGINT.
    void setInt64(unsigned i, qint64 v) const {
      setNull(i, false);
      unsigned char* at = buffer + meta->getOffset(status, i);
      if (meta->getType(status, i) == SQL_LONG) {
        const qint32 w = static_cast<qint32>(v);
        std::memcpy(at, &w, sizeof w);
      } else {
        std::memcpy(at, &v, sizeof v);
      }
    }
    // Writes 8 bytes, so the parameter must be DOUBLE PRECISION.
    void setDouble(unsigned i, double v) const {
      setNull(i, false);
      std::memcpy(buffer + meta->getOffset(status, i), &v, sizeof v);
    }
    void setDate(unsigned i, const QDate& v) const {
      setNull(i, false);
      // ISC_DATE counts days from 1858-11-17, so 2015-03-31 is stored as 57112.
      const qint32 days = static_cast<qint32>(QDate(1858, 11, 17).daysTo(v));  // ISC_DATE
      std::memcpy(buffer + meta->getOffset(status, i), &days, sizeof days);
    }
    // Writes the VARCHAR layout: a 2-byte length, then the bytes. The text is converted to CP1251
    // and cut to the declared byte length, so 120 characters sent to a VARCHAR(100) keep their
    // first 100.
    void setText(unsigned i, const QString& v) const {
      setNull(i, false);
      const QByteArray bytes = qyv::toCp1251(v).left(static_cast<int>(meta->getLength(status, i)));
      unsigned char* at = buffer + meta->getOffset(status, i);
      const unsigned short len = static_cast<unsigned short>(bytes.size());
      std::memcpy(at, &len, sizeof len);
      std::memcpy(at + sizeof len, bytes.constData(), len);
    }
  };

  // Milliseconds of the whole loop, from the start of the transaction to
  // its commit; -1 with the reason printed on a failure.
  double insertLoop(const QString& sql, int rows, const std::function<void(const Message&, int)>& bind) {
    double ms = -1;
    guarded([&] {
      QElapsedTimer t;
      t.start();
      Firebird::IXpbBuilder* tpb = master_->getUtilInterface()->getXpbBuilder(&status_, Firebird::IXpbBuilder::TPB, nullptr, 0);
      // Read committed with record versions, no waiting on locks, writable.
      for (unsigned char tag : {isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait, isc_tpb_write})
        tpb->insertTag(&status_, tag);
      Firebird::ITransaction* tra = att_->startTransaction(&status_, tpb->getBufferLength(&status_), tpb->getBuffer(&status_));
      tpb->dispose();
      // Prepared in SQL dialect 3, with the text converted to CP1251 to match the connection
      // character set.
      Firebird::IStatement* stmt = att_->prepare(&status_, tra, 0, qyv::toCp1251(sql).constData(), 3, 0);
      Firebird::IMessageMetadata* meta = stmt->getInputMetadata(&status_);
      // The buffer is zero-filled and reused for every row, so bind must set each parameter on
      // each row or the previous row's value stays.
      QByteArray buffer(static_cast<int>(meta->getMessageLength(&status_)), '\0');
      const Message m{meta, reinterpret_cast<unsigned char*>(buffer.data()), &status_};
      for (int i = 0; i < rows; ++i) {
        bind(m, i);
        // No output metadata or buffer is passed, since an INSERT returns nothing here.
        stmt->execute(&status_, tra, meta, buffer.data(), nullptr, nullptr);
      }
      meta->release();
      stmt->free(&status_);
      tra->commit(&status_);
      ms = t.nsecsElapsed() / 1e6;
    });
    return ms;
  }

 private:
  // Returns true when work completes. Only FbException is caught; it is formatted into at most
  // 1024 characters and printed.
  bool guarded(const std::function<void()>& work) {
    try {
      work();
      return true;
    } catch (const Firebird::FbException& e) {
      char text[1024];
      master_->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
      std::fprintf(stderr, "client library: %s\n", text);
      return false;
    }
  }

  Firebird::IMaster* master_;
  Status status_;
  // Null until attach succeeds; the destructor detaches only when it is set.
  Firebird::IAttachment* att_ = nullptr;
};

}  // namespace bench
