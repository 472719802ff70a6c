#pragma once
// The data module: the one gateway of the program to its database. It owns
// the connection, the command transaction with its statement and script
// runner, and six browse pairs (dataset + data source) "Main", "Alter1" ..
// "Alter5" with a read-only transaction each.
//
// Adding data methods (the table families)
// ----------------------------------------
// Each family keeps its methods in its own files:
//   core/DBManager_<Family>.h    self-contained: types the family's methods
//                                take or return (included before the class)
//   core/DBManager_<Family>.inc  the member declarations, included inside the class
//   core/DBManager_<Family>.cpp  the definitions (TdmDB::Users_Add ...)
// for the family names listed before and at the end of the class (add one line
// to each list for a new family). Every family has all three files, the header
// saying so when the family has no types of its own. An .inc declares member
// functions only: no data members.
// A method is written on one of the two shapes:
//
//   qint64 TdmDB::Users_Add(const QString& UserName, const QString& UserPassword, int Mode) {
//     return ExecCommand(qint64(-1),
//                        "EXECUTE PROCEDURE USERS_ADD(:USERNAME, :USERPASSWORD, :MODE)",
//                        {{"USERNAME", UserName}, {"USERPASSWORD", UserPassword}, {"MODE", Mode}},
//                        {{-1, "Пользователь с заданным именем уже существует!"}})
//         .toInt64();
//   }
//   qyv::fb::DataSource* TdmDB::Users_GetAll() {
//     return ExecBrowse("SELECT ID, USERNAME, MODE FROM USERS");
//   }
//
// ExecCommand gives output column 0 of the first row (0 / "" when a SELECT
// finds no row), or the start value when the statement fails; ExecStatement
// runs a statement without output; ExecCommandRead lets the method read the
// output itself (named columns, several rows through Query::next). Values are
// always bound by name, never written into the text; an empty or null Variant
// binds NULL. Batch writers set NoStartEndTransaction and own
// IBTransactionExecute; a browse reads FDataSource's dataset after the call.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

#include "platform/Variant.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"

// Family type headers (see above).
#include "core/DBManager_Users.h"
#include "core/DBManager_Catalogs.h"
#include "core/DBManager_Organizations.h"
#include "core/DBManager_Values.h"
#include "core/DBManager_Reports.h"
#include "core/DBManager_FormHeaders.h"
#include "core/DBManager_FormData.h"
#include "core/DBManager_FormDataMR.h"
#include "core/DBManager_Totals.h"
#include "core/DBManager_Checks.h"
#include "core/DBManager_Exchange.h"
#include "core/DBManager_Maintenance.h"
#include "core/DBManager_TemplateMeta.h"

// One condition of the record filter.
struct TFilterOption {
  QString FilterField;
  QString FilterOperator;  // "=", "<>", ">", "<", ">=", "<=", "#"
  QString FilterString;
};

// A value bound by name to a data method's statement.
struct TSqlParam {
  TSqlParam(const QString& name, const qyv::Variant& value) : Name(name), Value(value) {}
  TSqlParam(const char* name, const qyv::Variant& value) : Name(QString::fromUtf8(name)), Value(value) {}
  QString Name;
  qyv::Variant Value;
};
using TSqlParams = QList<TSqlParam>;

// A data method's own message for one failure code of its procedure.
struct TFailMessage {
  qint64 Code;
  const char* Text;  // UTF-8
};

class TdmDB {
 public:
  TdmDB();
  ~TdmDB();
  TdmDB(const TdmDB&) = delete;
  TdmDB& operator=(const TdmDB&) = delete;

  // ---- components (found by name at run time, names compare without case)
  qyv::fb::Database IBDatabaseMain;
  qyv::fb::Transaction IBTransactionExecute;
  qyv::fb::Transaction IBTransactionMain, IBTransactionAlter1, IBTransactionAlter2, IBTransactionAlter3,
      IBTransactionAlter4, IBTransactionAlter5;
  qyv::fb::Query IBSQLMain;
  qyv::fb::ScriptRunner IBScriptMain;
  qyv::fb::Dataset IBDataSetMain, IBDataSetAlter1, IBDataSetAlter2, IBDataSetAlter3, IBDataSetAlter4, IBDataSetAlter5;
  qyv::fb::DataSource DataSourceMain, DataSourceAlter1, DataSourceAlter2, DataSourceAlter3, DataSourceAlter4,
      DataSourceAlter5;

  qyv::fb::Dataset* FindDataSet(const QString& name);
  qyv::fb::DataSource* FindDataSource(const QString& name);
  qyv::fb::Transaction* FindTransaction(const QString& name);

  // ---- module operations
  void DataModuleCreate();
  // The administrator password of the connection (the setting DBAdminPassword,
  // read by start-up); empty by default.
  void SetDBAdminPassword(const QString& password);
  const QString& DBAdminPassword() const { return FDBAdminPassword; }
  bool ConnectDB();
  bool DisconnectDB();
  QString GetLastError() const { return FLastError; }

  // ---- a lost connection
  // An action whose request finds the connection gone fails with this text
  // and the server's as the detail; so does every action after it until the
  // program is back in its event loop. The next action then connects again
  // (the same database and password) before it runs; when that fails,
  // OnReconnectFailed is asked with the reason: true tries again, false lets
  // the action fail. A batch whose transaction went with the connection is
  // not carried on in a new one: its commands fail until its owner ends it.
  static const QString ConnectionLostText;
  std::function<bool(const QString& Error)> OnReconnectFailed;
  // The connection was found lost and is not had again yet.
  bool ConnectionLost() const { return IBDatabaseMain.connectionLost(); }
  // For batch owners: the command transaction started, a lost connection
  // restored first; throws the reason when it cannot be.
  void StartExecuteTransaction();
  // The text a failure leaves in FLastError: an engine error in the
  // program's words with the engine's text as the detail. A lost connection
  // is noted.
  QString NoteFailure(const std::exception& e);

  // ---- a list that cannot be read
  // Every read of rows that fails (ExecBrowse, ReopenBrowse, CheckReadable)
  // tells its reason here, by default in the error box "Ошибка": callers show
  // no list for it and need not tell it themselves. A reason is told once in
  // an action (until the event loop runs again); a box that would show it
  // again in that action is left out (TUtils::ErrorDialog asks WasTold).
  std::function<void(const QString& Reason)> OnReadFailed;
  bool WasTold(const QString& Text) const;
  // Reopens a browse dataset with another text (a picker's conditions and
  // searches; Bind sets its parameters), a lost connection had again first.
  // False when its rows cannot be read.
  bool ReopenBrowse(qyv::fb::Dataset& DataSet, const QString& Sql,
                    const std::function<void(qyv::fb::Dataset&)>& Bind = {});
  // Whether the database answers now (before rows in memory are filtered).
  bool CheckReadable();

  void LinkData(const QString& DataComponentName);
  void UnlinkData();
  QString DataLinkedTo() const;

  // Filter options belong to one dataset: SetFilter gives them to the
  // linked pair's, or to the one named, and never re-filters another's list.
  void SetFilter(const QList<TFilterOption>& Options);
  void SetFilter(qyv::fb::Dataset& DataSet, const QList<TFilterOption>& Options);
  void IBDataSetMainFilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  void IBDataSetAlter1FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  void IBDataSetAlter2FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  void IBDataSetAlter3FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  void IBDataSetAlter4FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  void IBDataSetAlter5FilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);

  void Fix();
  void Restore();
  void Reset();
  bool FindNext(QByteArray& Bookmark, const qyv::fb::Field& Field, const QString& Text);
  QStringList ConvertColumnToStringList(const QString& ColumnName);
  // The column "RES" of the first row of a SELECT from configuration; run in
  // the linked pair's read-only transaction, anything but a SELECT refused.
  QString GetPointedValue(const QString& QueryText);

  // ---- the two shapes of every data method
  // Command or lookup on IBSQLMain in IBTransactionExecute (started and ended
  // here unless NoStartEndTransaction). Result: output column 0 of the first
  // row; StartValue when anything fails (FLastError then holds the reason).
  // A result equal to a code of FailMessages stores that message; the commit
  // has happened all the same.
  qyv::Variant ExecCommand(const qyv::Variant& StartValue, const QString& Sql, const TSqlParams& Params = {},
                           std::initializer_list<TFailMessage> FailMessages = {});
  // The same with the method's own reading of the output (called once, right
  // after a successful execution, before the commit).
  qyv::Variant ExecCommandRead(const qyv::Variant& StartValue, const QString& Sql, const TSqlParams& Params,
                               const std::function<qyv::Variant(qyv::fb::Query&)>& Read,
                               std::initializer_list<TFailMessage> FailMessages = {});
  // A statement without output: True when it ran (and was committed).
  bool ExecStatement(const QString& Sql, const TSqlParams& Params = {});
  // Browse on the linked pair: always returns FDataSource; a failure leaves
  // the reason in FLastError and the dataset closed or partly fetched.
  qyv::fb::DataSource* ExecBrowse(const QString& Sql, const TSqlParams& Params = {});

  // ---- fields
 private:
  QString FLastError;
  qyv::fb::Dataset* FIBDataset = nullptr;
  qyv::fb::DataSource* FDataSource = nullptr;
  QList<TFilterOption> FFilterOptions[6];  // by the index of the dataset

 public:
  qint64 FLastReportSet = 0;
  double FLastPeriod = 0;  // day number
 private:
  QString FLastDataLinked;
  QString FDBAdminPassword;
  // The lines of the sheet a merge writes into, by their key, read once in a
  // batch and kept while nothing but merges runs in its transaction.
  struct MergeLines;
  std::shared_ptr<MergeLines> FMergeLines;
  quint64 FStatements = 0;  // the statements run through ExecCommandRead and ExecBrowse

 public:
  QByteArray BookMarkMain, BookMarkAlter1, BookMarkAlter2, BookMarkAlter3, BookMarkAlter4, BookMarkAlter5;
  bool NoStartEndTransaction = false;
  bool BrowseInExecuteTransaction = false;

  // The linked pair, for callers that read the rows a browse fetched.
  qyv::fb::Dataset* LinkedDataSet() const { return FIBDataset; }
  qyv::fb::DataSource* LinkedDataSource() const { return FDataSource; }
  // For methods and operations that keep their own failure message.
  void SetLastError(const QString& Text) { FLastError = Text; }

 private:
  void FilterRecordByOptions(qyv::fb::Dataset& DataSet, bool& Accept);
  void SelectPair(const QString& name);
  // False (FLastError set) when the connection is lost and cannot be had again now.
  bool EnsureConnected();
  // Actions fail at once until the event loop has run.
  void HoldLossUntilEventLoop();
  void ReadFailed(const QString& Reason);
  QString FLostText;
  bool FLossHeld = false;
  QStringList FTold;  // the read failures told in this action
  bool FAskingReconnect = false;
  QObject FLossGuard;  // the context of the queued release of the hold
  qyv::fb::Dataset* dataSets_[6];
  qyv::fb::DataSource* dataSources_[6];
  qyv::fb::Transaction* transactions_[7];
  QByteArray* bookmarks_[6];

 public:
  // ---- data methods of the table families
#include "core/DBManager_Users.inc"
#include "core/DBManager_Catalogs.inc"
#include "core/DBManager_Organizations.inc"
#include "core/DBManager_Values.inc"
#include "core/DBManager_Reports.inc"
#include "core/DBManager_FormHeaders.inc"
#include "core/DBManager_FormData.inc"
#include "core/DBManager_FormDataMR.inc"
#include "core/DBManager_Totals.inc"
#include "core/DBManager_Checks.inc"
#include "core/DBManager_Exchange.inc"
#include "core/DBManager_Maintenance.inc"
#include "core/DBManager_TemplateMeta.inc"
};

// The one instance, created by the program's start before any window.
extern TdmDB* dmDB;

// A browse pair linked for a scope: every browse runs inside one. It links
// the pair when it begins and, when it ends (also by an exception), links
// again the pair that was linked before, so that what a browse returns never
// depends on who linked last. What the browse returned stays readable after.
class TLinkedData {
 public:
  TLinkedData(TdmDB& db, const QString& DataComponentName) : db_(db), previous_(db.DataLinkedTo()) {
    db_.LinkData(DataComponentName);
  }
  ~TLinkedData() { db_.LinkData(previous_); }
  TLinkedData(const TLinkedData&) = delete;
  TLinkedData& operator=(const TLinkedData&) = delete;

 private:
  TdmDB& db_;
  QString previous_;
};
