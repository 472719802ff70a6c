#pragma once
// The designed sizes of the windows are kept where they still hold their
// texts at the machine's font, and grown where they do not.
#include <QLabel>

class QListWidget;
class QToolButton;
class QWidget;

namespace qyv {

// A tool button with a caption: the designed size, wider where the caption
// would be cut at the button's font.
void setDesignedSize(QToolButton* button, int width, int height);

// A caption that the design breaks over two lines at a blank ("Тип учреж-"
// over "дения"): wrapped, as wide as the wider line of the break that makes
// the narrower label at its font.
void setTwoLines(QLabel* label);

// A list that must stay narrow: its items wrap at blanks onto as many lines
// as their texts need.
void wrapItems(QListWidget* list);

// A window at least as wide as the window manager's title bar needs to show
// its caption whole (the caption in bold, the icon and three buttons).
void fitTitle(QWidget* window);

// A label that shows as much of its text as its width holds, "…" where it is
// cut, and then the whole text as its tooltip. It asks for the width of the
// whole text but can be made as narrow as minimumWidth().
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void setFullText(const QString& text);
  QString fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void refit();
  QString full_;
};

}  // namespace qyv
