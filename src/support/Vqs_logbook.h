#pragma once
// The operation log's files and lines, without any window: one file per calendar day,
// "yyyymmdd_LOG.TXT" in the log folder, Latin-1 text with CR LF line ends and no byte-order mark,
// rewritten whole (and atomically) after every entry. An entry is "hh:mm:ss" + two spaces + text.
// The window (TVqsLogFile) shows these lines and follows the signals.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TVqsLogBook : public QObject {
  Q_OBJECT
 public:
  using TClock = std::function<QDateTime()>;

  // Stores both texts; opens nothing. ImportFile may be empty.
  TVqsLogBook(const QString& LogFolder, const QString& ImportFile, QObject* Parent = nullptr);

  // Local wall-clock time source; tests step it across midnight. Default: the system clock.
  void SetClock(TClock Clock);

  // Opens (or re-opens) today's file: loads its lines (entries of the same day accumulate),
  // takes in the import file once, and writes "Log file opened:" + path. False only when the
  // log folder cannot be created (already reported to the operator).
  bool OpenLog();
  // Appends one stamped entry (changing to a new day's file first when midnight has passed since
  // the opening day), shows Text in a warning box when Announce, then saves. Returns the number
  // of lines in the log. A file that cannot be written keeps its lines for the next save.
  int AddLine(const QString& Text, bool Announce);

  const QStringList& Lines() const { return lines_; }
  QString LogFolder() const { return logFolder_; }
  QString ImportFile() const { return importFile_; }
  QString LogFileName() const { return logFileName_; }
  // The day on which OpenLog last ran; null before.
  QDate OpenDate() const { return openDate_; }
  // The last save reached the disk.
  bool Saved() const { return saved_; }

  // Formats and rules, shared with tests.
  static QString FileNameFor(const QString& Folder, const QDate& Day);
  static QString Stamp(const QTime& Time);
  // True when Now lies strictly after the midnight that ends OpenDay.
  static bool IsDayChange(const QDate& OpenDay, const QDateTime& Now);
  // Latin-1 lines; CR LF, LF or CR end a line; a final line end adds no empty line.
  static bool LoadLines(const QString& File, QStringList* Lines);
  // Latin-1 (low 8 bits of each character), every line ended by CR LF, written atomically.
  static bool SaveLines(const QString& File, const QStringList& Lines);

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

  QString logFolder_;
  QString importFile_;
  QString logFileName_;
  QDate openDate_;
  QStringList lines_;
  TClock clock_;
  bool saved_ = false;
  bool keepUnreadableFile_ = false;  // today's file exists but could not be read: never replace it
  bool importPending_ = false;       // the import file is deleted once its lines are on disk
};
