#pragma once
// Numbers read as text from files, never cut or guessed: digits are ASCII
// digits only (those of other scripts are no number), and a whole number
// that its column cannot hold is refused rather than stored as another.
#include <QString>

// The text as a number with either decimal separator (TextToFloat), telling
// whether it is one.
bool TryTextToFloat(const QString& Text, double* Value);

// A whole number for a 32-bit INTEGER column: decimal digits with an
// optional sign, or with FromFloat any number text (rounded as the column
// takes it).
enum class TIntReading { Ok, NotANumber, OutOfRange };
TIntReading ReadInt32(const QString& Text, bool FromFloat, int* Value);

// "от -2147483648 до 2147483647": the span of such a column, for messages.
QString Int32RangeText();
