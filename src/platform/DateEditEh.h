#pragma once
// A date editor that may be empty: the short date form "dd.mm.yyyy" typed
// into a mask; nothing typed (or a text that is no date) is no date.
#include <QDate>
#include <QLineEdit>

namespace qyv {

class TDateEditEh : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDateEditEh(QWidget* parent = nullptr);

  // Invalid when the editor holds no date.
  QDate date() const;
  // An invalid date empties the editor.
  void setDate(const QDate& Date);
  void clearDate() { setDate(QDate()); }
  // Nothing typed at all.
  bool isEmpty() const;

 protected:
  void focusInEvent(QFocusEvent* e) override;
};

}  // namespace qyv
