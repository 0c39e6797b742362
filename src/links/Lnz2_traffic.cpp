#include "links/Lnz2_traffic.h"

#include <QLocale>

namespace {
// The system's long time format without its time-zone field, which would only repeat itself
// on every line.
QString SystemTimeFormat() {
  QString f = QLocale::system().timeFormat(QLocale::LongFormat);
  f.remove(QLatin1Char('t'));
  f = f.trimmed();
  return f.isEmpty() ? QStringLiteral("HH:mm:ss") : f;
}
}  // namespace

QString TimeToStr(const QTime& Time) { return QLocale::system().toString(Time, SystemTimeFormat()); }

QString DateTimeToStr(const QDateTime& Moment) {
  return QLocale::system().toString(Moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') + TimeToStr(Moment.time());
}

TLnz2TrafficText::TLnz2TrafficText(int MaxLines) : maxLines_(MaxLines < 1 ? 1 : MaxLines) {}

void TLnz2TrafficText::Clear() {
  lines_.clear();
  pending_.clear();
  cleared_ = true;
}

void TLnz2TrafficText::Append(const QString& Line) {
  for (qsizetype at = 0; at < Line.size() || at == 0; at += kMaxLineLength) {
    const QString piece = Line.mid(at, kMaxLineLength);
    lines_.push_back(piece);
    if (static_cast<int>(lines_.size()) > maxLines_) lines_.pop_front();
    pending_.push_back(piece);
    if (static_cast<int>(pending_.size()) > maxLines_) {
      // More new lines than the window keeps: it starts again from the newest ones.
      pending_.pop_front();
      cleared_ = true;
    }
  }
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

TLnz2TrafficText::TUpdate TLnz2TrafficText::TakeUpdate() {
  TUpdate u;
  u.Cleared = cleared_;
  u.Added.reserve(static_cast<qsizetype>(pending_.size()));
  for (QString& l : pending_) u.Added << std::move(l);
  pending_.clear();
  cleared_ = false;
  return u;
}

QStringList TLnz2TrafficText::Lines() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(lines_.size()));
  for (const QString& l : lines_) out << l;
  return out;
}
