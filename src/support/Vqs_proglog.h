#pragma once
// Program-wide log lines. The main window installs the sink that writes to the operation log;
// while no sink is installed (or no log is open) a line goes nowhere, so any code may log.

#include <QString>

#include <functional>

using TLogSink = std::function<void(const QString& Text, bool Announce)>;

TLogSink SetLogSink(TLogSink sink);
void LogLine(const QString& Text);
void AnnounceLine(const QString& Text);
