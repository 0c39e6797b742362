#pragma once
// The text of a response window, kept without widgets: every command sent and every reply
// received, newest last. It is bounded (the newest lines are kept, each line cut into pieces of
// limited length) so a window left open for a night shift neither grows without limit nor makes
// its redraws slower, and it remembers what changed since the window last drew, so the window
// appends only the new lines instead of setting its whole text at every byte.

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

  // What changed since the last call: whether the text was cleared first, then the lines added.
  struct TUpdate {
    bool Cleared = false;
    QStringList Added;
  };
  TUpdate TakeUpdate();
  bool HasUpdate() const { return cleared_ || !pending_.empty(); }

  QStringList Lines() const;
  int LineCount() const { return static_cast<int>(lines_.size()); }
  int MaxLines() const { return maxLines_; }

 private:
  void Clear();
  void Append(const QString& Line);

  int maxLines_;
  std::deque<QString> lines_;
  // Lines added since the last TakeUpdate (never more than maxLines_: older ones would be gone
  // from the window anyway, so an overflow turns into a clear).
  std::deque<QString> pending_;
  bool cleared_ = false;
};
