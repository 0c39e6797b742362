#include "stored/Lnz2_storedfiles.h"

QString SafeFileStem(const QString& ControllerName) {
  static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
  QString stem = ControllerName;
  for (QChar& c : stem)
    if (c.unicode() < 32 || c.unicode() == 127 || kForbidden.contains(c)) c = QLatin1Char('_');
  return stem;
}

QString MemoryFileName(const QString& Folder, const QString& ControllerName) {
  return Folder + SafeFileStem(ControllerName) + QStringLiteral("_MemV0100.ini");
}

QString ScratchpadFileName(const QString& Folder, const QString& ControllerName) {
  return Folder + SafeFileStem(ControllerName) + QStringLiteral("_scratchpad.txt");
}
