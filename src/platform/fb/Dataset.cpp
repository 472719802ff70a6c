/*
 * Holds every row of a query in memory. open runs fetchAll through onConnection: fetchAll starts
 * the transaction if it is idle, prepares the parsed text, binds the named parameter values by
 * position, and reads all rows into rows_. A filter builds visible_, the row indexes it accepts in
 * ascending order. cur_ counts over visible records, and rowOfVisible turns that into a row index.
 * Field reads go through currentValue. Data changes and cursor moves reach the attached
 * DataSources as dataChanged and currentChanged; while controls are disabled the signals are held
 * back. As a DatabaseClient, the dataset closes in phase 0.
 */
#include "platform/fb/Dataset.h"

#include <algorithm>
#include <cstring>

#include <QtEndian>

#include "platform/fb/FbInternal.h"

namespace qyv::fb {

using namespace detail;

QString Field::fieldName() const { return valid() ? ds_->fields_[index_].name : QString(); }
Variant::Kind Field::kind() const { return valid() ? ds_->fields_[index_].kind : Variant::Kind::Empty; }
Variant Field::value() const { return valid() ? ds_->currentValue(index_) : Variant(); }

Dataset::Dataset(const QString& componentName, Database* db, Transaction* tra) : name_(componentName), tra_(tra) {
  setDatabase(db);
}

Dataset::~Dataset() {
  // Sources are unlinked without calling back, so a source that outlives the dataset does not call
  // detach on it later.
  for (DataSource* s : sources_) s->ds_ = nullptr;
  if (db_) db_->removeClient(this);
}

void Dataset::setDatabase(Database* db) {
  if (db_ == db) return;
  // The rows came from the old connection, so the dataset closes before switching.
  close();
  if (db_) db_->removeClient(this);
  db_ = db;
  if (db_) db_->addClient(this);
}

void Dataset::setTransaction(Transaction* t) {
  if (t == tra_) return;
  if (active_) throw Error(QStringLiteral("Нельзя сменить транзакцию открытого набора данных"));
  tra_ = t;
}

void Dataset::setSql(const QString& sql) {
  if (active_) throw Error(QStringLiteral("Нельзя сменить текст запроса открытого набора данных"));
  sql_ = sql;
  // values_ is left alone: a value whose name the new text also uses is bound again at the next
  // open.
  parsed_ = parseNamedParams(sql);
}

bool Dataset::hasParam(const QString& name) const { return parsed_.names.contains(name.toUpper()); }

void Dataset::setParam(const QString& name, const Variant& value) {
  // Names are upper-cased, so "id" and "ID" share one value slot.
  const QString n = name.toUpper();
  if (!parsed_.names.contains(n)) throw Error(QStringLiteral("Параметр %1 не найден").arg(name));
  const qsizetype k = valueNames_.indexOf(n);
  if (k >= 0) {
    values_[k] = value;
  } else {
    valueNames_ << n;
    values_.push_back(value);
  }
}

Variant Dataset::param(const QString& name) const {
  const qsizetype k = valueNames_.indexOf(name.toUpper());
  return k >= 0 ? values_[k] : Variant();
}

void Dataset::open() {
  if (active_) return;
  if (!db_ || !db_->connected()) throw Error(QStringLiteral("Нет соединения с базой данных"));
  if (!tra_) throw Error(QStringLiteral("Набору данных не задана транзакция"));
  if (sql_.trimmed().isEmpty()) throw Error(QStringLiteral("Пустой текст запроса"));
  // A select-only dataset is checked on the text before any server call, and again against the
  // prepared statement in fetchAll.
  if (selectOnly_) requireSelect(parsed_.sql, nullptr);
  onConnection(db_, [this] { fetchAll(); });
}

void Dataset::fetchAll() {
  if (!tra_->active()) tra_->start();
  Prepared p(db_->handle(), tra_->handle(), parsed_.sql);
  if (selectOnly_) requireSelect(parsed_.sql, &p);
  if (p.columns().empty()) throw Error(QStringLiteral("Запрос не возвращает данных"));
  // A position below zero, or a name never given a value, leaves its pointer null for bind.
  std::vector<const Variant*> vals(parsed_.positions.size(), nullptr);
  for (size_t i = 0; i < parsed_.positions.size(); ++i) {
    if (parsed_.positions[i] < 0) continue;
    const qsizetype k = valueNames_.indexOf(parsed_.names[parsed_.positions[i]]);
    if (k >= 0) vals[i] = &values_[k];
  }
  p.bind(tra_->handle(), vals);
  p.run(tra_->handle());
  // Fields and rows are replaced only after the statement has run, so a prepare or bind failure
  // leaves the dataset closed and unchanged.
  fields_.clear();
  for (const Column& c : p.columns()) fields_.push_back(FieldDef{c.name, c.kind});
  rows_.clear();
  visible_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
  // active_ is set before fetching, so a failure part-way through leaves the dataset open with the
  // rows already read.
  active_ = true;
  try {
    if (p.isSelect()) {
      while (p.fetch()) {
        rows_.emplace_back();
        p.readRow(tra_->handle(), rows_.back());
      }
    } else {
      // A statement that returns columns but is not a SELECT yields exactly one row.
      rows_.emplace_back();
      p.readRow(tra_->handle(), rows_.back());
    }
  } catch (...) {
    try {
      applyFilter();
      resetCursor();
      notifyData();
    } catch (...) {
    }
    throw;
  }
  applyFilter();
  resetCursor();
  notifyData();
}

void Dataset::close() {
  if (!active_) return;
  active_ = false;
  rows_.clear();
  visible_.clear();
  fields_.clear();
  cur_ = -1;
  eof_ = bof_ = true;
  notifyData();
}

int Dataset::fieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

Field Dataset::findField(const QString& name) {
  const int i = fieldIndex(name);
  return i < 0 ? Field() : Field(this, i);
}

Field Dataset::fieldByName(const QString& name) {
  const int i = fieldIndex(name);
  if (i < 0) throw Error(QStringLiteral("%1: поле '%2' не найдено").arg(name_, name));
  return Field(this, i);
}

int Dataset::recordCount() const {
  if (!active_) return 0;
  return static_cast<int>(filtered_ ? visible_.size() : rows_.size());
}

int Dataset::recNo() const { return (active_ && cur_ >= 0) ? cur_ + 1 : 0; }

void Dataset::resetCursor() {
  // Lands on the first record, or on -1 when there are none; bof_ is always set, and eof_ only
  // when empty.
  cur_ = recordCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = cur_ < 0;
}

void Dataset::setRecNo(int n) {
  const int count = recordCount();
  if (count == 0) return;
  // The request is clamped into range: with 5 records, setRecNo(9) lands on record 5 and
  // setRecNo(0) on record 1.
  cur_ = std::clamp(n, 1, count) - 1;
  bof_ = eof_ = false;
  notifyCurrent();
}

void Dataset::first() {
  resetCursor();
  notifyCurrent();
}

void Dataset::last() {
  const int count = recordCount();
  cur_ = count - 1;
  // eof_ is set even though cur_ is a real record, so a next() loop that starts at the end stops
  // at once.
  eof_ = true;
  bof_ = count == 0;
  notifyCurrent();
}

void Dataset::next() {
  const int count = recordCount();
  if (count == 0) { eof_ = true; return; }
  if (cur_ < count - 1) {
    ++cur_;
    bof_ = eof_ = false;
    notifyCurrent();
  } else {
    // At the last record, next only sets eof_; it does not move or notify.
    eof_ = true;
  }
}

void Dataset::prior() {
  const int count = recordCount();
  if (count == 0) { bof_ = true; return; }
  if (cur_ > 0) {
    --cur_;
    bof_ = eof_ = false;
    notifyCurrent();
  } else {
    bof_ = true;
  }
}

void Dataset::moveBy(int distance) {
  // Stops early at either end: from record 1 of 3, moveBy(5) moves twice, then the third next()
  // sets eof_ and the loop ends.
  for (; distance > 0 && !eof_; --distance) next();
  for (; distance < 0 && !bof_; ++distance) prior();
}

Variant Dataset::currentValue(int c) const {
  if (!active_ || c < 0 || c >= fieldCount()) return Variant::null();
  // filterRow_ takes priority, so a filter handler that reads Fields sees the row under test, not
  // the cursor's row.
  const int row = filterRow_ >= 0 ? filterRow_ : (cur_ >= 0 ? rowOfVisible(cur_) : -1);
  if (row < 0) return Variant::null();
  return rows_[row][c];
}

Variant Dataset::valueAt(int r, int c) const {
  // Out of range gives an empty Variant, while currentValue gives Variant::null().
  if (r < 0 || r >= recordCount() || c < 0 || c >= fieldCount()) return Variant();
  return rows_[rowOfVisible(r)][c];
}

void Dataset::setOnFilterRecord(FilterHandler h) {
  onFilter_ = std::move(h);
  if (filtered_ && active_) refilter();
}

void Dataset::setFiltered(bool on) {
  if (on == filtered_) return;
  // Remembers the underlying row before filtered_ changes, since rowOfVisible depends on it.
  const int row = (active_ && cur_ >= 0) ? rowOfVisible(cur_) : -1;
  filtered_ = on;
  if (active_) refilterKeeping(row);
}

void Dataset::refilter() {
  if (!active_) return;
  refilterKeeping(cur_ >= 0 ? rowOfVisible(cur_) : -1);
}

void Dataset::refilterKeeping(int row) {
  applyFilter();
  // Stay on the same record when the filter still shows it.
  int v = -1;
  if (row >= 0) {
    if (!filtered_) v = row;
    else if (std::binary_search(visible_.begin(), visible_.end(), row))
      v = static_cast<int>(std::lower_bound(visible_.begin(), visible_.end(), row) - visible_.begin());
  }
  if (v >= 0) {
    cur_ = v;
    bof_ = eof_ = false;
  } else {
    resetCursor();
  }
  notifyData();
}

void Dataset::applyFilter() {
  visible_.clear();
  if (!filtered_) return;
  visible_.reserve(rows_.size());
  try {
    // Rows are tested in order, which keeps visible_ ascending for the binary searches elsewhere.
    for (size_t r = 0; r < rows_.size(); ++r) {
      filterRow_ = static_cast<int>(r);
      bool accept = true;
      if (onFilter_) onFilter_(*this, accept);
      if (accept) visible_.push_back(static_cast<int>(r));
    }
  } catch (...) {
    // A failing filter shows nothing rather than a half-filtered set.
    filterRow_ = -1;
    visible_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    notifyData();
    throw;
  }
  filterRow_ = -1;
}

Bookmark Dataset::bookmark() const {
  if (!active_ || cur_ < 0) return Bookmark();
  const qint32 row = rowOfVisible(cur_);
  Bookmark b(sizeof row, Qt::Uninitialized);
  // A bookmark is the underlying row index in four little-endian bytes, so it survives changes to
  // the filter.
  qToLittleEndian(row, b.data());
  return b;
}

bool Dataset::bookmarkValid(const Bookmark& b) const {
  if (!active_ || b.size() != sizeof(qint32)) return false;
  const int row = qFromLittleEndian<qint32>(b.constData());
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  // A row the filter hides is not a valid target.
  return !filtered_ || std::binary_search(visible_.begin(), visible_.end(), row);
}

void Dataset::gotoBookmark(const Bookmark& b) {
  if (!bookmarkValid(b)) throw Error(QStringLiteral("Запись не найдена"));
  const int row = qFromLittleEndian<qint32>(b.constData());
  cur_ = filtered_ ? static_cast<int>(std::lower_bound(visible_.begin(), visible_.end(), row) - visible_.begin()) : row;
  bof_ = eof_ = false;
  notifyCurrent();
}

int Dataset::compareBookmarks(const Bookmark& a, const Bookmark& b) {
  const bool ea = a.size() != sizeof(qint32), eb = b.size() != sizeof(qint32);
  // An empty or malformed bookmark sorts before every real one; two such bookmarks compare equal.
  if (ea || eb) return ea && eb ? 0 : (ea ? -1 : 1);
  const qint32 x = qFromLittleEndian<qint32>(a.constData()), y = qFromLittleEndian<qint32>(b.constData());
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool Dataset::locate(const QString& fieldName, const Variant& value, int options) {
  const int c = fieldIndex(fieldName);
  if (c < 0) throw Error(QStringLiteral("%1: поле '%2' не найдено").arg(name_, fieldName));
  const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  const QString text = value.toString();
  const int count = recordCount();
  for (int v = 0; v < count; ++v) {
    const Variant& x = rows_[rowOfVisible(v)][c];
    bool hit;
    // An empty or null value matches only empty or null fields. Numbers compare as doubles and
    // dates by day number; everything else compares as text, either whole or, with PartialKey, as
    // a prefix.
    if (value.isEmptyOrNull()) hit = x.isEmptyOrNull();
    else if (value.isNumeric() && x.isNumeric()) hit = value.toDouble() == x.toDouble();
    else if (value.isDate() && x.isDate()) hit = value.toDateNumber() == x.toDateNumber();
    else if (options & PartialKey) hit = x.toString().startsWith(text, cs);
    else hit = x.toString().compare(text, cs) == 0;
    if (hit) {
      cur_ = v;
      bof_ = eof_ = false;
      notifyCurrent();
      return true;
    }
  }
  return false;
}

void Dataset::enableControls() {
  // Calls nest; only the call that brings the count back to zero reports, and it sends a single
  // dataChanged even when only the cursor moved.
  if (disabled_ > 0 && --disabled_ == 0 && (pendingData_ || pendingCurrent_)) {
    pendingData_ = pendingCurrent_ = false;
    for (DataSource* s : sources_) emit s->dataChanged();
  }
}

void Dataset::notifyData() {
  if (disabled_) { pendingData_ = true; return; }
  for (DataSource* s : sources_) emit s->dataChanged();
}

void Dataset::notifyCurrent() {
  if (disabled_) { pendingCurrent_ = true; return; }
  for (DataSource* s : sources_) emit s->currentChanged();
}

void Dataset::attach(DataSource* s) {
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void Dataset::detach(DataSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }

void Dataset::databaseClosing(int phase) {
  // Only phase 0 matters here; rows are dropped before any transaction ends.
  if (phase == 0) close();
}

// Rows need no server objects, so abandoning a lost connection leaves them readable.
bool Dataset::keepsRowsWhenAbandoned() const { return true; }

DataSource::DataSource(const QString& componentName, Dataset* ds, QObject* parent) : QObject(parent), name_(componentName) {
  setObjectName(componentName);
  setDataSet(ds);
}

DataSource::~DataSource() {
  if (ds_) ds_->detach(this);
}

void DataSource::setDataSet(Dataset* ds) {
  if (ds_ == ds) return;
  if (ds_) ds_->detach(this);
  ds_ = ds;
  if (ds_) ds_->attach(this);
  // Listeners are always told, so they refresh against the new dataset, or against none.
  emit dataChanged();
}

}  // namespace qyv::fb
