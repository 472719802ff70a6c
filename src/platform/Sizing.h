#pragma once
// The designed sizes of the windows are kept where they still hold their
// texts at the machine's font, and grown where they do not.
class QLabel;
class QToolButton;

namespace qyv {

// A tool button with a caption: the designed size, wider where the caption
// would be cut at the button's font.
void setDesignedSize(QToolButton* button, int width, int height);

// A caption that the design breaks over two lines at a blank ("Тип учреж-"
// over "дения"): wrapped, as wide as the wider line of the break that makes
// the narrower label at its font.
void setTwoLines(QLabel* label);

}  // namespace qyv
