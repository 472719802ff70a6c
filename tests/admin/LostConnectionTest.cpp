// The administration lists when the database connection was lost under the
// program: the list that cannot be read is told in the program's words, never
// shown as an empty one, and the next opening reads it again.
#include <QApplication>
#include <QDialog>

#include "AdminFixture.h"
#include "core/DBManager.h"
#include "shell/Combinations.h"
#include "shell/Organizations.h"
#include "shell/OtchManager.h"
#include "shell/Users.h"

using namespace admintest;

namespace {

class LostConnection : public Fixture {};

}  // namespace

TEST_F(LostConnection, EveryListTellsTheLossAndTheNextOpeningReadsItAgain) {
  struct Window {
    const char* name;
    QDialog* window;
    TDataGrid* grid;
  } windows[] = {
      {"users", frmUsers, frmUsers->Grid()},
      {"institutions", frmOrganizations, frmOrganizations->Grid()},
      {"account combinations", frmCombinations, frmCombinations->Grid()},
      {"report manager", frmOtchManager, frmOtchManager->Grid()},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    takeMessages();
    QString error;
    ASSERT_TRUE(schematest::dropConnection(env->dm, &error)) << error.toStdString();
    QStringList told;
    bool read = true;
    runModal(w.window, [&](QWidget*) {
      told = takeMessages();
      read = w.grid->DataSet() && w.grid->DataSet()->active();
    });
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].startsWith(TdmDB::ConnectionLostText + QStringLiteral("\r\r"))) << told[0].toStdString();
    EXPECT_FALSE(read);

    QApplication::processEvents();  // the user's next action
    runModal(w.window, [&](QWidget*) {
      told = takeMessages();
      read = w.grid->DataSet() && w.grid->DataSet()->active();
    });
    EXPECT_EQ(told, QStringList());
    EXPECT_TRUE(read);
  }
}
