#pragma once
// The settings window "Разное": the database path, the exchange and update
// server, the periodic checks and the other settings of the program. With
// FOnlyDBSettings (the cannot-connect window) it shows the database group
// alone. Shown with exec(): "Создать БД" leaves its loop and the window
// comes back after the creation.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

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
  void FillSettings();
  // The typed "Timeouts" refused with its message, the field focused.
  bool TimeoutsTyped();
  // The typed intervals checked before anything is written; false (told) for the first that is none.
  bool ReadNumbers(int* prgInterval, int* otchInterval);
  void WriteSettings(int prgInterval, int otchInterval);
  // The administrator password box is shown for a server's database only.
  void ShowAdminPassword();
  void WriteAdminPassword();
  void CreateDB();

  QGroupBox* gbDB = nullptr;
  QLineEdit* edtDBPath = nullptr;
  QPushButton* btnCreateDB = nullptr;
  QLabel* lblDBAdminPassword = nullptr;
  QLineEdit* edtDBAdminPassword = nullptr;
  QGroupBox* gbServer = nullptr;
  QLineEdit* edtServerHost = nullptr;
  QCheckBox* edtUseHTTPS = nullptr;
  QLineEdit* edtProxyDetails = nullptr;
  QPushButton* btnProxyDetails = nullptr;
  QLineEdit* edtProxyUser = nullptr;
  QLineEdit* edtProxyPsw = nullptr;
  QLineEdit* edtTimeouts = nullptr;
  QLineEdit* edtUpdatePrgInterval = nullptr;
  QLineEdit* edtUpdateOtchInterval = nullptr;
  QGroupBox* gbOther = nullptr;
  QCheckBox* cbNoLoginAsUchr = nullptr;
  QCheckBox* cbSubdirsOnImport = nullptr;
  QCheckBox* cbIsThousandSeparator = nullptr;
  QCheckBox* cbFullOrgName = nullptr;
  QCheckBox* cbNoRemovableDrives = nullptr;
  QCheckBox* cbNoErrorVisible = nullptr;
  QRadioButton* rbBackUpYear = nullptr;
  QRadioButton* rbBackUpAllTime = nullptr;
  QComboBox* edtColorAutosum = nullptr;
  QComboBox* edtColorFAutosum = nullptr;
  QComboBox* edtColorControl = nullptr;
  QComboBox* edtColorFControl = nullptr;
  QCheckBox* cbExportFK_0503769_1214_otd = nullptr;
  QPushButton* btnOthersOK = nullptr;
  QPushButton* btnOthersCancel = nullptr;
  bool shown_ = false;
};
