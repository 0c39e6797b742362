#pragma once
// Where a controller's memory and scratchpad files live: in the memory folder, named after the
// controller. A controller's name is the operator's free text, so everything that cannot stand
// in a file name on either platform (path separators, ":*?"<>|", control characters) becomes
// "_", as for the output log (SafeFileStem): a name like "../x" or "A/B" never leads a file out
// of the memory folder. Reading and writing use the same names.

#include <QString>

// Folder (ending with a separator) + safe name + "_MemV0100.ini".
QString MemoryFileName(const QString& Folder, const QString& ControllerName);
// Folder + safe name + "_scratchpad.txt".
QString ScratchpadFileName(const QString& Folder, const QString& ControllerName);
