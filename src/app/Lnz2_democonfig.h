#pragma once
// A configuration for trying the program without hardware: two virtual QX-405e controllers
// that connect on start, side by side in a frame sized to hold them, with the operation log on.

#include <QString>

// Writes the configuration file FileName (any earlier content is replaced). Needs the
// application object (the windows are measured). True when the file was written.
bool WriteDemoConfiguration(const QString& FileName);
