#pragma once
// The question before a program update: the version found, the choice of the
// full installer (for an administrator) and the change list on the server.
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class TfrmConfirmUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConfirmUpdate(QWidget* parent = nullptr);

  QLabel* lblConfirmUpdate = nullptr;
  QCheckBox* edFullDistrib = nullptr;

  void setVisible(bool visible) override;

  void btnOKClick();
  void btnCancelClick();
  // Opens the server's change list in the desktop's browser.
  void btnWhatsnewClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormCreate();

  QWidget* boxRow_ = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnWhatsnew = nullptr;
  QPushButton* btnCancel = nullptr;
};

// The address of the server's change list: ServerHost + "/update/whatsnew.htm"
// when it is an http or https address, else '' (nothing else is opened).
QString WhatsnewAddress(const QString& ServerHost);
