#pragma once
// The operation log's files and lines, without any window: one file per calendar day,
// "yyyymmdd_LOG.TXT" in the log folder, Latin-1 text with CR LF line ends and no byte-order mark.
// Each entry is appended to the file as it is written, so an entry costs the same on an empty
// and on a long day's file; a last line cut off by a crash is dropped at the next opening.
// An entry is "hh:mm:ss" + two spaces + text.
// The window (TVqsLogFile) shows these lines and follows the signals.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class TVqsLogBook : public QObject {
  Q_OBJECT
 public:
  using TClock = std::function<QDateTime()>;

  // Stores both texts; opens nothing. ImportFile may be empty.
  TVqsLogBook(const QString& LogFolder, const QString& ImportFile, QObject* Parent = nullptr);

  // Local wall-clock time source; tests step it across midnight. Default: the system clock.
  void SetClock(TClock Clock);

  // Opens (or re-opens) today's file: loads its lines (entries of the same day accumulate; a last
  // line without its line end is cut from the file), takes in the import file once, and writes
  // "Log file opened:" + path. When today's file exists but cannot be read or written, it is
  // left as it is, the operator is told once, and the day's entries go to a new file beside it
  // ("yyyymmdd_2_LOG.TXT", ...). False only when the log folder cannot be created (already
  // reported to the operator).
  bool OpenLog();
  // Appends one stamped entry (changing to a new day's file first when midnight has passed since
  // the opening day), shows Text in a warning box when Announce, then appends it to the file.
  // Returns the number of lines in the log. Entries that could not be written are written with
  // the next entry that can.
  int AddLine(const QString& Text, bool Announce);

  // The day's lines as the file holds them.
  QStringList Lines() const;
  int LineCount() const { return lineCount_; }
  QString LogFolder() const { return logFolder_; }
  QString ImportFile() const { return importFile_; }
  QString LogFileName() const { return logFileName_; }
  // The day on which OpenLog last ran; null before.
  QDate OpenDate() const { return openDate_; }
  // The last entry (and every one before it) reached the file.
  bool Saved() const { return saved_; }

  // Formats and rules, shared with tests.
  static QString FileNameFor(const QString& Folder, const QDate& Day);
  static QString Stamp(const QTime& Time);
  // True when Now lies strictly after the midnight that ends OpenDay.
  static bool IsDayChange(const QDate& OpenDay, const QDateTime& Now);
  // Latin-1 lines; CR LF, LF or CR end a line; a final line end adds no empty line.
  static bool LoadLines(const QString& File, QStringList* Lines);
  // The name of the n-th file of a day whose own file cannot be used (n >= 2).
  static QString AlternativeFileNameFor(const QString& Folder, const QDate& Day, int n);

 Q_SIGNALS:
  // The file changed (OpenLog, day change): the window's caption follows it.
  void FileOpened(const QString& FileName);
  // All lines were replaced (file loaded or cleared, import taken in).
  void Reloaded();
  // One line was appended at the end.
  void LineAdded(const QString& Line);

 private:
  bool OpenLogAt(const QDateTime& Now);
  int AddLineAt(const QDateTime& Now, const QString& Text, bool Announce);
  void Append(const QString& Line);
  bool Save();
  bool TakeOver(const QString& File);

  QString logFolder_;
  QString importFile_;
  QString logFileName_;
  QDate openDate_;
  // The day's lines as the file holds them (8-bit, each ended by CR LF): one block of bytes
  // rather than a string per line, for a busy day runs to tens of thousands of lines.
  std::string text_;
  int lineCount_ = 0;
  TClock clock_;
  bool saved_ = false;
  std::string unwritten_;             // entries (Latin-1, CR LF) not yet in the file
  bool importPending_ = false;       // the import file is deleted once its lines are on disk
};
