#pragma once
// The settings window "Разное": the database path, the exchange and update
// server, the periodic checks and the other settings of the program (the
// server and other groups are the rows of OtherSettings.h). With
// FOnlyDBSettings (the cannot-connect window) it shows the database group
// alone. Shown with exec(): "Создать БД" leaves its loop and the window
// comes back after the creation.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A field of a settings window whose text cannot be taken: says so under
// "Ошибка", naming the field by its label, and puts the cursor into it.
// Always false (for "return RefuseField(...)").
bool RefuseField(QLineEdit* field, const QString& label);
// The whole number of minutes typed into a field (0 and up, as many as a
// check's timer can hold); false, refused as above, when it is none.
bool ReadMinutesField(QLineEdit* field, const QString& label, int* minutes);

class TfrmOthers : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOthers(QWidget* parent = nullptr);

  bool FOnlyDBSettings = false;
  QString FOldDBPath;

  void btnOthersOKClick();
  void btnProxyDetailsClick();
  void btnCreateDBClick();

  int exec() override;

  // The colours of the colour boxes, 0x00BBGGRR, in list order, and their names.
  static const QList<QPair<int, QString>>& StandardColors();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  // The server and other groups, built from the rows of OtherSettings().
  void BuildSettings(QVBoxLayout* lay);
  void FillSettings();
  // The typed values, one a row ('' for a row without value); false, told
  // with the field focused, for the first one that cannot be taken.
  bool TypedSettings(QStringList* typed);
  void WriteSettings(const QStringList& typed);
  // The administrator password box is shown for a server's database only.
  void ShowAdminPassword();
  void WriteAdminPassword();
  void CreateDB();

  QGroupBox* gbDB = nullptr;
  QLineEdit* edtDBPath = nullptr;
  QPushButton* btnCreateDB = nullptr;
  QLabel* lblDBAdminPassword = nullptr;
  QLineEdit* edtDBAdminPassword = nullptr;
  // The control of each row of OtherSettings() (its group for a group row).
  QList<QWidget*> controls_;
  QPushButton* btnOthersOK = nullptr;
  QPushButton* btnOthersCancel = nullptr;
  bool shown_ = false;
};
