// A memory file of any content: read as the memory dialog reads it, in the regional settings the
// first byte chooses, listed through the filter, written back and read again to the same items.
#include "fuzz_util.h"
#include "stored/Lnz2_memstore.h"

#include <algorithm>
#include <cmath>

namespace {
// A value cannot hold a line break in the file: a lone CR or LF read inside a name is written as
// a blank.
QString AsWritten(QString Name) {
  return Name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

// Values are written with fifteen significant digits: what reads back is that close.
bool Close(double A, double B) { return A == B || std::fabs(A - B) <= 1e-14 * std::max(std::fabs(A), std::fabs(B)); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const QString file = FuzzWriteFile(QStringLiteral("Q1 doublet_MemV0100.ini"), Data + 1, Size - 1);
  const TLnz2Regional regional = (Data[0] & 1) ? TLnz2Regional::ForLocales(QStringLiteral("de_DE"), QStringLiteral("de_DE"))
                                               : TLnz2Regional{};
  const int valueCount = (Data[0] & 2) ? 2 : 7;
  const QDate today(2026, 12, 12);
  TLnz2MemStore memory(QStringLiteral("Q1 doublet"), file, valueCount, regional);
  memory.LoadFile(today);
  FUZZ_CHECK(memory.Items.size() <= static_cast<size_t>(MemoryItemLimit), "the item count is bounded");
  FUZZ_CHECK(memory.DateFrom.isValid() && memory.DateTo.isValid(), "filter dates are dates");
  for (const MemoryItem& item : memory.Items) {
    FUZZ_CHECK(item.Name.size() <= MemoryNameLength, "names fit their field");
    for (double v : item.Values) FUZZ_CHECK(std::isfinite(v), "values are numbers");
    FUZZ_CHECK(std::isfinite(item.Date), "dates are numbers");
  }
  const double working[7] = {1, 2, 0, 0, 3, 1, 1};
  const TMemoryListView view = memory.View(working);
  FUZZ_CHECK(view.Total == static_cast<int>(memory.Items.size()), "every item is counted");
  FUZZ_CHECK(view.Rows.empty() || (view.Match >= 0 && view.Match < static_cast<int>(view.Rows.size())),
             "the preselected row is a row");

  FUZZ_CHECK(memory.SaveFile(), "the scratch file is writable");
  TLnz2MemStore back(QStringLiteral("Q1 doublet"), file, valueCount, regional);
  back.LoadFile(today);
  FUZZ_CHECK(back.Items.size() == memory.Items.size(), "the items read back");
  for (size_t i = 0; i < back.Items.size(); ++i) {
    FUZZ_CHECK(back.Items[i].Name == AsWritten(memory.Items[i].Name), "names read back");
    for (size_t k = 0; k < 7; ++k)
      FUZZ_CHECK(Close(back.Items[i].Values[k], memory.Items[i].Values[k]), "values read back");
    FUZZ_CHECK(Close(back.Items[i].Date, memory.Items[i].Date), "dates read back");
  }
  FUZZ_CHECK(back.DateFrom == memory.DateFrom && back.DateTo == memory.DateTo, "filter dates read back");
  FUZZ_CHECK(back.FilterOn == memory.FilterOn, "the filter switch reads back");
  return 0;
}
