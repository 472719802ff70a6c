#pragma once
// Texts typed for the database: every character must fit its character set
// (Windows-1251). What does not fit is refused where it is typed, naming the
// character, rather than stored as something else.
#include <QString>

class QWidget;

// The refusal of the first character of Text that cannot be stored
// ("Символ «✓» не может быть сохранен"); empty when every one can.
QString UnstorableTextRefusal(const QString& Text);

// Checks the text boxes of a window before its values are saved: its line
// edits (not the password boxes, whose text is never stored), editable combo
// boxes and plain-text boxes. On the first refusal the error is shown under
// "Ошибка", that box gets the focus and the result is false.
bool CheckStorableText(QWidget* Window);
