// The database-update window of the main window's entry, over the real
// database: the two versions, the three options, and a missing version file.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "shell/DmShellData.h"
#include "shell/MainEntries.h"

#include <gtest/gtest.h>

namespace {

// Each test works on a connected copy of the shipped database. The shell data and utilities
// globals are set before InstallMainEntries fills the entry table. TearDown clears them before the
// environment, and with it the connection, goes.
class DBUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    gAppExeName = qyvtest::freshDir(QStringLiteral("prog")) + QStringLiteral("/qyv");
    env = std::make_unique<schematest::Env>();
    QString error;
    ASSERT_TRUE(env->openCopy(&error)) << error.toStdString();
    // The version the database holds is what edtCurrent must show, so an empty one would prove
    // nothing.
    shipped = data.GetDBVersion();
    ASSERT_FALSE(shipped.isEmpty());
    gShellData = &data;
    gUtils = new TUtils;
    InstallMainEntries(entries);
    // The entry must be filled, or the calls below would reach an empty function.
    ASSERT_TRUE(entries.DBUpdateWindow);
  }
  void TearDown() override {
    delete gUtils;
    gUtils = nullptr;
    gShellData = nullptr;
    env.reset();
  }

  std::unique_ptr<schematest::Env> env;
  TDmShellData data;
  TMainEntries entries;
  QString shipped;
};

}  // namespace

TEST_F(DBUpdate, ShowsBothVersionsAndGivesTheTickedOptions) {
  // An update folder whose scripts are newer than the database.
  const QString folder = qyvtest::freshDir(QStringLiteral("update"));
  // The window shows the first line of DBVERSION as the distribution version: "00007" here, while
  // the "00006" below it is not shown.
  qyvtest::writeFile(folder + QStringLiteral("/DBVERSION"), "00007\r\n00006\r\n");
  env->session.UpdateDir = folder + QLatin1Char('/');
  struct Row {
    const char* name;
    QStringList ticked;
    const char* button;
    bool ok;
  } rows[] = {
      {"nothing ticked", {}, "btnOK", true},
      {"all ticked", {"cbFullUpd", "cbDoBackup", "cbDoSweep"}, "btnOK", true},
      {"backup only", {"cbDoBackup"}, "btnOK", true},
      {"cancelled", {"cbFullUpd"}, "btnCancel", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ModalSteps steps;
    steps.then(QStringLiteral("frmDBUpdate"), [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("Обновление базы данных"));
      auto* current = w->findChild<QLineEdit*>(QStringLiteral("edtCurrent"));
      auto* distrib = w->findChild<QLineEdit*>(QStringLiteral("edtDistrib"));
      EXPECT_EQ(current->text(), shipped);
      EXPECT_EQ(distrib->text(), QStringLiteral("00007"));
      EXPECT_TRUE(current->isReadOnly() && distrib->isReadOnly());
      // All three boxes start unchecked on every opening, so each row sets exactly its own
      // options.
      for (const char* box : {"cbFullUpd", "cbDoBackup", "cbDoSweep"}) {
        auto* b = w->findChild<QCheckBox*>(QString::fromLatin1(box));
        EXPECT_FALSE(b->isChecked()) << box << ": unchecked when the window opens";
        b->setChecked(r.ticked.contains(QString::fromLatin1(box)));
      }
      w->findChild<QPushButton*>(QString::fromLatin1(r.button))->click();
    });
    bool full = false, backup = false, sweep = false;
    // OK returns true and Cancel false. The three flags are compared only after OK, since nothing
    // is asserted about them after a cancel.
    EXPECT_EQ(entries.DBUpdateWindow(nullptr, &full, &backup, &sweep), r.ok);
    // Exactly one modal window opens per call.
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmDBUpdate")});
    if (r.ok) {
      EXPECT_EQ(full, r.ticked.contains(QStringLiteral("cbFullUpd")));
      EXPECT_EQ(backup, r.ticked.contains(QStringLiteral("cbDoBackup")));
      EXPECT_EQ(sweep, r.ticked.contains(QStringLiteral("cbDoSweep")));
    }
  }
}

// Without the shipped version file the window is not shown; the user is told.
TEST_F(DBUpdate, MissingVersionFileIsToldAndTheWindowStaysClosed) {
  const QString folder = qyvtest::freshDir(QStringLiteral("update"));
  env->session.UpdateDir = folder + QLatin1Char('/');
  ModalSteps steps;
  // Rejects the window should it open, so a wrong opening ends the call instead of hanging the
  // test.
  steps.then(QStringLiteral("frmDBUpdate"), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  bool full = false, backup = false, sweep = false;
  EXPECT_FALSE(entries.DBUpdateWindow(nullptr, &full, &backup, &sweep));
  EXPECT_TRUE(steps.seen().isEmpty());
  ASSERT_EQ(env->dialogs.messages.size(), 1);
  // The path in the message is UpdateDir, trailing slash included, followed by the file name.
  EXPECT_EQ(env->dialogs.messages[0].text, QStringLiteral("Не найден файл ") + folder + QStringLiteral("/DBVERSION!"));
  EXPECT_EQ(env->dialogs.messages[0].caption, QStringLiteral("Ошибка"));
}
