#pragma once
// Small helpers shared by the shell's windows.
#include <QString>

class QWidget;

// "\r\n" and "\r" of the system's texts as line breaks of a label.
QString ShellDisplayText(const QString& text);
// "Не найден файл <path>!" under "Ошибка".
void ShowFileNotFound(const QString& path);
// True once the close actions of the main window have run.
bool ShellDeinitialized();
// Runs the main window's close actions (nothing when there is no main window).
void ShellCloseActions();
// Enter moves to the next control in the windows that ask for it; where the
// window has a default button, Enter presses that one instead.
void InstallEnterMovesFocus(QWidget* window);
