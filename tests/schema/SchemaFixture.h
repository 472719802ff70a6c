#pragma once
// Databases of the maintenance tests, made by the program's own creation from
// an update folder.
#include <QString>
#include <QStringList>

#include "core/DBManager.h"
#include "core/Session.h"
#include "platform/DialogService.h"

namespace schematest {

// What a copy of the shipped database holds: everything, or everything but
// the shipped forms, their set and control rules (for a test that fills a
// configuration of its own under the same ids).
enum class Configuration { Shipped, Own };

// The program's globals for one test: session, data module, scripted dialogs.
struct Env {
  Env();
  ~Env();
  TSession session;
  TdmDB dm;
  qyv::ScriptedDialogService dialogs;
  QString dir;  // the test's own folder (database, BACKUP/)
  // Points the session at the update folder and creates the database there
  // (connected afterwards); False with the reason in error.
  bool create(const QString& updateFolder, QString* error, const QString& dbName = QStringLiteral("qyv.fdb"));
  // Connects to a copy of the shipped version's database (made once per
  // build by the program's creation, kept without forced writes).
  bool openCopy(QString* error, Configuration config = Configuration::Shipped);
  QString database() const;
  QStringList progressTexts() const;

 private:
  TSession* prevSession_;
  TdmDB* prevDm_;
};

// The rows of a query on the data module in use, fields joined by "|".
QStringList rows(const QString& sql);

// Ends the data module's attachment from a connection of its own, as a
// restart of the database server does under a running program; False with
// the reason in error.
bool dropConnection(TdmDB& dm, QString* error);

// One database created from the shipped update folder, shared by the suite;
// empty when the creation failed (the reason in sharedDatabaseError()).
QString sharedDatabase();
QString sharedDatabaseError();

// Removes the shipped forms with their versions, the report set and the
// control rules from the connected database, for a test that fills a
// configuration of its own; False with the reason in error.
bool clearShippedConfiguration(QString* error = nullptr);

}  // namespace schematest
