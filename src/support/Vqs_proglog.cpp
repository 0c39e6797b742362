/*
 * Forwards log lines to one process-wide sink, with Announce false for LogLine and true for
 * AnnounceLine.
 */
#include "support/Vqs_proglog.h"

#include <utility>

namespace {
TLogSink& Sink() {
  static TLogSink s;
  return s;
}
}  // namespace

TLogSink SetLogSink(TLogSink sink) { return std::exchange(Sink(), std::move(sink)); }

void LogLine(const QString& Text) {
  if (Sink()) Sink()(Text, false);
}

void AnnounceLine(const QString& Text) {
  if (Sink()) Sink()(Text, true);
}
