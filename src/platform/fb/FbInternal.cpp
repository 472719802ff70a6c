/*
 * Connects the Firebird object API to the program's Variant values and Error exception. master()
 * and util() get the engine's interfaces once, and rethrow turns an engine exception into Error.
 * It takes the codes and any full disk from the status vector. Prepared holds one prepared
 * statement, and its constructor reads the output columns and sizes an output buffer. bind lays
 * out parameters in an input buffer, run executes the statement or opens a cursor, and fetch,
 * value and readRow decode whatever the last fetch or execute left in the output buffer.
 */
#include "platform/fb/FbInternal.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1251.h"
#include "platform/DiskFull.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"

namespace qyv::fb::detail {

using namespace Firebird;

namespace {
// ISC dates count days from 17.11.1858; ours from 30.12.1899.
constexpr int kDateShift = 15018;
// Example: 0.75 of a day is 648000000 units.
constexpr double kTimeUnits = 864000000.0;  // 1/10000 s per day
constexpr int kWin1251 = 52;
// This marks a BLOB parameter in Slot::kind, apart from -1 (NULL) and the Variant kinds that bind
// compares against it.
constexpr int kBlobKind = 100;
// This is the largest byte length sent as a VARCHAR parameter; bind refuses longer non-BLOB text.
constexpr unsigned kMaxVarying = 32765;

// Bytes are copied so that unaligned places in the message buffers are written without a typed
// store.
void putShort(unsigned char* p, short v) { std::memcpy(p, &v, sizeof v); }
template <class T>
T get(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Applies a negative decimal scale: 12345 at scale -2 gives 12345 / 10^2 = 123.45.
double scaled(qint64 v, int scale) { return static_cast<double>(v) / std::pow(10.0, -scale); }
}  // namespace

IMaster* master() {
  // The lambda runs once, on the first call, so FIREBIRD_LOCK is set before the master interface
  // is first fetched.
  static IMaster* m = [] {
    // The embedded engine's default lock folder is shared and root's; a
    // private one is used unless the environment names one.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
      const QString dir = privateLockFolder(QDir::tempPath());
      // If no private folder could be made, the variable stays unset and the engine keeps its
      // default.
      if (!dir.isEmpty()) qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    }
    IMaster* im = fb_get_master_interface();
    // Stop the engine's own threads (services, sweeps) before the process
    // tears down its libraries; otherwise a late thread may run into freed code.
    std::atexit([] { fb_shutdown(0, fb_shutrsn_app_stopped); });
    return im;
  }();
  return m;
}

IUtil* util() {
  // It is set up on first use through master(), so calling util() first also runs master()'s
  // one-time setup.
  static IUtil* u = master()->getUtilInterface();
  return u;
}

}  // namespace qyv::fb::detail

namespace qyv::fb {

QString privateLockFolder(const QString& base) {
  // Example: base /tmp and uid 1000 give /tmp/qyv-firebird-1000; the uid keeps each user's folder
  // apart.
  const QString dir = base + QStringLiteral("/qyv-firebird-%1").arg(::getuid());
  const QByteArray path = QFile::encodeName(dir);
  ::mkdir(path.constData(), 0700);
  // lstat fills this and does not follow links, so a symbolic link at the path fails S_ISDIR. A
  // folder of another owner, or one open to group or others, gives an empty string.
  struct stat st {};
  // Only our own real folder, closed to everybody else.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return QString();
  return dir;
}

}  // namespace qyv::fb

namespace qyv::fb::detail {

QString decodeServerText(const char* text) {
  const QString s = QString::fromUtf8(text);
  // Text that does not decode as UTF-8 without replacement characters is decoded again from the
  // raw bytes as CP1251.
  if (!s.contains(QChar::ReplacementCharacter)) return s;
  return fromCp1251(text, static_cast<int>(std::strlen(text)));
}

namespace {
// The file of an I/O error whose system code says the disk is full ("" when
// it names none); a null text when the status reports no full disk.
QString diskFullFile(const intptr_t* errs) {
  QString file;
  // -1 means no I/O error is open; 0, 1 and 2 count the strings seen after one.
  int ioStrings = -1;  // the strings after an I/O error: its operation, then its file
  for (const intptr_t* p = errs; p && p[0] != isc_arg_end;) {
    switch (p[0]) {
      case isc_arg_gds:
        // Each gds code restarts the count, so only strings right after isc_io_error are counted.
        ioStrings = p[1] == isc_io_error ? 0 : -1;
        p += 2;
        break;
      case isc_arg_string:
      case isc_arg_interpreted:
        // Example: isc_io_error, then the strings "write" and "/data/x.fdb", gives the file
        // "/data/x.fdb", taken at the second string.
        if (ioStrings >= 0 && ++ioStrings == 2) file = decodeServerText(reinterpret_cast<const char*>(p[1]));
        p += 2;
        break;
      case isc_arg_cstring:
        if (ioStrings >= 0 && ++ioStrings == 2)
          file = decodeServerText(QByteArray(reinterpret_cast<const char*>(p[2]), int(p[1])).constData());
        // A counted string fills three slots: tag, length and pointer.
        p += 3;
        break;
      case isc_arg_unix:
        // An empty but non-null string is returned when no file was seen, since the caller reads a
        // null result as no full disk.
        if (qyv::IsDiskFullCode(int(p[1]))) return file.isNull() ? QStringLiteral("") : file;
        p += 2;
        break;
      default:
        // Every other tag is stepped over as a tag and one value.
        p += 2;
    }
  }
  // A null result means no system code in the status said the disk is full.
  return QString();
}
}  // namespace

std::vector<long> statusCodes(const intptr_t* errs) {
  std::vector<long> codes;
  // Clusters of the status vector: a tag and its value (two for a counted
  // string), up to isc_arg_end.
  for (const intptr_t* p = errs; p && *p != isc_arg_end;) {
    const intptr_t tag = *p;
    if (tag == isc_arg_gds) codes.push_back(static_cast<long>(p[1]));
    // Example: gds a, string s, gds b, end gives the codes {a, b}.
    p += tag == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

void rethrow(const FbException& e) {
  char buf[4096];
  // The engine's full formatted message, cut to fit the 4096-byte buffer.
  util()->formatStatus(buf, sizeof buf, e.getStatus());
  const intptr_t* errs = e.getStatus()->getErrors();
  const QString text = decodeServerText(buf).trimmed();
  // A full disk is named in our words, the engine's follow.
  const QString file = diskFullFile(errs);
  // A full-disk meaning replaces the one the codes would give, and the codes and the engine's text
  // are kept either way.
  throw Error::fromServer(statusCodes(errs), text, file.isNull() ? QString() : qyv::DiskFullMessage(file));
}

QByteArray databaseText(const QString& text) {
  QByteArray out;
  QString bad;
  // Text with a character that CP1251 cannot hold throws an Error whose message names the
  // character, instead of being converted.
  if (!toCp1251(text, &out, &bad)) throw Error(unstorableCharText(bad));
  return out;
}

namespace {
bool startsWithSelect(const QString& sql) {
  qsizetype i = 0;
  const qsizetype n = sql.size();
  for (;;) {
    while (i < n && sql[i].isSpace()) ++i;
    // A line comment jumps to its newline, and the next pass of the loop skips that newline as
    // whitespace.
    if (sql.mid(i, 2) == QLatin1String("--")) {
      i = sql.indexOf(QLatin1Char('\n'), i);
      // A comment with no end leaves no statement word, so the answer is false.
      if (i < 0) return false;
    } else if (sql.mid(i, 2) == QLatin1String("/*")) {
      i = sql.indexOf(QLatin1String("*/"), i);
      if (i < 0) return false;
      i += 2;
    } else {
      break;
    }
  }
  qsizetype j = i;
  while (j < n && sql[j].isLetter()) ++j;
  // Only letters form the word, so "select*" still reads as SELECT; case does not matter.
  const QString word = sql.mid(i, j - i).toUpper();
  // WITH lets in queries that begin with a common table expression.
  return word == QLatin1String("SELECT") || word == QLatin1String("WITH");
}
}  // namespace

void requireSelect(const QString& sql, const Prepared* p) {
  // A null p checks the text alone. Once prepared, the server's statement type must also be a
  // select.
  if (!startsWithSelect(sql) || (p && p->type() != isc_info_sql_stmt_select))
    throw Error(QStringLiteral("Разрешен только запрос на выборку (SELECT)"));
}

QString decodeText(const char* data, int size, unsigned charSet) {
  switch (charSet) {
    case 1: return QString::fromLatin1(data, size);          // OCTETS
    case 3:                                                   // UNICODE_FSS
    case 4: return QString::fromUtf8(data, size);             // UTF8
    default: return fromCp1251(data, size);
  }
}

// A zero of the column's kind; Text and every other kind give an empty string.
Variant Column::zero() const {
  switch (kind) {
    case Variant::Kind::Int32: return Variant(0);
    case Variant::Kind::Int64: return Variant(qint64(0));
    case Variant::Kind::Double: return Variant(0.0);
    case Variant::Kind::Date: return Variant::fromDateNumber(0);
    default: return Variant(QString());
  }
}

QString readBlobText(IAttachment* att, ITransaction* tra, ISC_QUAD id, unsigned subType, unsigned charSet) {
  Status st;
  // Segments of up to 32768 bytes are read until the engine reports no more data.
  IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
  QByteArray data;
  char buf[32768];
  for (;;) {
    unsigned len = 0;
    const int rc = blob->getSegment(&st, sizeof buf, buf, &len);
    // Any other result, a partial segment included, appends the len bytes it filled.
    if (rc == IStatus::RESULT_NO_DATA) break;
    data.append(buf, len);
  }
  blob->close(&st);
  // Only subtype 1 is decoded by character set; any other blob maps each byte to one Latin-1
  // character, so its bytes survive one to one.
  if (subType == 1) return decodeText(data.constData(), static_cast<int>(data.size()), charSet);
  return QString::fromLatin1(data);
}

ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const QByteArray& data) {
  Status st;
  ISC_QUAD id{};
  IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
  // Example: 70000 bytes go as 32000, 32000 and 6000; empty data makes an empty blob, because the
  // loop never runs.
  for (qsizetype pos = 0; pos < data.size(); pos += 32000) {
    const qsizetype len = qMin<qsizetype>(32000, data.size() - pos);
    blob->putSegment(&st, static_cast<unsigned>(len), data.constData() + pos);
  }
  blob->close(&st);
  return id;
}

Prepared::Prepared(IAttachment* att, ITransaction* tra, const QString& sql) : att_(att) {
  // The statement goes to the server in CP1251, so a character outside it fails before preparing.
  const QByteArray text = databaseText(sql);
  Status st;
  QYV_FB_TRY
  st_ = att->prepare(&st, tra, static_cast<unsigned>(text.size()), text.constData(), 3,
                     IStatement::PREPARE_PREFETCH_METADATA);
  // The server's declared parameter types are kept in descType_, so bind can tell which parameters
  // must go as BLOBs.
  type_ = st_->getType(&st);
  inDesc_ = st_->getInputMetadata(&st);
  inCount_ = inDesc_->getCount(&st);
  descType_.resize(inCount_);
  for (unsigned i = 0; i < inCount_; ++i) descType_[i] = inDesc_->getType(&st, i);
  slots_.resize(inCount_);
  outMeta_ = st_->getOutputMetadata(&st);
  const unsigned n = outMeta_->getCount(&st);
  cols_.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    Column& c = cols_[i];
    // The alias is used, and the field name only when the alias is empty.
    c.name = QString::fromUtf8(outMeta_->getAlias(&st, i));
    if (c.name.isEmpty()) c.name = QString::fromUtf8(outMeta_->getField(&st, i));
    c.type = outMeta_->getType(&st, i);
    c.subType = outMeta_->getSubType(&st, i);
    c.length = outMeta_->getLength(&st, i);
    c.charSet = outMeta_->getCharSet(&st, i);
    c.scale = outMeta_->getScale(&st, i);
    c.offset = outMeta_->getOffset(&st, i);
    c.nullOffset = outMeta_->getNullOffset(&st, i);
    switch (c.type) {
      case SQL_SHORT:
      // Scaled integers become Double, which value() builds with scaled(); unscaled SMALLINT
      // widens to Int32.
      case SQL_LONG: c.kind = c.scale < 0 ? Variant::Kind::Double : Variant::Kind::Int32; break;
      case SQL_INT64: c.kind = c.scale < 0 ? Variant::Kind::Double : Variant::Kind::Int64; break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_D_FLOAT: c.kind = Variant::Kind::Double; break;
      case SQL_TIMESTAMP:
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME: c.kind = Variant::Kind::Date; break;
      // Booleans read as Int32 0 or 1.
      case SQL_BOOLEAN: c.kind = Variant::Kind::Int32; break;
      // BLOB and text types, and any other type, fall back to Text.
      default: c.kind = Variant::Kind::Text; break;
    }
  }
  // One zeroed buffer, sized by the output message, is reused by every fetch or execute that
  // writes it.
  outBuf_.assign(outMeta_->getMessageLength(&st), 0);
  QYV_FB_CATCH
}

Prepared::~Prepared() {
  // The cursor is closed before the statement it came from is freed.
  closeCursor();
  if (inMeta_) inMeta_->release();
  if (inDesc_) inDesc_->release();
  if (outMeta_) outMeta_->release();
  if (st_) {
    try {
      Status st;
      // If free fails and throws, release still drops the interface, so the destructor never
      // throws from here.
      st_->free(&st);
    } catch (const FbException&) {
      st_->release();
    }
  }
}

void Prepared::buildInput(const std::vector<const Variant*>& values, const std::vector<QByteArray>& texts) {
  Status st;
  // Metadata from an earlier bind is released, because a new layout replaces it.
  if (inMeta_) { inMeta_->release(); inMeta_ = nullptr; }
  // The builder starts from the server's description. Only non-null, non-BLOB parameters get a new
  // type, and null and BLOB slots keep the server's own.
  IMetadataBuilder* b = inDesc_->getBuilder(&st);
  try {
    for (unsigned i = 0; i < inCount_; ++i) {
      Slot& s = slots_[i];
      const Variant* v = values[i];
      s.blob = false;
      if (!v || v->isEmptyOrNull()) {
        s.kind = -1;  // the server's own description; only the null flag is sent
      } else if (descType_[i] == SQL_BLOB) {
        s.kind = kBlobKind;
        s.blob = true;
      } else {
        s.kind = static_cast<int>(v->kind());
        switch (v->kind()) {
          // In each type below, +1 sets the nullable bit, so the engine reads the null flag at
          // nullOffset.
          case Variant::Kind::Int32: b->setType(&st, i, SQL_LONG + 1); b->setLength(&st, i, 4); b->setScale(&st, i, 0); break;
          case Variant::Kind::Int64: b->setType(&st, i, SQL_INT64 + 1); b->setLength(&st, i, 8); b->setScale(&st, i, 0); break;
          case Variant::Kind::Double: b->setType(&st, i, SQL_DOUBLE + 1); b->setLength(&st, i, 8); b->setScale(&st, i, 0); break;
          case Variant::Kind::Date: b->setType(&st, i, SQL_TIMESTAMP + 1); b->setLength(&st, i, 8); b->setScale(&st, i, 0); break;
          default: {
            // Capacity doubles from 64 until the text fits: 100 bytes give 128, 5000 give 8192,
            // never above kMaxVarying. A later, slightly longer text can then reuse the same
            // layout.
            unsigned cap = 64;
            while (cap < static_cast<unsigned>(texts[i].size())) cap *= 2;
            s.capacity = qMin(cap, kMaxVarying);
            b->setType(&st, i, SQL_VARYING + 1);
            b->setLength(&st, i, s.capacity);
            b->setCharSet(&st, i, kWin1251);
            b->setScale(&st, i, 0);
            break;
          }
        }
      }
    }
    // The builder is released on both the normal and the exception path.
    inMeta_ = b->getMetadata(&st);
    b->release();
  } catch (...) {
    b->release();
    throw;
  }
  for (unsigned i = 0; i < inCount_; ++i) {
    // Offsets come from the new metadata, so the buffer below is laid out afresh and zeroed.
    slots_[i].offset = inMeta_->getOffset(&st, i);
    slots_[i].nullOffset = inMeta_->getNullOffset(&st, i);
  }
  inBuf_.assign(inMeta_->getMessageLength(&st), 0);
}

void Prepared::bind(ITransaction* tra, const std::vector<const Variant*>& values) {
  // A statement without parameters has nothing to lay out.
  if (inCount_ == 0) return;
  std::vector<QByteArray> texts(inCount_);
  bool rebuild = inMeta_ == nullptr;
  for (unsigned i = 0; i < inCount_; ++i) {
    // Values missing at the end count as NULL, as does a null pointer.
    const Variant* v = i < values.size() ? values[i] : nullptr;
    int kind = -1;
    if (v && !v->isEmptyOrNull()) {
      if (v->isArray()) throw Error(QStringLiteral("Массив не может быть значением параметра"));
      // A BLOB parameter sends any non-null value as its text, whatever its kind.
      kind = descType_[i] == SQL_BLOB ? kBlobKind : static_cast<int>(v->kind());
      if (kind == static_cast<int>(Variant::Kind::Text) || kind == kBlobKind) {
        texts[i] = databaseText(v->toString());
        // The length limit applies to VARCHAR parameters only; BLOBs take text of any length.
        if (kind != kBlobKind && static_cast<unsigned>(texts[i].size()) > kMaxVarying)
          throw Error(QStringLiteral("Слишком длинный текст параметра: %1 байт").arg(texts[i].size()));
      }
    }
    const Slot& s = slots_[i];
    // A rebuild is needed when a slot's kind changes or a text outgrows its capacity. Example:
    // binding 10 after "abc" rebuilds, and "abcd" after "abc" does not.
    if (s.kind != kind || (kind == static_cast<int>(Variant::Kind::Text) && s.capacity < static_cast<unsigned>(texts[i].size())))
      rebuild = true;
  }
  std::vector<const Variant*> padded(values);
  // The padding gives buildInput and the loop below one entry per parameter.
  padded.resize(inCount_, nullptr);
  QYV_FB_TRY
  if (rebuild) buildInput(padded, texts);
  unsigned char* buf = inBuf_.data();
  for (unsigned i = 0; i < inCount_; ++i) {
    const Slot& s = slots_[i];
    const Variant* v = padded[i];
    unsigned char* p = buf + s.offset;
    // The null flag is -1 for NULL and 0 otherwise; a NULL slot's data is not written.
    putShort(buf + s.nullOffset, s.kind == -1 ? -1 : 0);
    if (s.kind == -1) continue;
    if (s.blob) {
      // The blob is written in the transaction of this call, and its id goes into the slot.
      const ISC_QUAD id = writeBlob(att_, tra, texts[i]);
      std::memcpy(p, &id, sizeof id);
      continue;
    }
    switch (v->kind()) {
      case Variant::Kind::Int32: { const qint32 x = v->toInt(); std::memcpy(p, &x, 4); break; }
      case Variant::Kind::Int64: { const qint64 x = v->toInt64(); std::memcpy(p, &x, 8); break; }
      case Variant::Kind::Double: { const double x = v->toDouble(); std::memcpy(p, &x, 8); break; }
      case Variant::Kind::Date: {
        const double n = v->toDateNumber();
        double days = std::floor(n);
        // Example: 45000.75 gives days 45000 and t 648000000.
        qint64 t = std::llround((n - days) * kTimeUnits);
        // A fraction that rounds up to a full day moves on to the next day at time 0, keeping t
        // below kTimeUnits.
        if (t >= static_cast<qint64>(kTimeUnits)) { days += 1; t = 0; }
        // Example: day 45000 is stored as ISC date 60018.
        const ISC_TIMESTAMP ts{static_cast<ISC_DATE>(static_cast<qint64>(days) + kDateShift), static_cast<ISC_TIME>(t)};
        std::memcpy(p, &ts, sizeof ts);
        break;
      }
      default: {
        const QByteArray& t = texts[i];
        // VARCHAR layout: a 2-byte length, then the CP1251 bytes.
        putShort(p, static_cast<short>(t.size()));
        std::memcpy(p + 2, t.constData(), t.size());
        break;
      }
    }
  }
  QYV_FB_CATCH
}

void Prepared::run(ITransaction* tra) {
  closeCursor();
  Status st;
  QYV_FB_TRY
  IMessageMetadata* in = inCount_ ? inMeta_ : nullptr;
  // With no parameters, a null message and buffer are passed.
  void* inBuf = inCount_ ? inBuf_.data() : nullptr;
  if (inCount_ && !inMeta_) {  // never bound: every parameter NULL
    bind(tra, {});
    in = inMeta_;
    inBuf = inBuf_.data();
  }
  // A select opens a cursor for fetch to read. Other statements run once, filling outBuf_ when
  // they have output columns.
  if (isSelect()) {
    cursor_ = st_->openCursor(&st, tra, in, inBuf, outMeta_, 0);
  } else if (!cols_.empty()) {
    st_->execute(&st, tra, in, inBuf, outMeta_, outBuf_.data());
  } else {
    st_->execute(&st, tra, in, inBuf, nullptr, nullptr);
  }
  QYV_FB_CATCH
}

bool Prepared::fetch() {
  // False with no open cursor, and at the end of the data.
  if (!cursor_) return false;
  Status st;
  QYV_FB_TRY
  return cursor_->fetchNext(&st, outBuf_.data()) == IStatus::RESULT_OK;
  QYV_FB_CATCH
}

void Prepared::closeCursor() {
  if (!cursor_) return;
  IResultSet* c = cursor_;
  cursor_ = nullptr;
  try {
    Status st;
    c->close(&st);  // releases on success
  } catch (const FbException&) {
    c->release();  // the transaction already ended and took the cursor with it
  }
}

qint64 Prepared::affected() {
  Status st;
  QYV_FB_TRY
  return static_cast<qint64>(st_->getAffectedRecords(&st));
  QYV_FB_CATCH
}

Variant Prepared::value(ITransaction* tra, int i) const {
  const Column& c = cols_[i];
  const unsigned char* buf = outBuf_.data();
  // A non-zero null flag means SQL NULL, whatever the data bytes hold.
  if (get<short>(buf + c.nullOffset) != 0) return Variant::null();
  const unsigned char* p = buf + c.offset;
  switch (c.type) {
    case SQL_TEXT: {
      int len = static_cast<int>(c.length);
      const char* s = reinterpret_cast<const char*>(p);
      // Pad spaces of CHAR are trimmed, except for character set 1, whose bytes are kept as they
      // are.
      if (c.charSet != 1)
        while (len > 0 && s[len - 1] == ' ') --len;
      return Variant(decodeText(s, len, c.charSet));
    }
    case SQL_VARYING: {
      // A VARCHAR holds a 2-byte length before its bytes.
      const unsigned short len = get<unsigned short>(p);
      return Variant(decodeText(reinterpret_cast<const char*>(p + 2), len, c.charSet));
    }
    case SQL_SHORT: {
      const short v = get<short>(p);
      return c.scale < 0 ? Variant(scaled(v, c.scale)) : Variant(static_cast<int>(v));
    }
    case SQL_LONG: {
      const qint32 v = get<qint32>(p);
      return c.scale < 0 ? Variant(scaled(v, c.scale)) : Variant(static_cast<int>(v));
    }
    case SQL_INT64: {
      const qint64 v = get<qint64>(p);
      return c.scale < 0 ? Variant(scaled(v, c.scale)) : Variant(v);
    }
    case SQL_FLOAT: return Variant(static_cast<double>(get<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Variant(get<double>(p));
    case SQL_TIMESTAMP: {
      // Example: date 60018 and time 648000000 give the date number 45000 + 0.75 = 45000.75.
      const ISC_TIMESTAMP ts = get<ISC_TIMESTAMP>(p);
      return Variant::fromDateNumber(static_cast<double>(static_cast<qint64>(ts.timestamp_date) - kDateShift) +
                                     ts.timestamp_time / kTimeUnits);
    }
    case SQL_TYPE_DATE: return Variant::fromDateNumber(static_cast<double>(static_cast<qint64>(get<ISC_DATE>(p)) - kDateShift));
    // A time alone becomes a fraction of a day on day 0.
    case SQL_TYPE_TIME: return Variant::fromDateNumber(get<ISC_TIME>(p) / kTimeUnits);
    // Any non-zero byte reads as 1.
    case SQL_BOOLEAN: return Variant(static_cast<int>(*p != 0));
    case SQL_BLOB: {
      Status st;
      // A blob is read in full in the given transaction, so value can be slow for large blobs.
      QYV_FB_TRY
      return Variant(readBlobText(att_, tra, get<ISC_QUAD>(p), c.subType, c.charSet));
      QYV_FB_CATCH
    }
    case SQL_NULL: return Variant::null();
    default: throw Error(QStringLiteral("Неподдерживаемый тип столбца %1: %2").arg(c.name).arg(c.type));
  }
}

void Prepared::readRow(ITransaction* tra, std::vector<Variant>& row) const {
  // The row is resized to the column count, so a vector passed in again is reused.
  row.resize(cols_.size());
  for (size_t i = 0; i < cols_.size(); ++i) row[i] = value(tra, static_cast<int>(i));
}

}  // namespace qyv::fb::detail
