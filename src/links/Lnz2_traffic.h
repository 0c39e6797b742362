#pragma once
// The text of a response window, kept without widgets: every command sent and every reply
// received, newest last. It is bounded (the newest lines are kept, each line cut into pieces of
// limited length) so a window left open for a night shift neither grows without limit nor makes
// its redraws slower. The window draws only the lines in view, straight from here, so a stream
// of single bytes costs one cheap line each.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>

// The time of day and the date and time in the system's formats (seconds always shown).
QString TimeToStr(const QTime& Time);
QString DateTimeToStr(const QDateTime& Moment);

class TLnz2TrafficText {
 public:
  static constexpr int kDefaultMaxLines = 5000;
  // Longer texts are kept as several lines of at most this many characters.
  static constexpr int kMaxLineLength = 1024;

  explicit TLnz2TrafficText(int MaxLines = kDefaultMaxLines);

  // Adds Text as a new line at the end (nothing for an empty text).
  void AddText(const QString& Text);
  // Clears, then shows Time and Text (nothing at all for an empty text).
  void ShowReply(const QString& Text, const QTime& Time = QTime::currentTime());
  // Clears, then shows Moment and every non-empty line of Lines.
  void ShowLines(const QStringList& Lines, const QDateTime& Moment = QDateTime::currentDateTime());

  // Whether anything changed since the last call.
  bool TakeChanged() {
    const bool c = changed_;
    changed_ = false;
    return c;
  }

  QStringList Lines() const;
  const QString& Line(int Index) const { return lines_[static_cast<size_t>(Index)]; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  int MaxLines() const { return maxLines_; }
  // The longest line held since the text was last cleared (at most kMaxLineLength).
  int LongestLine() const { return longest_; }
  // Lines ever added, and times cleared: a view tells from them how many lines are new since
  // it last looked.
  quint64 Appended() const { return appended_; }
  quint64 Clears() const { return clears_; }

 private:
  void Clear();
  void Append(const QString& Line);

  int maxLines_;
  std::deque<QString> lines_;
  int longest_ = 0;
  bool changed_ = false;
  quint64 appended_ = 0;
  quint64 clears_ = 0;
};
