/*
 * Holds a scratchpad's rows in memory and reads and writes them as an 8-bit CR LF text file. Load
 * closes up empty lines so that entries stay contiguous from row 0. Record, Delete and EnsureRows
 * keep that shape, and Selected points at a row. Save writes every row back through QSaveFile.
 */
#include "stored/Lnz2_padstore.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include "support/Vqs_format.h"
#include "support/Vqs_logbook.h"

QString PadEntryLine(double Current1, double Current2, const QString& TimeText) {
  return FormatFixed(3, Current1) + QStringLiteral(", ") + FormatFixed(3, Current2) + QStringLiteral("  (") + TimeText +
         QLatin1Char(')');
}

TLnz2PadStore::TLnz2PadStore(const QString& File) : FileName(File) {}

void TLnz2PadStore::Load() {
  QStringList lines;
  // A missing file or a failed read leaves no lines, and the loops below then give one empty row.
  if (!QFile::exists(FileName) || !TVqsLogBook::LoadLines(FileName, &lines)) lines.clear();
  Rows.clear();
  for (const QString& l : lines)
    if (!l.isEmpty()) Rows << l;
  // The rows after the entries as the file had them.
  while (Rows.size() < lines.size()) Rows << QString();
  // An empty or missing file still gives one empty row, so Rows is never empty after Load.
  if (Rows.isEmpty()) Rows << QString();
  Selected = 0;
}

bool TLnz2PadStore::Save() {
  std::string bytes;
  for (const QString& r : Rows) {
    bytes += ToBytes(r);
    // Every row ends with CR LF, trailing empty rows included, so the next Load finds the same row
    // count.
    bytes += "\r\n";
  }
  // A temporary file renamed over the old one: a crash or a full disk leaves the old pad whole.
  QSaveFile f(FileName);
  const bool ok = f.open(QIODevice::WriteOnly) &&
                  f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                  f.commit();
  if (ok) {
    writeError_.clear();
    return true;
  }
  writeError_ = f.errorString();
  // cancelWriting discards the temporary file and leaves the old file as it was.
  f.cancelWriting();
  return false;
}

int TLnz2PadStore::EntryCount() const {
  return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [](const QString& r) { return !r.isEmpty(); }));
}

void TLnz2PadStore::EnsureRows(int Visible) {
  while (Rows.size() < Visible) Rows << QString();
}

void TLnz2PadStore::Record(const QString& Line) {
  // Entries fill rows 0..n-1 without gaps, so row n is the first empty row. With 3 entries and 3
  // rows, the rows grow to 5, the line lands in row 3 and row 4 stays empty.
  const int n = EntryCount();
  while (Rows.size() < n + 2) Rows << QString();  // an empty row stays after the new entry
  Rows[n] = Line;
  Selected = n;
}

bool TLnz2PadStore::RecallValues(double Values[2]) const {
  if (Selected < 0 || Selected >= Rows.size()) return false;
  const QString text = Rows[Selected];
  if (ParseDoubles(text, &Values[0], 1) != 1) return false;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  return ParseDoubles(comma < 0 ? text : text.mid(comma + 1), &Values[1], 1) == 1;
}

void TLnz2PadStore::Delete(int Tag) {
  const int rows = static_cast<int>(Rows.size());
  if (Tag == 0) {
    if (Selected < 0 || Selected >= rows) return;
    Rows.removeAt(Selected);
    // An empty row is appended for the removed one, so the row count stays the same.
    Rows << QString();
  } else if (Tag == 1) {
    for (QString& r : Rows) r.clear();
  } else if (Tag == 2) {
    const int s = std::clamp(Selected, 0, rows);
    const int n = EntryCount();
    // This keeps the entries from the selected row to the last entry and moves them to the top.
    // With 5 entries and row 2 selected, rows 2..4 become rows 0..2 and the other rows are
    // cleared; the row count is unchanged.
    QStringList kept = Rows.mid(s, std::max(0, n - s));
    for (int i = 0; i < rows; ++i) Rows[i] = i < kept.size() ? kept[i] : QString();
    Selected = 0;
  }
}

QString TLnz2PadStore::DeleteQuestion(int Tag) {
  static const char* const kWhat[3] = {"this entry?", "all entries?", "all entries before this?"};
  // Tags outside 0..2 clamp to the nearest question.
  return QStringLiteral("Really erase ") + QString::fromLatin1(kWhat[std::clamp(Tag, 0, 2)]);
}

QString TLnz2PadStore::CounterText() const { return IntToText(EntryCount()) + QStringLiteral(" items"); }
