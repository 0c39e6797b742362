#pragma once
// One program per settings folder, seen from the desktop: the folder the guard watches and what
// "come to the front" does to the main window.

#include <QString>

class QWidget;

// The settings folder the program will use (not created, not checked).
QString ProgramSettingsFolder();

// Brings Window in front of the other windows, restored when it was minimised, and the dialog
// it is waiting on above it. A window not shown yet stays hidden.
void BringToFront(QWidget* Window);
