#pragma once
// The login window "Вход в систему".
#include <QDialog>

class THistoryComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmAuth : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAuth(QWidget* parent = nullptr);

  void btnOKClick();
  void btnShowPswClick();
  void btnHelpClick();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  THistoryComboBox* edtLogin = nullptr;
  QLineEdit* edtPassword = nullptr;
  QToolButton* btnShowPsw = nullptr;
  QCheckBox* cbUseDefault = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnCancel = nullptr;
};

// Shows the login window modally; true when a user logged in.
bool ShowAuth();

// A page of the help folder "help/" of the program (its index by default),
// opened with the desktop's opener; false when the page is missing (the
// caller shows the message). With no viewer, a message names the file.
bool OpenHelpFile(const QString& page = QStringLiteral("index.html"));
// The pages the program opens by name.
extern const QString kHelpChangesPage;
extern const QString kHelpLoginPage;
