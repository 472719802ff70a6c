#pragma once
// Balloon notices under toolbar buttons: a small frameless tip with an icon,
// a title, a text and a close button, anchored below the middle of its
// button. At most one per button; it belongs to the button and goes with it.
#include <QString>

class QToolButton;

// Whether a balloon of the button is shown.
bool BalloonShown(QToolButton* Button);
// Shows a balloon (Icon 1 is the information icon); nothing when one is
// already shown for the button. The text is cut to 511 characters.
void ShowBalloon(QToolButton* Button, int Icon, const QString& Title, const QString& Text);
// Hides and destroys the balloon of the button, when there is one.
void HideBalloon(QToolButton* Button);
