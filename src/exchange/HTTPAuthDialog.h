#pragma once
// The window that asks for the user name and password a server or a proxy
// wants (status 401 or 407).
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct THTTPCredentialsRequest;

class TfrmHTTPAuth : public QDialog {
  Q_OBJECT
 public:
  TfrmHTTPAuth(const THTTPCredentialsRequest& Request, QWidget* parent = nullptr);

  QLabel* lblPrompt = nullptr;
  QLineEdit* edtUser = nullptr;
  QLineEdit* edtPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};
