#pragma once
// A controller's scratchpad: a chronological list of current pairs, one text row each, kept in
// "<name>_scratchpad.txt" (every row, entries and the empty rows after them, 8-bit, CR LF).
// Entries fill the rows from row 0 without gaps. This is the list and its file; the window that
// shows it is TLnz2Pad.

#include <QString>
#include <QStringList>
#include <QTime>

// "1.500, -0.250  (14:05:09)": both read-back currents with three decimals and the time of day.
QString PadEntryLine(double Current1, double Current2, const QString& TimeText);

class TLnz2PadStore {
 public:
  explicit TLnz2PadStore(const QString& FileName);

  // Reads the file: one row per line. A missing or empty file gives one empty row. Entries that a
  // hand edit left with empty lines between them close up, so recording never lands on an entry.
  void Load();
  // Rewrites the file with every row. False when it could not be written (WriteError says why).
  bool Save();
  const QString& WriteError() const { return writeError_; }

  int EntryCount() const;
  // Rows enough to fill Visible rows of a window (never fewer than there are).
  void EnsureRows(int Visible);
  // Puts Line after the last entry, keeps an empty row after it, selects it.
  void Record(const QString& Line);
  // The two currents of the selected entry: the first number, and the first number after the
  // first "," (the same number when there is no comma). False when either is missing.
  bool RecallValues(double Values[2]) const;
  // Tag 0: the selected entry; 1: every entry; 2: every entry above the selected one.
  void Delete(int Tag);
  // "Really erase " + what the tag deletes.
  static QString DeleteQuestion(int Tag);

  QString CounterText() const;          // "<n> items"
  bool CanRecall() const { return Selected >= 0 && Selected < EntryCount(); }
  bool CanDeleteAll() const { return EntryCount() > 0; }
  bool CanClearOlder() const { return Selected > 0; }

  QString FileName;
  QStringList Rows;
  int Selected = 0;

 private:
  QString writeError_;
};
