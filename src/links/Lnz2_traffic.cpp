/*
 * Keeps a response window's text as a deque of lines capped at maxLines_, and formats times in the
 * system locale. Every public change goes through Append, which splits text into pieces, drops the
 * oldest lines and counts what it added; Clear empties the text and counts the clearing. A view
 * compares Appended and Clears with its own copies to tell which lines are new. ShowReply and
 * ShowLines replace the text; AddText adds to it.
 */
#include "links/Lnz2_traffic.h"

#include <QLocale>

#include <algorithm>

namespace {
// The system's long time format without its time-zone field, which would only repeat itself
// on every line.
QString SystemTimeFormat() {
  QString f = QLocale::system().timeFormat(QLocale::LongFormat);
  // Removing every 't' takes out the time-zone field; if nothing is left, the format falls back to
  // HH:mm:ss.
  f.remove(QLatin1Char('t'));
  f = f.trimmed();
  return f.isEmpty() ? QStringLiteral("HH:mm:ss") : f;
}
}  // namespace

QString TimeToStr(const QTime& Time) { return QLocale::system().toString(Time, SystemTimeFormat()); }

QString DateTimeToStr(const QDateTime& Moment) {
  return QLocale::system().toString(Moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') + TimeToStr(Moment.time());
}

// A MaxLines below 1 becomes 1.
TLnz2TrafficText::TLnz2TrafficText(int MaxLines) : maxLines_(MaxLines < 1 ? 1 : MaxLines) {}

void TLnz2TrafficText::Clear() {
  lines_.clear();
  longest_ = 0;
  ++clears_;
  changed_ = true;
}

void TLnz2TrafficText::Append(const QString& Line) {
  // The at == 0 test still stores one empty line for an empty Line. A 2500-character Line becomes
  // pieces of 1024, 1024 and 452.
  for (qsizetype at = 0; at < Line.size() || at == 0; at += kMaxLineLength) {
    lines_.push_back(Line.mid(at, kMaxLineLength));
    ++appended_;
    longest_ = std::max(longest_, static_cast<int>(lines_.back().size()));
    if (static_cast<int>(lines_.size()) > maxLines_) lines_.pop_front();
  }
  changed_ = true;
}

void TLnz2TrafficText::AddText(const QString& Text) {
  if (!Text.isEmpty()) Append(Text);
}

void TLnz2TrafficText::ShowReply(const QString& Text, const QTime& Time) {
  if (Text.isEmpty()) return;
  Clear();
  Append(TimeToStr(Time));
  Append(Text);
}

void TLnz2TrafficText::ShowLines(const QStringList& Lines, const QDateTime& Moment) {
  Clear();
  Append(DateTimeToStr(Moment));
  for (const QString& l : Lines)
    if (!l.isEmpty()) Append(l);
}

QStringList TLnz2TrafficText::Lines() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(lines_.size()));
  for (const QString& l : lines_) out << l;
  return out;
}
