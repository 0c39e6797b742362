#pragma once
// Files are replaced through a temporary beside them ("<name>.XXXXXX") that is renamed over the
// old file; a program killed between the two leaves the temporary behind. At start the
// program removes its own: temporaries of the files it writes, in the folders it writes them to.

#include <QString>
#include <QStringList>

// Whether FileName is a temporary of one of the program's own files (configuration, options,
// operation log, memory or scratchpad file): such a name followed by "." and six letters or digits.
bool IsOwnTemporaryName(const QString& FileName);

// Removes the program's own temporaries in Folders that are at least MinAgeSeconds old (a
// younger one may belong to a save another running instance is making). Returns how many went.
int RemoveStaleTemporaries(const QStringList& Folders, int MinAgeSeconds = 60);
