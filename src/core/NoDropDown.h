#pragma once
// A combo box whose own list never opens: every attempt to open it raises
// dropDown(), where the owning window opens a picker and puts the choice in.
#include <QComboBox>

class TNoDropDownBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TNoDropDownBox(QWidget* parent = nullptr);

  void showPopup() override;

 signals:
  void dropDown();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};
