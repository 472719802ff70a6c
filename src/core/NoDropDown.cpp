/*
 * Turns every way a combo box would open its own list into the dropDown signal: showPopup, F4 or
 * Alt+Down, and a left click or double-click.
 */
#include "core/NoDropDown.h"

#include <QKeyEvent>
#include <QMouseEvent>

TNoDropDownBox::TNoDropDownBox(QWidget* parent) : QComboBox(parent) {}

void TNoDropDownBox::showPopup() { emit dropDown(); }

void TNoDropDownBox::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool alt = e->modifiers() & Qt::AltModifier;
  if (key == Qt::Key_F4 || (alt && key == Qt::Key_Down)) {
    e->accept();
    emit dropDown();
    return;
  }
  if ((key == Qt::Key_Left || key == Qt::Key_Right) && !isEditable()) {
    e->accept();
    return;
  }
  // Up and Down are swallowed so the arrows cannot change the chosen item behind the picker's
  // back; Left and Right are swallowed too when there is no text to edit.
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

void TNoDropDownBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    e->accept();
    emit dropDown();
    return;
  }
  QComboBox::mousePressEvent(e);
}

void TNoDropDownBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    e->accept();
    emit dropDown();
    return;
  }
  QComboBox::mouseDoubleClickEvent(e);
}
