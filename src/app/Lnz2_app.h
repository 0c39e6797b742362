#pragma once
// Program-wide facts set by the program entry.

#include <QString>

inline constexpr const char* kApplicationTitle = "LENZO2.1";
// The program's own folder below the settings and data base folders.
inline constexpr const char* kCompanySubfolder = "QX/LENZO2/";

// The application title ("LENZO2.1"), shown by the About box. Kept here rather than as Qt's
// display name, which the X11 platform would append to every window caption.
void SetApplicationTitle(const QString& Title);
QString ApplicationTitle();
