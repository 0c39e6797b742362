/*
 * Reads and writes a controller's memory list in an INI file through TVqsIniFile, and decides
 * which items the list shows. LoadFile replaces Items and the filter fields from the file.
 * SaveFile erases the main section and rewrites it, with every item section, in one update. Both
 * record the file's bytes in seen_ so that ChangedOnDisk can compare against them. View runs each
 * item through Passes and finds the row whose values match the working vector.
 */
#include "stored/Lnz2_memstore.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "support/Vqs_format.h"
#include "support/Vqs_inifile.h"

namespace {

// Two values match when they differ by at most this much: 1.502 equals 1.5, but 1.506 does not.
constexpr double kMatchTolerance = 0.005;

// One more than the highest item index whose section is in the file. A count in "nMem" beyond it
// would only add items without name or currents (loading one would zero the supplies).
int ItemSectionsPresent(const TVqsIniFile& Ini, const QString& Main) {
  // Only decimal indexes without leading zeros and of at most nine digits count, so toInt cannot
  // overflow and "M01" is not taken for item 1.
  static const QRegularExpression kIndex(QStringLiteral("^(0|[1-9][0-9]{0,8})$"));
  const QString prefix = Main + QStringLiteral("_M");
  int present = 0;
  for (const QString& section : Ini.ReadSections()) {
    if (!section.startsWith(prefix, Qt::CaseInsensitive)) continue;
    const QString index = section.mid(prefix.size());
    // Sections "X_M0" and "X_M4" give 5, however many sections lie between them.
    if (kIndex.match(index).hasMatch()) present = std::max(present, index.toInt() + 1);
  }
  return present;
}

}  // namespace

TLnz2MemStore::TLnz2MemStore(const QString& Section, const QString& File, int Count, const TLnz2Regional& Regional)
    : SectionName(Section), FileName(File), ValueCount(std::clamp(Count, 0, 7)), regional_(Regional) {}

QString TLnz2MemStore::MainSection() const {
  // "]" would end the section header early: it is the one character a section name cannot hold.
  QString s = SectionName;
  return s.replace(QLatin1Char(']'), QLatin1Char('_'));
}

QString TLnz2MemStore::ItemName(const QString& Typed) {
  std::string bytes = ToBytes(Typed);
  // The text is cut at the first NUL byte and then to MemoryNameLength bytes before it goes back
  // to a string.
  bytes = bytes.substr(0, bytes.find('\0'));
  return FromBytes(bytes.substr(0, MemoryNameLength));
}

QByteArray TLnz2MemStore::DiskContent() const {
  QFile f(FileName);
  // A missing or unreadable file reads as empty content, so it compares equal to an empty seen_.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TLnz2MemStore::ChangedOnDisk() const { return DiskContent() != seen_; }

void TLnz2MemStore::LoadFile(const QDate& Today) {
  // The bytes are captured before parsing, so a later ChangedOnDisk compares against what was read
  // here.
  seen_ = DiskContent();
  const TVqsIniFile ini(FileName);
  const QString main = MainSection();
  auto date = [&](const QString& key) {
    const QDate d = regional_.ParseDate(ini.ReadString(main, key, QString()), Today);
    // A missing or unreadable date falls back to Today.
    return d.isValid() ? d : Today;
  };
  auto number = [&](const QString& section, const QString& key) {
    double v = 0;
    // A number that cannot be parsed reads as 0.
    return regional_.ParseNumber(ini.ReadString(section, key, QString()), &v) ? v : 0.0;
  };
  // The count is the smaller of nMem, held to 0..MemoryItemLimit, and the sections actually
  // present: nMem 12 with sections _M0.._M4 loads 5 items.
  const int count = std::min(std::clamp(ini.ReadInteger(main, QStringLiteral("nMem"), 0), 0, MemoryItemLimit),
                             ItemSectionsPresent(ini, main));
  DateFrom = date(QStringLiteral("dtFrom"));
  DateTo = date(QStringLiteral("dtTo"));
  FilterText = ini.ReadString(main, QStringLiteral("FltStr"), QString());
  FilterOn = ini.ReadInteger(main, QStringLiteral("FilterOn"), 0) != 0;
  Items.clear();
  for (int i = 0; i < count; ++i) {
    const QString section = main + QStringLiteral("_M") + QString::number(i);
    MemoryItem item;
    item.Name = ItemName(ini.ReadString(section, QStringLiteral("name"), QString()));
    // Only the first ValueCount values are read; the rest keep the 0 that MemoryItem starts with.
    for (int k = 0; k < ValueCount; ++k) item.Values[static_cast<size_t>(k)] = number(section, QStringLiteral("V%1").arg(k));
    item.Date = number(section, QStringLiteral("date"));
    Items.push_back(item);
  }
}

bool TLnz2MemStore::SaveFile() {
  TVqsIniFile ini(FileName);
  const QString main = MainSection();
  ini.BeginUpdate();
  bool ok = ini.EraseSection(main);
  // Putting the call before "&& ok" means every write runs even after one has failed, and ok ends
  // false if any of them failed.
  ok = ini.WriteInteger(main, QStringLiteral("nMem"), static_cast<int>(Items.size())) && ok;
  ok = ini.WriteString(main, QStringLiteral("dtFrom"), regional_.FormatDate(DateFrom)) && ok;
  ok = ini.WriteString(main, QStringLiteral("dtTo"), regional_.FormatDate(DateTo)) && ok;
  ok = ini.WriteString(main, QStringLiteral("FltStr"), FilterText) && ok;
  ok = ini.WriteString(main, QStringLiteral("FilterOn"), FilterOn ? QStringLiteral("1") : QStringLiteral("0")) && ok;
  for (size_t i = 0; i < Items.size(); ++i) {
    const MemoryItem& item = Items[i];
    const QString section = main + QStringLiteral("_M") + QString::number(i);
    ok = ini.WriteString(section, QStringLiteral("name"), item.Name) && ok;
    // All seven values are written, not only ValueCount of them.
    for (int k = 0; k < 7; ++k)
      ok = ini.WriteString(section, QStringLiteral("V%1").arg(k), regional_.FormatNumber(item.Values[static_cast<size_t>(k)])) && ok;
    ok = ini.WriteString(section, QStringLiteral("date"), regional_.FormatNumber(item.Date)) && ok;
  }
  const bool written = ini.EndUpdate();
  if (written && ok) {
    writeError_.clear();
    // The bytes just written become seen_, so this store's own save does not count as a change on
    // disk.
    seen_ = DiskContent();
    return true;
  }
  // When the update failed, the INI file's error is reported; when EndUpdate succeeded but a
  // single write failed, the section name is given as the reason.
  writeError_ = !written ? ini.LastWriteError() : QStringLiteral("the controller's name cannot name a section");
  if (writeError_.isEmpty()) writeError_ = QStringLiteral("unknown error");
  return false;
}

bool TLnz2MemStore::Passes(const MemoryItem& Item) const {
  if (!FilterOn) return true;
  // Whole days: an item stored on the end date at any hour is inside the range.
  const double day = std::floor(Item.Date);
  // DateFrom and DateTo are compared as whole serial days, so an item at 45000.75 passes a range
  // that ends on day 45000.
  if (day < DateToSerial(DateFrom) || day > DateToSerial(DateTo)) return false;
  // The name filter is a substring test that ignores case; an empty text lets every name through.
  return FilterText.isEmpty() || Item.Name.toUpper().contains(FilterText.toUpper());
}

TMemoryListView TLnz2MemStore::View(const double* Working) const {
  TMemoryListView v;
  for (size_t k = 0; k < Items.size(); ++k) {
    // Total counts every item, whether it is shown or not.
    ++v.Total;
    if (!Passes(Items[k])) continue;
    v.Rows.push_back(static_cast<int>(k));
    // With no working vector nothing matches, and Match stays 0.
    bool same = Working != nullptr;
    for (int i = 0; same && i < ValueCount; ++i)
      same = std::fabs(Items[k].Values[static_cast<size_t>(i)] - Working[i]) <= kMatchTolerance;
    // A later match overwrites an earlier one, so Match ends as the last matching row.
    if (same) v.Match = static_cast<int>(v.Rows.size()) - 1;
  }
  const int shown = static_cast<int>(v.Rows.size());
  v.CountText = QString::number(v.Total) + QStringLiteral(" items stored");
  // For example, 5 items with 2 shown gives "5 items stored  2 items selected by filter".
  v.Narrowed = shown < v.Total;
  if (v.Narrowed) v.CountText += QStringLiteral("  ") + QString::number(shown) + QStringLiteral(" items selected by filter");
  return v;
}
