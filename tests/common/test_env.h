#pragma once
#include <QString>

// Points HOME, the XDG folders and the program's own folder variables at a fresh temporary
// folder, so no test ever reads or writes the operator's real files. Returns that folder.
QString IsolateTestProfile();
// The folder chosen by IsolateTestProfile (empty before it ran).
QString TestProfileRoot();
// A new empty folder under the test profile, for one test's files.
QString MakeTestFolder(const QString& name);
