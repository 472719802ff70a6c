#pragma once
// The administration windows over a copy of the database that the program's
// own creation makes from the shipped scripts, with the session of an
// administrator and scripted message boxes. Windows are driven through their
// real modal path: a step runs once the named window is the modal one.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>

#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "platform/dbgrid/DataGrid.h"

class QDialog;
class QWidget;

namespace admintest {

// Runs step on the window of that name once it is the active modal window.
// When the step returns and the window is still open it is cancelled, so a
// failed check never leaves a test waiting.
void whenModal(const QString& name, std::function<void(QWidget*)> step);
// Shows the dialog modally with step as its first action; the modal result.
int runModal(QDialog* dialog, std::function<void(QWidget*)> step);

// Controls of a window by name (a failed lookup fails the test).
template <class T>
T* child(QWidget* window, const QString& name) {
  T* w = window->findChild<T*>(name);
  EXPECT_TRUE(w) << "no control " << name.toStdString();
  return w;
}
void click(QWidget* window, const QString& buttonName);
// Characters typed into a control.
void typeKeys(QWidget* target, const QString& keys);
// Types into an edit as a user would (after emptying it).
void type(QWidget* window, const QString& editName, const QString& text);
QString text(QWidget* window, const QString& editName);
// A key on a control.
void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A click in the cell of the field that holds the value (the grid's current
// row and column then).
bool clickRow(TDataGrid* grid, const QString& field, const QString& value);
bool clickCell(TDataGrid* grid, int row, const QString& field);
// A column of the grid's rows, by field name, in the grid's order.
QStringList column(TDataGrid* grid, const QString& field);

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Set before SetUp by a window tried on an empty configuration.
  schematest::Configuration configuration = schematest::Configuration::Shipped;

  // The texts of the message boxes shown so far, emptied by the call.
  QStringList takeMessages();
  // One value of the database, or '' when no row.
  QString scalar(const QString& sql, const TSqlParams& params = {});
  qint64 addOrganization(const QString& code, const QString& name);
  qint64 addReport(const QString& code, const QString& name);

  std::unique_ptr<schematest::Env> env;
};

}  // namespace admintest
