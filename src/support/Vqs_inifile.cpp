/*
 * Keeps an INI file as a list of parsed lines, each holding its original text, so a write changes
 * only the lines it touches and keeps comments, blank lines and order. Every read first compares
 * the file's stat stamp with the one last loaded and re-reads only when it differs. Save writes
 * the lines with CRLF endings through QSaveFile and records the new stamp. Writes go through
 * Commit, which saves at once unless a BeginUpdate/EndUpdate bracket is open; inside the bracket
 * Refresh is skipped, and EndUpdate saves once if anything changed. Section and key names match
 * regardless of case.
 */
#include "support/Vqs_inifile.h"

#include "support/Vqs_format.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// A name with a line break would split into several lines on save and read back differently.
bool ValidName(const QString& Name) {
  return !Name.isEmpty() && !Name.contains(QLatin1Char('\n')) && !Name.contains(QLatin1Char('\r'));
}

bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

}  // namespace

TVqsIniFile::TVqsIniFile(const QString& FileName) : FFileName(FileName) {
  FLoaded.Exists = false;
  // Force the first Refresh to read whatever is on disk.
  FLoaded.Inode = ~uint64_t(0);
}

TVqsIniFile::TLine TVqsIniFile::ParseLine(const QString& Text) {
  // Lines that fit no rule stay Other and are written back unchanged; Text always keeps the
  // untrimmed original.
  TLine l{Text, TLineKind::Other, {}, {}};
  const QString t = Text.trimmed();
  if (t.isEmpty()) {
    l.Kind = TLineKind::Blank;
  } else if (t.startsWith(QLatin1Char(';'))) {
    l.Kind = TLineKind::Comment;
  } else if (t.startsWith(QLatin1Char('['))) {
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // "[ Main ] ; x" gives section "Main", and "[]" gives a section with an empty name; "[abc" has
    // no closing bracket and stays Other.
    if (close > 0) {
      l.Kind = TLineKind::Section;
      l.Name = t.mid(1, close - 1).trimmed();
    }
  } else {
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // eq > 0 keeps lines starting with "=" out: "=5" stays Other, while " k = 1 " becomes key "k"
    // with value "1".
    if (eq > 0) {
      const QString key = t.left(eq).trimmed();
      if (!key.isEmpty()) {
        l.Kind = TLineKind::Key;
        l.Name = key;
        l.Value = t.mid(eq + 1).trimmed();
      }
    } else if (eq < 0) {
      // A line without "=" inside a section counts as a key with an empty value.
      l.Kind = TLineKind::Key;
      l.Name = t;
    }
  }
  return l;
}

TVqsIniFile::TStamp TVqsIniFile::StampOf(const QString& FileName) {
  TStamp s;
  struct stat st {};
  if (::stat(QFile::encodeName(FileName).constData(), &st) != 0) return s;
  s.Exists = true;
  s.Device = static_cast<uint64_t>(st.st_dev);
  s.Inode = static_cast<uint64_t>(st.st_ino);
  s.Size = static_cast<uint64_t>(st.st_size);
  // Device, inode, size and nanosecond modification time together catch a file replaced by rename
  // (new inode) as well as one rewritten in place within the same second.
  s.MTimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.MTimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return s;
}

void TVqsIniFile::Refresh() const {
  // Inside an update bracket the in-memory lines hold unsaved changes, and re-reading would drop
  // them.
  if (FUpdateDepth > 0) return;
  const TStamp now = StampOf(FFileName);
  if (now == FLoaded) return;
  // Lines are cleared and the stamp recorded before reading, so a missing or unopenable file
  // leaves the store empty and is not tried again until its stamp changes.
  FLines.clear();
  FLoaded = now;
  if (!now.Exists) return;
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray data = f.readAll();
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype end = data.indexOf('\n', start);
    const bool last = end < 0;
    if (last) end = data.size();
    qsizetype len = end - start;
    // Both LF and CRLF endings are accepted. A final line without a newline is kept, while "a\n"
    // yields one line, not a trailing empty one.
    if (len > 0 && data.at(start + len - 1) == '\r') --len;
    // Each byte becomes one Latin-1 character, matching ToBytes on save.
    FLines.push_back(ParseLine(FromBytes(std::string(data.constData() + start, static_cast<size_t>(len)))));
    start = end + 1;
  }
}

bool TVqsIniFile::Save() {
  std::string out;
  for (const TLine& l : FLines) {
    out += ToBytes(l.Text);
    // Every line, the last included, is saved with CRLF whatever endings the file had.
    out += "\r\n";
  }
  QSaveFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly)) {
    FLastWriteError = f.errorString();
    return false;
  }
  if (f.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())) {
    FLastWriteError = f.errorString();
    // cancelWriting makes the following commit discard the temporary file, so the old file stays
    // in place.
    f.cancelWriting();
    f.commit();
    return false;
  }
  if (!f.commit()) {
    FLastWriteError = f.errorString();
    return false;
  }
  FLastWriteError.clear();
  // Recording the stamp of the file just written keeps the next Refresh from re-reading it.
  FLoaded = StampOf(FFileName);
  return true;
}

bool TVqsIniFile::Commit() {
  // The dirty flag is set first so EndUpdate knows to save; outside a bracket it is cleared again
  // and the save happens now.
  FDirty = true;
  if (FUpdateDepth > 0) return true;
  FDirty = false;
  return Save();
}

void TVqsIniFile::BeginUpdate() {
  // Only the outermost BeginUpdate reloads; nested calls only count.
  if (FUpdateDepth == 0) Refresh();
  ++FUpdateDepth;
}

bool TVqsIniFile::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored and reports success.
  if (FUpdateDepth == 0) return true;
  if (--FUpdateDepth > 0) return true;
  if (!FDirty) return true;
  FDirty = false;
  return Save();
}

int TVqsIniFile::FindSection(const QString& Section) const {
  const QString name = Section.trimmed();
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].Kind == TLineKind::Section && SameName(FLines[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// The result is the next header's index or the line count, so a section's lines are Header + 1 up
// to but not including it.
int TVqsIniFile::SectionEnd(int Header) const {
  size_t i = static_cast<size_t>(Header) + 1;
  while (i < FLines.size() && FLines[i].Kind != TLineKind::Section) ++i;
  return static_cast<int>(i);
}

int TVqsIniFile::FindKey(int Header, const QString& Key) const {
  const QString name = Key.trimmed();
  const int end = SectionEnd(Header);
  for (int i = Header + 1; i < end; ++i)
    if (FLines[static_cast<size_t>(i)].Kind == TLineKind::Key && SameName(FLines[static_cast<size_t>(i)].Name, name))
      return i;
  return -1;
}

QString TVqsIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const {
  Refresh();
  const int h = FindSection(Section);
  if (h < 0) return Default;
  const int k = FindKey(h, Key);
  if (k < 0) return Default;
  // A key present with an empty value returns the empty text, not Default.
  return FLines[static_cast<size_t>(k)].Value;
}

int TVqsIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const {
  const QString v = ReadString(Section, Key, QString());
  // Only an empty or missing value gives Default; text with no leading digits, such as "abc",
  // gives 0.
  if (v.isEmpty()) return Default;
  qsizetype i = 0;
  bool negative = false;
  if (v.at(0) == QLatin1Char('-') || v.at(0) == QLatin1Char('+')) {
    negative = v.at(0) == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  // A "0x" prefix after the sign switches to hex: "-0x10" reads as -16.
  if (i + 1 < v.size() && v.at(i) == QLatin1Char('0') && (v.at(i + 1) == QLatin1Char('x') || v.at(i + 1) == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // Arithmetic in 32 bits unsigned, as the Windows reader does: an overlong number wraps.
  uint32_t n = 0;
  for (; i < v.size(); ++i) {
    const char16_t c = v.at(i).unicode();
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    // Parsing stops at the first character that is not a digit of the base, so "12abc" gives 12
    // and "0x1g" gives 1.
    if (d < 0 || d >= base) break;
    n = n * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

bool TVqsIniFile::SectionExists(const QString& Section) const {
  Refresh();
  return FindSection(Section) >= 0;
}

bool TVqsIniFile::ValueExists(const QString& Section, const QString& Key) const {
  Refresh();
  const int h = FindSection(Section);
  return h >= 0 && FindKey(h, Key) >= 0;
}

QStringList TVqsIniFile::ReadSection(const QString& Section) const {
  Refresh();
  QStringList keys;
  const int h = FindSection(Section);
  if (h < 0) return keys;
  const int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i)
    if (FLines[static_cast<size_t>(i)].Kind == TLineKind::Key) keys << FLines[static_cast<size_t>(i)].Name;
  return keys;
}

QStringList TVqsIniFile::ReadSections() const {
  Refresh();
  QStringList names;
  for (const TLine& l : FLines)
    if (l.Kind == TLineKind::Section) names << l.Name;
  return names;
}

bool TVqsIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
  const QString sec = Section.trimmed();
  const QString key = Key.trimmed();
  // Names that would parse back as another kind of line are refused: "]" would end the header
  // early, "=" in a key would split it, and a key starting with "[" or ";" would read as a header
  // or a comment.
  if (!ValidName(sec) || sec.contains(QLatin1Char(']')) || !ValidName(key) || key.contains(QLatin1Char('=')) ||
      key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(';')))
    return false;
  QString value = Value;
  // Line breaks become spaces and the result is trimmed, since ParseLine trims values on reading;
  // "a\nb" is stored as "a b".
  value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  value = value.trimmed();

  Refresh();
  int h = FindSection(sec);
  if (h < 0) {
    // A new section goes at the end, after one blank line unless the file is empty or already ends
    // in a blank line.
    if (!FLines.empty() && FLines.back().Kind != TLineKind::Blank) FLines.push_back(ParseLine(QString()));
    FLines.push_back(ParseLine(QLatin1Char('[') + sec + QLatin1Char(']')));
    FLines.push_back(ParseLine(key + QLatin1Char('=') + value));
    return Commit();
  }
  const int k = FindKey(h, key);
  if (k >= 0) {
    TLine& l = FLines[static_cast<size_t>(k)];
    // The key keeps its spelling from the file and only the value changes; the line is rebuilt as
    // "name=value", dropping its original spacing.
    l = ParseLine(l.Name + QLatin1Char('=') + value);
    return Commit();
  }
  // New key: after the section's last key, so comments and blank lines that lead into the next
  // section stay in front of it.
  int at = h;
  const int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i)
    if (FLines[static_cast<size_t>(i)].Kind == TLineKind::Key) at = i;
  FLines.insert(FLines.begin() + at + 1, ParseLine(key + QLatin1Char('=') + value));
  return Commit();
}

bool TVqsIniFile::WriteInteger(const QString& Section, const QString& Key, int Value) {
  return WriteString(Section, Key, QString::number(Value));
}

bool TVqsIniFile::EraseSection(const QString& Section) {
  Refresh();
  const int h = FindSection(Section);
  // A missing section counts as success and nothing is written.
  if (h < 0) return true;
  // Removes the header and every line up to the next header, including comments and blank lines
  // just before it.
  FLines.erase(FLines.begin() + h, FLines.begin() + SectionEnd(h));
  return Commit();
}

bool TVqsIniFile::DeleteKey(const QString& Section, const QString& Key) {
  Refresh();
  const int h = FindSection(Section);
  if (h < 0) return true;
  const int k = FindKey(h, Key);
  if (k < 0) return true;
  // Only the first matching key is removed, so a duplicate further down becomes the one that is
  // read.
  FLines.erase(FLines.begin() + k);
  return Commit();
}
