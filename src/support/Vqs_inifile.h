#pragma once
// A small INI-file reader/writer that behaves like the Windows private-profile functions, so
// option and memory files written on either platform read the same:
//  - sections and keys are found without regard to case (the first matching section, and the
//    first matching key inside it, wins);
//  - blanks around the "=" and at the line ends are not part of key or value; the value is
//    otherwise kept exactly as written (no quote stripping, no escapes);
//  - a write changes only the line of that key (or adds it at the end of its section, or adds
//    the section at the end of the file); comments, blank lines, order and unknown keys stay;
//  - files with CR LF or LF line ends read the same; the file is always written with CR LF;
//  - texts are 8-bit, one Latin-1 byte per character (the low 8 bits of each character);
//  - the file is rewritten whole through a temporary file renamed over the old one, so a crash
//    or a full disk never leaves a cut-off file.
// Every call sees the file as it is on disk: a change made by another writer (another instance
// on the same file, an editor) is picked up before the next read or write.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TVqsIniFile {
 public:
  explicit TVqsIniFile(const QString& FileName);

  const QString& FileName() const { return FFileName; }

  // Value of Key in Section, or Default when the section or key is missing.
  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  // Integer value: optional sign, decimal digits or "0x" + hex digits, read up to the first
  // other character; a value with no digits reads 0. Missing key or empty value: Default.
  int ReadInteger(const QString& Section, const QString& Key, int Default) const;
  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Key) const;
  // Key names of a section in file order (comments left out).
  QStringList ReadSection(const QString& Section) const;
  QStringList ReadSections() const;

  // Writes take effect on disk at once (or at EndUpdate, see below). They return false when the
  // file could not be written, or when the section or key name cannot be stored (empty, or a
  // key containing "=", a section containing "]", a name with a line break). Line breaks inside
  // a value are stored as blanks: an INI value is one line.
  bool WriteString(const QString& Section, const QString& Key, const QString& Value);
  bool WriteInteger(const QString& Section, const QString& Key, int Value);
  // Removes the section: its header and every line up to the next section.
  bool EraseSection(const QString& Section);
  bool DeleteKey(const QString& Section, const QString& Key);

  // Groups many writes into one rewrite of the file. Calls nest; the outermost EndUpdate writes
  // the file when anything changed and returns whether that worked (true when nothing changed).
  void BeginUpdate();
  bool EndUpdate();
  // Why the last failed write failed (the system's text), empty after a good one.
  const QString& LastWriteError() const { return FLastWriteError; }

 private:
  enum class TLineKind { Other, Blank, Comment, Section, Key };
  struct TLine {
    QString Text;      // the line as in the file, without line end
    TLineKind Kind;
    QString Name;      // section name or key name, trimmed
    QString Value;     // key value, trimmed
  };
  struct TStamp {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0, Size = 0;
    int64_t MTimeSec = 0, MTimeNsec = 0;
    bool operator==(const TStamp&) const = default;
  };

  static TLine ParseLine(const QString& Text);
  static TStamp StampOf(const QString& FileName);
  void Refresh() const;  // reloads when the file on disk is not the one loaded
  bool Commit();         // saves now unless inside an update
  bool Save();
  int FindSection(const QString& Section) const;           // index of header line or -1
  int SectionEnd(int Header) const;                         // index of the next header or size
  int FindKey(int Header, const QString& Key) const;        // index of key line or -1

  QString FFileName;
  mutable std::vector<TLine> FLines;
  mutable TStamp FLoaded;
  int FUpdateDepth = 0;
  bool FDirty = false;
  QString FLastWriteError;
};
