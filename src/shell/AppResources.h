#pragma once
// What every window of the program carries: its own icon and Qt's Russian
// texts in the standard dialogs (print, file, colour dialogs and the
// buttons of Qt's own boxes).

class QApplication;

// The icon of the program folder ("qyv.svg"), for windows and the desktop.
extern const char* const kProgramIconFile;

// Sets the application's window icon, which every window takes, and loads
// Qt's Russian translations from Qt's translations folder. False when the
// translations could not be loaded (the standard dialogs stay in English).
bool SetUpApplicationResources(QApplication& app);
