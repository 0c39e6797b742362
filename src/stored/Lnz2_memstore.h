#pragma once
// A controller's memory: named sets of currents with the beam they belong to and when they were
// stored, kept in an INI file ("<name>_MemV0100.ini"), and the filter that narrows the list
// shown. This is the list and its file; the dialog that shows it is TLnz2Mem.
//
// File layout (8-bit INI; numbers and dates in the operator's regional format):
//   [<name>]        nMem, dtFrom, dtTo (short dates), FltStr, FilterOn ("1"/"0")
//   [<name>_M<i>]   name, V0..V6, date (days since 30 Dec 1899) for i = 0 .. nMem-1
// Item sections at or beyond nMem are left in the file and never read; a count beyond the last
// item section in the file reads as that many items.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <vector>

#include "stored/Lnz2_regional.h"

// The longest item name the file's other readers keep.
constexpr int MemoryNameLength = 63;
// The most items read from a file: far more than any operator keeps, and a bound for a damaged
// "nMem" (each item counted there is built, from defaults when its section is missing).
constexpr int MemoryItemLimit = 10000;

struct MemoryItem {
  QString Name;                     // 8-bit, at most MemoryNameLength characters
  std::array<double, 7> Values{};   // a settings vector: currents, reserved, energy, mass, charge
  double Date = 0;                  // stored or renamed (days since 30 Dec 1899); 0 = no date
};

// What the list shows for a working vector.
struct TMemoryListView {
  std::vector<int> Rows;   // item index of each row, in item order
  int Match = 0;           // row to select: the last whose values equal the working vector, else 0
  int Total = 0;
  QString CountText;       // "3 items stored" (+ "  1 items selected by filter")
  bool Narrowed = false;   // the filter hides items
};

class TLnz2MemStore {
 public:
  TLnz2MemStore(const QString& SectionName, const QString& FileName, int ValueCount,
                const TLnz2Regional& Regional);

  // Reads the file (missing file, sections or values give the defaults: an empty list, Today
  // for both filter dates, no filter text, filter off).
  void LoadFile(const QDate& Today);
  // Rewrites the main section and every item's section in one atomic rewrite. False when the
  // file could not be written (WriteError says why).
  bool SaveFile();
  const QString& WriteError() const { return writeError_; }
  // True when the file on disk is no longer what this store last read or wrote (another
  // controller with the same name, an editor).
  bool ChangedOnDisk() const;

  const TLnz2Regional& Regional() const { return regional_; }
  bool Passes(const MemoryItem& Item) const;
  TMemoryListView View(const double* Working) const;

  // A typed name as the item keeps it: 8-bit, cut at MemoryNameLength characters.
  static QString ItemName(const QString& Typed);

  QString SectionName;   // the controller's name (its first 32 characters)
  QString FileName;
  int ValueCount;
  std::vector<MemoryItem> Items;
  QDate DateFrom, DateTo;
  QString FilterText;
  bool FilterOn = false;

 private:
  QString MainSection() const;
  QByteArray DiskContent() const;

  TLnz2Regional regional_;
  QByteArray seen_;      // the file's bytes as last read or written
  QString writeError_;
};
