#pragma once
// Inside of the access layer: the client library's interfaces, status
// handling and one prepared statement with its message buffers. Only the
// layer's .cpp files include this header.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

#include <vector>

#include "platform/Variant.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"

namespace qyv::fb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A throwing status for one call sequence.
class Status {
 public:
  Status() : w_(master()->getStatus()) {}
  ~Status() { w_.dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  Firebird::ThrowStatusWrapper* operator&() { return &w_; }

 private:
  Firebird::ThrowStatusWrapper w_;
};

// The error codes (isc_arg_gds) of a status vector, in order.
std::vector<long> statusCodes(const intptr_t* errs);
// Turns the client library's exception into ours.
[[noreturn]] void rethrow(const Firebird::FbException& e);
// Text of the server's status, decoded as UTF-8 when valid, else Windows-1251.
QString decodeServerText(const char* text);
// A text for the server in its character set; a character the set cannot
// hold throws Error naming it, so nothing is ever stored in its place.
QByteArray databaseText(const QString& text);

// Runs a request made on a connection; a failure that shows the connection
// lost is noted on it before it goes on to the caller.
template <class F>
decltype(auto) onConnection(Database* db, F&& request) {
  try {
    return request();
  } catch (const Error& e) {
    if (db) db->noteFailure(e);
    throw;
  }
}

#define QYV_FB_TRY try {
#define QYV_FB_CATCH \
  }                  \
  catch (const Firebird::FbException& fbe) { ::qyv::fb::detail::rethrow(fbe); }

// Column of a result: described by the server, read into Variant.
struct Column {
  QString name;
  unsigned type = 0, subType = 0, length = 0, charSet = 0, offset = 0, nullOffset = 0;
  int scale = 0;
  Variant::Kind kind = Variant::Kind::Text;
  Variant zero() const;  // value read when there is no row
};

// One prepared statement on an attachment.
class Prepared {
 public:
  Prepared(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QString& sql);
  ~Prepared();
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  unsigned type() const { return type_; }
  bool isSelect() const { return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd; }
  unsigned inputCount() const { return inCount_; }
  const std::vector<Column>& columns() const { return cols_; }

  // values[i] is the value of "?" number i (nullptr or empty/null: NULL).
  void bind(Firebird::ITransaction* tra, const std::vector<const Variant*>& values);
  // SELECT: opens the cursor; others: executes, reading the output into the row buffer.
  void run(Firebird::ITransaction* tra);
  bool fetch();          // next row of the cursor into the row buffer
  void closeCursor();    // quiet; used after a commit as well
  bool hasCursor() const { return cursor_ != nullptr; }
  qint64 affected();
  // Reads column i of the row buffer.
  Variant value(Firebird::ITransaction* tra, int i) const;
  void readRow(Firebird::ITransaction* tra, std::vector<Variant>& row) const;

 private:
  void buildInput(const std::vector<const Variant*>& values, const std::vector<QByteArray>& texts);

  Firebird::IAttachment* att_;
  Firebird::IStatement* st_ = nullptr;
  Firebird::IMessageMetadata* inDesc_ = nullptr;  // as the server describes the input
  Firebird::IMessageMetadata* inMeta_ = nullptr;  // as we send it
  Firebird::IMessageMetadata* outMeta_ = nullptr;
  Firebird::IResultSet* cursor_ = nullptr;
  unsigned type_ = 0;
  unsigned inCount_ = 0;
  std::vector<Column> cols_;
  std::vector<unsigned char> outBuf_;
  // Input layout in use: the kind and capacity sent at each position.
  struct Slot { int kind = -1; unsigned capacity = 0, offset = 0, nullOffset = 0; bool blob = false; };
  std::vector<Slot> slots_;
  std::vector<unsigned> descType_;
  std::vector<unsigned char> inBuf_;
};

// Texts of blobs with sub-type text, read and written whole.
QString readBlobText(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id, unsigned subType, unsigned charSet);
ISC_QUAD writeBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QByteArray& data);

QString decodeText(const char* data, int size, unsigned charSet);

// For statements that may only read: throws Error unless the text's first
// word after blanks and comments is SELECT or WITH (an EXECUTE BLOCK with
// SUSPEND is described as a select, yet may write) and, once prepared (p not
// null), the server describes it as a select.
void requireSelect(const QString& sql, const Prepared* p);

}  // namespace qyv::fb::detail
