/*
 * Implements the data module: one database connection, a command transaction with its statement
 * runner, and six browse dataset/data-source pairs, each on its own transaction. Command-shaped
 * calls go through ExecCommandRead and browse-shaped calls through ExecBrowse. Both first pass
 * EnsureConnected, which reconnects a lost connection or fails at once while a loss is held until
 * the event loop runs. Every failure text lands in FLastError, and NoteFailure turns engine errors
 * into that text while noting lost connections. LinkData chooses the pair that browses, filters
 * and column reads act on; dataSets_, dataSources_, bookmarks_ and FFilterOptions share the index
 * 0 = Main .. 5 = Alter5.
 */
#include "core/DBManager.h"

#include <QCoreApplication>

#include <exception>

#include "core/Utils.h"
#include "platform/fb/Error.h"

// Starts null; nothing in this file assigns it.
TdmDB* dmDB = nullptr;

namespace {
const char* const kSuffixes[6] = {"Main", "Alter1", "Alter2", "Alter3", "Alter4", "Alter5"};

// Engine errors give their own message text; any other exception gives what(), decoded as UTF-8.
QString messageOf(const std::exception& e) {
  if (auto* fe = dynamic_cast<const qyv::fb::Error*>(&e)) return fe->message();
  return QString::fromUtf8(e.what());
}

// The browse pair's dataset keeps refusing non-SELECT texts only while set.
struct SelectOnlyScope {
  qyv::fb::Dataset* ds;
  // The flag is set on construction and cleared in the destructor, so it is dropped even when
  // open() throws inside the scope.
  explicit SelectOnlyScope(qyv::fb::Dataset* d) : ds(d) { ds->setSelectOnly(true); }
  ~SelectOnlyScope() { ds->setSelectOnly(false); }
};
}  // namespace

// The browse-pair transactions get true as their third argument and the command transaction gets
// false. dataSets_, dataSources_ and bookmarks_ list the pairs in the same order, Main then
// Alter1..Alter5. transactions_ holds seven entries with IBTransactionExecute first, so its index
// does not match theirs.
TdmDB::TdmDB()
    : IBDatabaseMain(QStringLiteral("IBDatabaseMain")),
      IBTransactionExecute(QStringLiteral("IBTransactionExecute"), &IBDatabaseMain, false),
      IBTransactionMain(QStringLiteral("IBTransactionMain"), &IBDatabaseMain, true),
      IBTransactionAlter1(QStringLiteral("IBTransactionAlter1"), &IBDatabaseMain, true),
      IBTransactionAlter2(QStringLiteral("IBTransactionAlter2"), &IBDatabaseMain, true),
      IBTransactionAlter3(QStringLiteral("IBTransactionAlter3"), &IBDatabaseMain, true),
      IBTransactionAlter4(QStringLiteral("IBTransactionAlter4"), &IBDatabaseMain, true),
      IBTransactionAlter5(QStringLiteral("IBTransactionAlter5"), &IBDatabaseMain, true),
      IBSQLMain(QStringLiteral("IBSQLMain"), &IBDatabaseMain, &IBTransactionExecute),
      IBScriptMain(QStringLiteral("IBScriptMain"), &IBDatabaseMain, &IBTransactionExecute),
      IBDataSetMain(QStringLiteral("IBDataSetMain"), &IBDatabaseMain, &IBTransactionMain),
      IBDataSetAlter1(QStringLiteral("IBDataSetAlter1"), &IBDatabaseMain, &IBTransactionAlter1),
      IBDataSetAlter2(QStringLiteral("IBDataSetAlter2"), &IBDatabaseMain, &IBTransactionAlter2),
      IBDataSetAlter3(QStringLiteral("IBDataSetAlter3"), &IBDatabaseMain, &IBTransactionAlter3),
      IBDataSetAlter4(QStringLiteral("IBDataSetAlter4"), &IBDatabaseMain, &IBTransactionAlter4),
      IBDataSetAlter5(QStringLiteral("IBDataSetAlter5"), &IBDatabaseMain, &IBTransactionAlter5),
      DataSourceMain(QStringLiteral("DataSourceMain"), &IBDataSetMain),
      DataSourceAlter1(QStringLiteral("DataSourceAlter1"), &IBDataSetAlter1),
      DataSourceAlter2(QStringLiteral("DataSourceAlter2"), &IBDataSetAlter2),
      DataSourceAlter3(QStringLiteral("DataSourceAlter3"), &IBDataSetAlter3),
      DataSourceAlter4(QStringLiteral("DataSourceAlter4"), &IBDataSetAlter4),
      DataSourceAlter5(QStringLiteral("DataSourceAlter5"), &IBDataSetAlter5),
      dataSets_{&IBDataSetMain, &IBDataSetAlter1, &IBDataSetAlter2, &IBDataSetAlter3, &IBDataSetAlter4, &IBDataSetAlter5},
      dataSources_{&DataSourceMain, &DataSourceAlter1, &DataSourceAlter2, &DataSourceAlter3, &DataSourceAlter4, &DataSourceAlter5},
      transactions_{&IBTransactionExecute, &IBTransactionMain, &IBTransactionAlter1, &IBTransactionAlter2,
                    &IBTransactionAlter3, &IBTransactionAlter4, &IBTransactionAlter5},
      bookmarks_{&BookMarkMain, &BookMarkAlter1, &BookMarkAlter2, &BookMarkAlter3, &BookMarkAlter4, &BookMarkAlter5} {
  IBDatabaseMain.setUserName(QStringLiteral("SYSDBA"));
  IBDatabaseMain.setCharSet(QStringLiteral("WIN1251"));
  IBScriptMain.setTerminator(QStringLiteral(";"));
  // Alter5 is bound to the Alter4 handler; each filters by its own options.
  IBDataSetMain.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetMainFilterRecord(d, a); });
  IBDataSetAlter1.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetAlter1FilterRecord(d, a); });
  IBDataSetAlter2.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetAlter2FilterRecord(d, a); });
  IBDataSetAlter3.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetAlter3FilterRecord(d, a); });
  IBDataSetAlter4.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetAlter4FilterRecord(d, a); });
  IBDataSetAlter5.setOnFilterRecord([this](qyv::fb::Dataset& d, bool& a) { IBDataSetAlter4FilterRecord(d, a); });
  // The default reporter shows the reason in an error box; ReadFailed calls whatever is set here
  // and skips the call when it is empty.
  OnReadFailed = [](const QString& Reason) { TUtils::ErrorDialog(Reason, QStringLiteral("Ошибка")); };
  // Links "Main", so FIBDataset and FDataSource are never null once construction ends;
  // DataLinkedTo and ExecBrowse dereference them without checks.
  DataModuleCreate();
}

// Exceptions are swallowed because a destructor must not throw.
TdmDB::~TdmDB() {
  try {
    IBDatabaseMain.close();
  } catch (const std::exception&) {
  }
}

void TdmDB::DataModuleCreate() {
  LinkData(QStringLiteral("Main"));
  NoStartEndTransaction = false;
  BrowseInExecuteTransaction = false;
  FLastReportSet = 0;
}

void TdmDB::SetDBAdminPassword(const QString& password) {
  FDBAdminPassword = password;
  // Kept in FDBAdminPassword as well, because ConnectDB sets it on the database again before every
  // open, including reconnects.
  IBDatabaseMain.setPassword(password);
}

// Linear, case-insensitive match on the component name, so "ibdatasetalter2" finds
// IBDataSetAlter2; null when nothing matches.
qyv::fb::Dataset* TdmDB::FindDataSet(const QString& name) {
  for (qyv::fb::Dataset* d : dataSets_)
    if (d->name().compare(name, Qt::CaseInsensitive) == 0) return d;
  return nullptr;
}

qyv::fb::DataSource* TdmDB::FindDataSource(const QString& name) {
  for (qyv::fb::DataSource* d : dataSources_)
    if (d->name().compare(name, Qt::CaseInsensitive) == 0) return d;
  return nullptr;
}

// Searches all seven transactions, the command transaction included.
qyv::fb::Transaction* TdmDB::FindTransaction(const QString& name) {
  for (qyv::fb::Transaction* t : transactions_)
    if (t->name().compare(name, Qt::CaseInsensitive) == 0) return t;
  return nullptr;
}

// On failure, returns false with the reason in FLastError and leaves FLastReportSet and
// FLastPeriod untouched.
bool TdmDB::ConnectDB() {
  try {
    // A connection found lost is let go of first: open() would keep it.
    if (IBDatabaseMain.connectionLost()) IBDatabaseMain.abandon();
    IBDatabaseMain.setPassword(FDBAdminPassword);
    IBDatabaseMain.open();
    // The check work table is per connection: what was copied is gone now.
    FLastReportSet = 0;
    FLastPeriod = 0;
    return true;
  } catch (const std::exception& e) {
    FLastError = messageOf(e);
    return false;
  }
}

// ---- a lost connection

const QString TdmDB::ConnectionLostText = QStringLiteral("Соединение с базой данных потеряно");

// Non-engine exceptions just give their text. An engine error is first handed to the database to
// note. The lost-connection text, with the server's text as detail, is built and held only when
// the error says the connection is lost and the database now agrees.
QString TdmDB::NoteFailure(const std::exception& e) {
  const auto* fe = dynamic_cast<const qyv::fb::Error*>(&e);
  if (!fe) return messageOf(e);
  IBDatabaseMain.noteFailure(*fe);
  if (!fe->connectionLost() || !IBDatabaseMain.connectionLost()) return fe->message();
  FLostText = qyv::fb::detailed(ConnectionLostText, fe->serverText());
  HoldLossUntilEventLoop();
  return FLostText;
}

// The queued lambda runs only once control returns to the event loop, so every call in the current
// action sees FLossHeld true and fails fast. FLossGuard is its context object, so the lambda is
// dropped if the module is destroyed first.
void TdmDB::HoldLossUntilEventLoop() {
  // Without an event loop there is no end of an action to wait for.
  if (!QCoreApplication::instance()) return;
  FLossHeld = true;
  QMetaObject::invokeMethod(&FLossGuard, [this] { FLossHeld = false; }, Qt::QueuedConnection);
}

// FLastError is always updated, even when the reason is not shown again. Without an application
// object nothing is remembered, so every failure is shown.
void TdmDB::ReadFailed(const QString& Reason) {
  FLastError = Reason;
  if (FTold.contains(Reason)) return;
  if (OnReadFailed) OnReadFailed(Reason);
  // Noted once told: the rest of the action (its boxes of the same reason)
  // runs before the event loop forgets it.
  if (!QCoreApplication::instance()) return;
  FTold << Reason;
  QMetaObject::invokeMethod(&FLossGuard, [this, Reason] { FTold.removeOne(Reason); }, Qt::QueuedConnection);
}

// Matches by containment: after the reason "X" was told, a box text such as "Cannot open list: X"
// counts as told.
bool TdmDB::WasTold(const QString& Text) const {
  for (const QString& r : FTold)
    if (Text.contains(r)) return true;
  return false;
}

// On a lost connection the dataset is closed, so the old rows do not stay visible. The statement
// counter is raised only once a connection exists.
bool TdmDB::ReopenBrowse(qyv::fb::Dataset& DataSet, const QString& Sql,
                         const std::function<void(qyv::fb::Dataset&)>& Bind) {
  if (!EnsureConnected()) {
    DataSet.close();
    ReadFailed(FLastError);
    return false;
  }
  ++FStatements;
  try {
    DataSet.close();
    DataSet.setSql(Sql);
    if (Bind) Bind(DataSet);
    DataSet.open();
    return true;
  } catch (const std::exception& e) {
    ReadFailed(NoteFailure(e));
    return false;
  }
}

bool TdmDB::CheckReadable() {
  // The start value 0 comes back on any failure and 1 only when the query ran and committed;
  // ExecCommandRead has already put the reason in FLastError.
  if (ExecCommand(qyv::Variant(0), QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt() == 1) return true;
  ReadFailed(FLastError);
  return false;
}

// With no OnReconnectFailed set, one reconnect is tried. With it, the loop repeats for as long as
// the handler answers true.
bool TdmDB::EnsureConnected() {
  if (!IBDatabaseMain.connectionLost()) return true;
  // The rest of the action that met the loss, a question already open, or a
  // batch whose transaction went with the connection: nothing runs.
  if (FLossHeld || FAskingReconnect || (NoStartEndTransaction && IBTransactionExecute.active())) {
    FLastError = FLostText.isEmpty() ? ConnectionLostText : FLostText;
    return false;
  }
  for (;;) {
    // The same database and password again; the session stays as it is.
    if (ConnectDB()) return true;
    FLostText = ConnectionLostText + QStringLiteral(", восстановить его не удалось\r\r") + FLastError;
    FLastError = FLostText;
    bool again = false;
    if (OnReconnectFailed) {
      // Set while the question is open: if answering it lets other actions run, their
      // EnsureConnected fails at once instead of asking again.
      FAskingReconnect = true;
      again = OnReconnectFailed(FLostText);
      FAskingReconnect = false;
    }
    if (!again) {
      // After giving up, the rest of this action fails without a new attempt or question until the
      // event loop runs.
      HoldLossUntilEventLoop();
      FLastError = FLostText;
      return false;
    }
  }
}

void TdmDB::StartExecuteTransaction() {
  // The reason thrown is the text EnsureConnected left in FLastError.
  if (!EnsureConnected()) throw qyv::fb::Error(FLastError);
  try {
    IBTransactionExecute.start();
  } catch (const std::exception& e) {
    throw qyv::fb::Error(NoteFailure(e));
  }
}

bool TdmDB::DisconnectDB() {
  try {
    // Only the Main dataset is closed explicitly before the database.
    IBDataSetMain.close();
    IBDatabaseMain.close();
    return true;
  } catch (const std::exception& e) {
    FLastError = messageOf(e);
    return false;
  }
}

// ---- pairs

void TdmDB::SelectPair(const QString& name) {
  // An unknown name falls back to the Main pair, e.g. "" or "Alter9" both give IBDataSetMain and
  // DataSourceMain.
  FIBDataset = FindDataSet(QStringLiteral("IBDataSet") + name);
  FDataSource = FindDataSource(QStringLiteral("DataSource") + name);
  if (!FIBDataset) FIBDataset = &IBDataSetMain;
  if (!FDataSource) FDataSource = &DataSourceMain;
}

void TdmDB::LinkData(const QString& DataComponentName) {
  FLastDataLinked = DataComponentName;
  SelectPair(DataComponentName);
}

// Re-selects the last linked pair and then forgets it, so a second call with nothing linked in
// between selects Main: "IBDataSet" plus "" is not found.
void TdmDB::UnlinkData() {
  SelectPair(FLastDataLinked);
  FLastDataLinked.clear();
}

// Drops the 9 characters of "IBDataSet", e.g. "IBDataSetAlter3" gives "Alter3", which ExecBrowse
// appends to "IBTransaction" to find the pair's transaction.
QString TdmDB::DataLinkedTo() const { return FIBDataset->name().mid(9); }

// ---- record filter

void TdmDB::SetFilter(const QList<TFilterOption>& Options) { SetFilter(*FIBDataset, Options); }

// A dataset that is not one of the six stores nothing.
void TdmDB::SetFilter(qyv::fb::Dataset& DataSet, const QList<TFilterOption>& Options) {
  for (int i = 0; i < 6; ++i)
    if (dataSets_[i] == &DataSet) FFilterOptions[i] = Options;
}

// Conditions combine with AND: the first rejecting one ends the loop. An unknown operator leaves
// Accept as the previous condition, or the caller, left it. Comparison is textual, so field "10"
// with "<" and "9" is accepted because '1' sorts before '9'.
void TdmDB::FilterRecordByOptions(qyv::fb::Dataset& DataSet, bool& Accept) {
  const QList<TFilterOption>* options = nullptr;
  for (int i = 0; i < 6; ++i)
    if (dataSets_[i] == &DataSet) options = &FFilterOptions[i];
  if (!options) return;
  for (const TFilterOption& o : *options) {
    const QString text = DataSet.fieldByName(o.FilterField).asString();
    const int cmp = text.compare(o.FilterString, Qt::CaseSensitive);  // UTF-16 code units, one by one
    const QString& op = o.FilterOperator;
    if (op == QLatin1String("=")) Accept = cmp == 0;
    else if (op == QLatin1String("<>")) Accept = cmp != 0;
    else if (op == QLatin1String(">")) Accept = cmp > 0;
    else if (op == QLatin1String("<")) Accept = cmp < 0;
    else if (op == QLatin1String(">=")) Accept = cmp >= 0;
    else if (op == QLatin1String("<=")) Accept = cmp <= 0;
    else if (op == QLatin1String("#")) Accept = true;
    if (!Accept) break;
  }
}

void TdmDB::IBDataSetMainFilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }
void TdmDB::IBDataSetAlter1FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }
void TdmDB::IBDataSetAlter2FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }
void TdmDB::IBDataSetAlter3FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }
void TdmDB::IBDataSetAlter4FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }
void TdmDB::IBDataSetAlter5FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept) { FilterRecordByOptions(DataSet, Accept); }

// ---- row positions

void TdmDB::Fix() {
  // An inactive dataset gets an empty bookmark, which Restore then skips as invalid.
  for (int i = 0; i < 6; ++i) *bookmarks_[i] = dataSets_[i]->active() ? dataSets_[i]->bookmark() : QByteArray();
}

void TdmDB::Restore() {
  for (int i = 0; i < 6; ++i) {
    qyv::fb::Dataset* d = dataSets_[i];
    if (!d->active() || !d->bookmarkValid(*bookmarks_[i])) continue;
    const QByteArray here = d->bookmark();
    try {
      // If moving to the saved row throws, the dataset goes back to the row it was on, so a failed
      // restore does not leave it elsewhere.
      d->gotoBookmark(*bookmarks_[i]);
    } catch (const std::exception&) {
      d->gotoBookmark(here);
    }
  }
}

void TdmDB::Reset() {
  for (int i = 0; i < 6; ++i) dataSets_[i]->freeBookmark(*bookmarks_[i]);
}

// Case-insensitive substring search on Field that wraps to the first row at eof; a match's
// bookmark is written back into Bookmark. A Bookmark equal to the current row continues from the
// next row and stops back at the start row. An empty Text never matches, so it returns false after
// one round, with the dataset left where the search stopped.
bool TdmDB::FindNext(QByteArray& Bookmark, const qyv::fb::Field& Field, const QString& Text) {
  qyv::fb::Dataset* d = Field.dataSet();
  if (!d) return false;
  const int startNo = d->recNo();
  int stopNo;
  if (Bookmark.isEmpty()) {
    d->first();
    Bookmark = d->bookmark();
    stopNo = 0;
  } else if (qyv::fb::Dataset::compareBookmarks(Bookmark, d->bookmark()) == 0) {
    d->gotoBookmark(Bookmark);
    d->next();
    stopNo = startNo;
  } else {
    stopNo = 0;
  }
  const QString needle = Text.toUpper();
  for (;;) {
    if (d->eof()) d->first();
    if (!needle.isEmpty() && Field.asString().toUpper().contains(needle)) {
      Bookmark = d->bookmark();
      return true;
    }
    if (d->recNo() == stopNo) return false;
    d->next();
    if (stopNo == 0) stopNo = startNo;
  }
}

// Walks the linked dataset from first to eof and then returns to the saved row if it is still
// valid; an empty dataset gives an empty list.
QStringList TdmDB::ConvertColumnToStringList(const QString& ColumnName) {
  QStringList list;
  qyv::fb::Dataset* d = FIBDataset;
  const QByteArray here = d->bookmark();
  d->first();
  while (!d->eof()) {
    list << d->fieldByName(ColumnName).asString();
    d->next();
  }
  if (d->bookmarkValid(here)) d->gotoBookmark(here);
  return list;
}

// Runs in the linked pair's own transaction, not the command one, and that transaction stays set
// on the dataset afterwards. Returns an empty string on any failure with the reason in FLastError,
// but does not report through ReadFailed.
QString TdmDB::GetPointedValue(const QString& QueryText) {
  if (!EnsureConnected()) {
    FIBDataset->close();
    return QString();
  }
  try {
    qyv::fb::Dataset* d = FIBDataset;
    d->close();
    d->setTransaction(FindTransaction(QStringLiteral("IBTransaction") + DataLinkedTo()));
    d->setSql(QueryText);
    {
      SelectOnlyScope guard(d);
      d->open();
    }
    d->first();
    return d->fieldByName(QStringLiteral("RES")).asString();
  } catch (const std::exception& e) {
    FLastError = NoteFailure(e);
    return QString();
  }
}

// ---- shapes

qyv::Variant TdmDB::ExecCommandRead(const qyv::Variant& StartValue, const QString& Sql, const TSqlParams& Params,
                                    const std::function<qyv::Variant(qyv::fb::Query&)>& Read,
                                    std::initializer_list<TFailMessage> FailMessages) {
  qyv::Variant result = StartValue;
  if (!EnsureConnected()) return result;
  // Tracks whether this call started the transaction; under NoStartEndTransaction the batch
  // owner's transaction is used and neither committed nor rolled back here.
  bool started = false;
  ++FStatements;
  try {
    if (!NoStartEndTransaction) {
      IBTransactionExecute.start();
      started = true;
    }
    IBSQLMain.setSql(Sql);
    for (const TSqlParam& p : Params) IBSQLMain.setParam(p.Name, p.Value);
    IBSQLMain.execQuery();
    // Without a Read, the start value is the output, so the call reports only whether execution
    // and commit succeeded.
    const qyv::Variant read = Read ? Read(IBSQLMain) : result;
    IBSQLMain.close();
    if (started) {
      IBTransactionExecute.commit();
      started = false;
    }
    // The value counts only once it is committed: a failed commit keeps the start value.
    result = read;
    // Only a numeric, non-empty result is matched against FailMessages. For example, a procedure
    // returning -1 with {-1, text} gets text in FLastError and still returns -1.
    if (!result.isEmptyOrNull() && result.isNumeric()) {
      for (const TFailMessage& f : FailMessages) {
        if (result.toInt64() == f.Code) {
          FLastError = QString::fromUtf8(f.Text);
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    FLastError = NoteFailure(e);
    // Only what this method started is rolled back; a batch stays with its owner.
    if (started && IBTransactionExecute.active()) {
      try {
        IBTransactionExecute.rollback();
      } catch (const std::exception&) {
      }
    }
  }
  return result;
}

qyv::Variant TdmDB::ExecCommand(const qyv::Variant& StartValue, const QString& Sql, const TSqlParams& Params,
                                std::initializer_list<TFailMessage> FailMessages) {
  // StartValue is captured by reference; this is only safe because Read runs within this call. A
  // statement with no output columns also yields StartValue.
  return ExecCommandRead(
      StartValue, Sql, Params,
      [&StartValue](qyv::fb::Query& q) { return q.fieldCount() > 0 ? q.field(0) : StartValue; }, FailMessages);
}

bool TdmDB::ExecStatement(const QString& Sql, const TSqlParams& Params) {
  // The start value 0 survives any failure; 1 comes back only when the statement executed and its
  // commit, if any, succeeded.
  return ExecCommandRead(qyv::Variant(0), Sql, Params, [](qyv::fb::Query&) { return qyv::Variant(1); }).toInt() == 1;
}

qyv::fb::DataSource* TdmDB::ExecBrowse(const QString& Sql, const TSqlParams& Params) {
  if (!EnsureConnected()) {
    FIBDataset->close();
    ReadFailed(FLastError);
    return FDataSource;
  }
  ++FStatements;
  try {
    FIBDataset->close();
    // BrowseInExecuteTransaction makes the browse read inside the command transaction instead of
    // the pair's own.
    FIBDataset->setTransaction(BrowseInExecuteTransaction
                                   ? &IBTransactionExecute
                                   : FindTransaction(QStringLiteral("IBTransaction") + DataLinkedTo()));
    FIBDataset->setSql(Sql);
    for (const TSqlParam& p : Params) FIBDataset->setParam(p.Name, p.Value);
    FIBDataset->open();
  } catch (const std::exception& e) {
    ReadFailed(NoteFailure(e));
  }
  // Every path returns FDataSource, so callers always get the linked source and tell failure by
  // its dataset or by FLastError.
  return FDataSource;
}
