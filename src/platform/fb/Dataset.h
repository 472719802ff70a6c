#pragma once
// A browse dataset: a SELECT whose rows are all fetched into memory, with
// navigation, fields by name, a client-side record filter, bookmarks, locate
// and data sources that tell grids about changes.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Variant.h"
#include "platform/fb/Database.h"
#include "platform/fb/ParamParser.h"

namespace qyv::fb {

namespace detail {
class Prepared;
struct Column;
}  // namespace detail

class Dataset;
class DataSource;

// A field of a dataset: reads the dataset's current record (or, while the
// record filter runs, the record being filtered).
class Field {
 public:
  Field() = default;
  Field(Dataset* ds, int index) : ds_(ds), index_(index) {}
  bool valid() const { return ds_ != nullptr && index_ >= 0; }
  Dataset* dataSet() const { return ds_; }
  int index() const { return index_; }
  QString fieldName() const;
  Variant::Kind kind() const;
  Variant value() const;
  bool isNull() const { return value().isEmptyOrNull(); }
  // The plain text: numbers and dates by the program's separators, NULL as "".
  QString asString() const { return value().toString(); }
  QString displayText() const { return asString(); }
  qint32 asInteger() const { return value().toInt(); }
  qint64 asInt64() const { return value().toInt64(); }
  double asFloat() const { return value().toDouble(); }
  QDateTime asDateTime() const { return value().toDateTime(); }

 private:
  Dataset* ds_ = nullptr;
  int index_ = -1;
};

struct FieldDef {
  QString name;
  Variant::Kind kind = Variant::Kind::Text;
};

using Bookmark = QByteArray;  // empty: no position

class Dataset : public DatabaseClient {
 public:
  using FilterHandler = std::function<void(Dataset& ds, bool& accept)>;

  explicit Dataset(const QString& componentName = QString(), Database* db = nullptr, Transaction* tra = nullptr);
  ~Dataset() override;
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  const QString& name() const { return name_; }
  void setDatabase(Database* db);
  Database* database() const { return db_; }
  // Only while closed.
  void setTransaction(Transaction* t);
  Transaction* transaction() const { return tra_; }

  // Replacing the text keeps the values of the parameters that the new text
  // names too. Only while closed.
  void setSql(const QString& sql);
  const QString& sql() const { return sql_; }
  const QStringList& paramNames() const { return parsed_.names; }
  bool hasParam(const QString& name) const;
  void setParam(const QString& name, const Variant& value);  // unknown name: error
  Variant param(const QString& name) const;

  // Refuse anything but a SELECT at open (for texts from configuration).
  void setSelectOnly(bool on) { selectOnly_ = on; }

  // Starts the transaction when it is idle, runs the SELECT and fetches every
  // row. A failure while fetching leaves the dataset open with the rows read
  // so far and is then passed on.
  void open();
  void close();
  bool active() const { return active_; }

  // Fields.
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDef& fieldDef(int i) const { return fields_[i]; }
  Field findField(const QString& name);      // invalid Field when absent
  Field fieldByName(const QString& name);    // error when absent
  Field field(int i) { return Field(this, i); }
  int fieldIndex(const QString& name) const;

  // Navigation over the visible records (all, or those the filter accepts).
  int recordCount() const;
  bool isEmpty() const { return recordCount() == 0; }
  int recNo() const;  // 1-based; 0 when empty or closed
  void setRecNo(int recNo);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void first();
  void last();
  void next();
  void prior();
  void moveBy(int distance);

  // Direct reads for grids: visible record r (0-based), column c.
  Variant valueAt(int r, int c) const;

  // Record filter: the handler decides for each record while Filtered is on.
  void setOnFilterRecord(FilterHandler h);
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }
  void refilter();  // re-evaluates the filter (the options changed)

  // Bookmarks are record positions; a bookmark of a record the filter hides
  // is not valid.
  Bookmark bookmark() const;
  bool bookmarkValid(const Bookmark& b) const;
  void gotoBookmark(const Bookmark& b);  // an invalid bookmark is an error
  void freeBookmark(const Bookmark&) {}
  static int compareBookmarks(const Bookmark& a, const Bookmark& b);

  enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
  // Moves to the first visible record whose field equals value; false leaves the position.
  bool locate(const QString& fieldName, const Variant& value, int options = 0);

  // While disabled, data sources hear nothing; enabling tells them once.
  void disableControls() { ++disabled_; }
  void enableControls();
  bool controlsDisabled() const { return disabled_ > 0; }

  void databaseClosing(int phase) override;
  bool keepsRowsWhenAbandoned() const override;

 private:
  friend class Field;
  friend class DataSource;
  void fetchAll();
  Variant currentValue(int c) const;
  int rowOfVisible(int v) const { return filtered_ ? visible_[v] : v; }
  void applyFilter();
  void refilterKeeping(int row);
  void notifyData();
  void notifyCurrent();
  void attach(DataSource* s);
  void detach(DataSource* s);
  void resetCursor();

  QString name_;
  Database* db_ = nullptr;
  Transaction* tra_ = nullptr;
  QString sql_;
  ParsedSql parsed_;
  QStringList valueNames_;
  std::vector<Variant> values_;  // by valueNames_, kept across texts
  bool selectOnly_ = false;
  bool active_ = false;
  std::vector<FieldDef> fields_;
  std::vector<std::vector<Variant>> rows_;
  std::vector<int> visible_;
  bool filtered_ = false;
  FilterHandler onFilter_;
  int filterRow_ = -1;  // record under the filter, or -1
  int cur_ = -1;        // index into the visible records
  bool eof_ = true, bof_ = true;
  int disabled_ = 0;
  bool pendingData_ = false, pendingCurrent_ = false;
  std::vector<DataSource*> sources_;
};

// Links a dataset to grids and other listeners.
class DataSource : public QObject {
  Q_OBJECT
 public:
  explicit DataSource(const QString& componentName = QString(), Dataset* ds = nullptr, QObject* parent = nullptr);
  ~DataSource() override;
  const QString& name() const { return name_; }
  void setDataSet(Dataset* ds);
  Dataset* dataSet() const { return ds_; }

 signals:
  void dataChanged();     // opened, closed, re-fetched or re-filtered
  void currentChanged();  // the current record moved

 private:
  friend class Dataset;
  QString name_;
  Dataset* ds_ = nullptr;
};

}  // namespace qyv::fb
