/*
 * Builds a controller's memory and scratchpad file names from the memory folder and the
 * controller's name made safe by SafeFileStem.
 */
#include "stored/Lnz2_storedfiles.h"

#include "trend/Lnz2_outputlog.h"

QString MemoryFileName(const QString& Folder, const QString& ControllerName) {
  return Folder + SafeFileStem(ControllerName) + QStringLiteral("_MemV0100.ini");
}

QString ScratchpadFileName(const QString& Folder, const QString& ControllerName) {
  return Folder + SafeFileStem(ControllerName) + QStringLiteral("_scratchpad.txt");
}
