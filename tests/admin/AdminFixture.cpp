/*
 * Test helpers drive Qt windows as a user would, and a gtest fixture gives each test its own
 * database and windows. whenModal polls for the active modal widget by object name and runs a step
 * on it. runModal schedules that watch before exec() starts the event loop the watch runs in. The
 * other helpers type characters, send keys, click grid cells and read grid columns. SetUp opens a
 * copy of the database, gives the session a private update folder and an administrator identity,
 * and then creates the window globals. TearDown deletes those globals before releasing the
 * database.
 */
#include "AdminFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <QKeyEvent>

#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "core/Utils.h"
#include "shell/Catalog.h"
#include "shell/CatalogDialog.h"
#include "shell/Combinations.h"
#include "shell/CombinationsDialog.h"
#include "shell/Organizations.h"
#include "shell/OrganizationsDialog.h"
#include "shell/OtchManager.h"
#include "shell/ReportConfig.h"
#include "shell/ReportVersionDialog.h"
#include "shell/Users.h"
#include "shell/UsersDialog.h"

namespace admintest {

// A 10 ms timer owned by qApp checks each tick whether the active modal widget has this object
// name and is visible. Ticks only run inside an event loop, so the caller must start one
// afterwards, usually an exec() of the awaited window.
void whenModal(const QString& name, std::function<void(QWidget*)> step) {
  auto* t = new QTimer(qApp);
  t->setInterval(10);
  // The deadline counts from this call, not from the first tick: 120000 ms, so a window that never
  // appears fails the test after two minutes.
  const QDeadlineTimer deadline(120000);  // generous: the machine is shared
  QObject::connect(t, &QTimer::timeout, [t, name, step, deadline] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != name || !w->isVisible()) {
      if (deadline.hasExpired()) {
        t->stop();
        t->deleteLater();
        ADD_FAILURE() << "the window " << name.toStdString() << " did not open";
        // Whatever modal dialog is up is rejected, even if it has another name, so the exec() that
        // is waiting returns and the test can go on.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
      return;
    }
    // The timer stops before the step runs because the step may open nested modal windows. Their
    // event loops would otherwise fire this timer again and rerun the step.
    t->stop();
    t->deleteLater();
    step(w);
    // A step that closed the window, for example with OK, leaves it hidden, and nothing more
    // happens. A window still open after a failed check is rejected here.
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  });
  t->start();
}

// The watch must be scheduled before exec(), since its timer only fires inside the loop exec()
// runs. The returned value is exec()'s result.
int runModal(QDialog* dialog, std::function<void(QWidget*)> step) {
  whenModal(dialog->objectName(), std::move(step));
  return dialog->exec();
}

void click(QWidget* window, const QString& buttonName) {
  // A missing button has already failed the test inside child, and nothing is clicked.
  if (auto* b = child<QAbstractButton>(window, buttonName)) b->click();
}

void typeKeys(QWidget* target, const QString& keys) {
  // Key events carrying the characters, as a keyboard of any layout sends them.
  for (QChar c : keys) {
    // The key code is Key_unknown and only the text is set, so line edits insert the character
    // whatever the keyboard layout. Their max length still applies: typing "20512" into a
    // three-character edit leaves "205".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

void type(QWidget* window, const QString& editName, const QString& value) {
  auto* e = child<QLineEdit>(window, editName);
  if (!e) return;
  // The edit is cleared first so the value replaces the old text instead of being appended to it.
  e->clear();
  typeKeys(e, value);
}

// An empty string is returned when the edit is missing; child has already failed the test.
QString text(QWidget* window, const QString& editName) {
  auto* e = child<QLineEdit>(window, editName);
  return e ? e->text() : QString();
}

// Sends a press and release by key code through QTest. Used for Insert, Return and Delete, which
// carry no text.
void key(QWidget* target, int k, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(target, Qt::Key(k), modifiers);
}

bool clickCell(TDataGrid* grid, int row, const QString& field) {
  // ColumnOf gives a negative column for an unknown field, and an out-of-range row also gives an
  // invalid index. Either way the function returns false without clicking.
  const QModelIndex target = grid->model()->index(row, grid->ColumnOf(field));
  if (!target.isValid()) return false;
  // The cell is scrolled into view first; otherwise visualRect may lie outside the viewport and
  // the click would miss it.
  grid->scrollTo(target);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(target).center());
  // Success means the dataset's current record followed the click. recNo is 1-based, so row 0 must
  // give recNo 1.
  return grid->DataSet()->recNo() == row + 1;
}

// Only the first row whose displayed text equals value is clicked. The result is false when no row
// matches.
bool clickRow(TDataGrid* grid, const QString& field, const QString& value) {
  const int c = grid->ColumnOf(field);
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    if (grid->model()->index(r, c).data().toString() == value) return clickCell(grid, r, field);
  return false;
}

// Display strings of every model row, top to bottom.
QStringList column(TDataGrid* grid, const QString& field) {
  QStringList out;
  const int c = grid->ColumnOf(field);
  for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, c).data().toString();
  return out;
}

void Fixture::SetUp() {
  env = std::make_unique<schematest::Env>();
  QString error;
  // configuration is read here, so a derived test must set it before SetUp. A failed ASSERT leaves
  // SetUp early, and gtest then skips the test body.
  ASSERT_TRUE(env->openCopy(&error, configuration)) << error.toStdString();
  TSession& s = env->session;
  // An update folder of the test's own: the users window writes its
  // reference there, never into the shipped folder.
  const QString shipped = s.UpdateDir, own = env->dir + QStringLiteral("/UPDATE/");
  ASSERT_TRUE(QDir().mkpath(own));
  for (const QString& f : QDir(shipped).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(shipped + f, own + f)) << f.toStdString();
  s.UpdateDir = own;
  s.User = QStringLiteral("admin");
  s.UserId = 1;
  s.Mode = 0;
  s.OrganizationId = -1;
  s.MonthStr = QStringLiteral("03");
  s.YearStr = QStringLiteral("2016");
  // Every window global is created only after the database copy and the session are set up.
  frmCatalog = new TfrmCatalog;
  frmCatalogDialog = new TfrmCatalogDialog;
  frmReportConfig = new TfrmReportConfig;
  frmReportVersionDialog = new TfrmReportVersionDialog;
  frmOtchManager = new TfrmOtchManager;
  frmUsers = new TfrmUsers;
  frmUsersDialog = new TfrmUsersDialog;
  frmOrganizations = new TfrmOrganizations;
  frmOrganizationsDialog = new TfrmOrganizationsDialog;
  frmCombinations = new TfrmCombinations;
  frmCombinationsDialog = new TfrmCombinationsDialog;
  frmSelectionDialog = new TfrmSelectionDialog;
}

// Each window is deleted and its global set to null. env is reset last, so no window outlives the
// database.
void Fixture::TearDown() {
  delete frmSelectionDialog;
  delete frmOtchManager;
  delete frmReportVersionDialog;
  delete frmReportConfig;
  delete frmCatalogDialog;
  delete frmCatalog;
  frmOtchManager = nullptr;
  frmReportVersionDialog = nullptr;
  frmReportConfig = nullptr;
  frmCatalogDialog = nullptr;
  frmCatalog = nullptr;
  delete frmCombinationsDialog;
  delete frmCombinations;
  delete frmOrganizationsDialog;
  delete frmOrganizations;
  delete frmUsersDialog;
  delete frmUsers;
  frmUsers = nullptr;
  frmUsersDialog = nullptr;
  frmOrganizations = nullptr;
  frmOrganizationsDialog = nullptr;
  frmCombinations = nullptr;
  frmCombinationsDialog = nullptr;
  env.reset();
}

QStringList Fixture::takeMessages() {
  QStringList out;
  // Returns the texts of the message-box requests in the order they were made, then empties the
  // list. Each check therefore sees only the messages since the previous call.
  for (const qyv::MessageRequest& m : env->dialogs.messages) out << m.text;
  env->dialogs.messages.clear();
  return out;
}

QString Fixture::scalar(const QString& sql, const TSqlParams& params) {
  return dmDB
      ->ExecCommandRead(QString(), sql, params,
                        [](qyv::fb::Query& q) { return qyv::Variant(q.eof() ? QString() : q.field(0).toString()); })
      .toString();
}

qint64 Fixture::addOrganization(const QString& code, const QString& name) {
  const qint64 id = dmDB->Organizations_Add(code, name, name, QString(), 2, QString(), QString());
  // EXPECT rather than ASSERT: the test goes on, and the id is returned even when it is not
  // positive.
  EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
  return id;
}

qint64 Fixture::addReport(const QString& code, const QString& name) {
  const qint64 id = dmDB->Catalog_Add(QStringLiteral("REPORTS"), code, name, QString(), 0, 0, -1);
  EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
  return id;
}

}  // namespace admintest
