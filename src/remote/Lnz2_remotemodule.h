#pragma once
// The Tango server is a module of its own (lenzo2-remote.so), loaded the first time remote access
// starts: a program that never switches remote access on loads no Tango library at all, and
// starts as fast as one built without it.

#include <QStringList>

#include "remote/Lnz2_remoteserver.h"

inline constexpr const char* kRemoteModuleName = "lenzo2-remote.so";

// A factory that loads the first module of Candidates that exists (full paths) and makes its
// server. A module that is missing or does not load gives a server whose Start says why.
TRemoteServerFactory RemoteModuleFactory(const QStringList& Candidates);
