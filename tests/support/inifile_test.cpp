/*
 * Tests for the options-file reader and writer. Each test writes raw bytes into a fresh folder,
 * opens a TVqsIniFile on that path, and then checks either the values read back or the exact bytes
 * left on disk. Together they fix these behaviours: section and key lookup ignores case and
 * surrounding blanks; integers parse in the profile style; edits happen in place and keep comments
 * and unknown keys; text is Latin-1 with one byte per character; the disk is reread on every call;
 * writes between BeginUpdate and EndUpdate are batched; names that would break the line structure
 * are refused.
 */
#include "support/Vqs_inifile.h"

#include "common/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// expected bytes instead of failing here.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERTs here only return from this void helper, so the calling test goes on running, but the
// failure is still recorded.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// An options file as a Windows editor leaves it: CR LF, comments, odd case, blanks around "=",
// a key the program does not know, a second section.
const QByteArray kWindowsFile =
    "; LENZO options\r\n"
    "[options]\r\n"
    "psu0 = 1\r\n"
    "  PSU1=0\r\n"
    "Comment=keep   this  text  \r\n"
    "Extra = 42\r\n"
    "\r\n"
    "; the next section belongs to somebody else\r\n"
    "[Other]\r\n"
    "PSU0=7\r\n";

}  // namespace

// Both copies hold the same lines and differ only in line ends. The LF copy also lacks a final
// newline, so the reader must accept a last line without a terminator.
TEST(IniFile, ReadsWindowsAndUnixLineEndsAlike) {
  const QString dir = MakeTestFolder("ini-read");
  QByteArray lfText = kWindowsFile;
  lfText.replace("\r\n", "\n");
  lfText.chop(1);  // and no line end after the last line
  WriteAll(dir + "/crlf.ini", kWindowsFile);
  WriteAll(dir + "/lf.ini", lfText);

  for (const char* name : {"/crlf.ini", "/lf.ini"}) {
    SCOPED_TRACE(name);
    TVqsIniFile ini(dir + name);
    // Lookups ignore case: the file says [options] and psu0, while the call asks for Options and
    // PSU0.
    EXPECT_EQ(ini.ReadInteger("Options", "PSU0", 0), 1);
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "psu1", 5), 0);
    // The section name given here is trimmed of its blanks. The value loses its trailing blanks
    // but keeps the runs of blanks inside it.
    EXPECT_EQ(ini.ReadString(" Options ", "comment", "x"), "keep   this  text");
    // The same key in [Other] stays separate: it reads 7 there and 1 in options.
    EXPECT_EQ(ini.ReadInteger("Other", "PSU0", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Options", "PSU2", -3), -3);
    EXPECT_EQ(ini.ReadString("Missing", "PSU0", "dflt"), "dflt");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    // Names come back spelled as in the file and in file order, including the key Extra that the
    // program does not use.
    EXPECT_EQ(ini.ReadSection("Options"), (QStringList{"psu0", "PSU1", "Comment", "Extra"}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"options", "Other"}));
  }
}

TEST(IniFile, IntegerValuesReadLikeTheProfileFunctions) {
  const QString path = MakeTestFolder("ini-int") + "/v.ini";
  WriteAll(path,
           "[N]\r\nplain=12\r\nneg= -5\r\nhex=0x1F\r\ntrail=12abc\r\nword=abc\r\nempty=\r\n"
           "plus=+8\r\nbare\r\n");
  TVqsIniFile ini(path);
  // A leading 0x reads as hex (0x1F gives 31), trailing non-digits are dropped (12abc gives 12),
  // and a value with no digits gives 0. An empty value, a line without "=" and a missing key all
  // give the default 99.
  const struct { const char* key; int expected; } cases[] = {
      {"plain", 12}, {"neg", -5}, {"hex", 31}, {"trail", 12}, {"word", 0},
      {"empty", 99},  // an empty value reads as missing
      {"plus", 8},   {"bare", 99}, {"missing", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.expected) << c.key;
}

// The file starts as the LF copy with its final newline kept. After the writes the whole file
// comes back with CR LF, so a write rewrites every line end, not just the changed line.
TEST(IniFile, WritingAKeyKeepsEveryOtherLineAndWritesCrLf) {
  const QString path = MakeTestFolder("ini-write") + "/opt.ini";
  QByteArray lfText = kWindowsFile;
  lfText.replace("\r\n", "\n");
  WriteAll(path, lfText);

  TVqsIniFile ini(path);
  ASSERT_TRUE(ini.WriteString("OPTIONS", "Psu1", "1"));     // existing key: its own spelling stays
  ASSERT_TRUE(ini.WriteString("Options", "Virtual", "1"));  // new key: after the last key
  ASSERT_TRUE(ini.WriteInteger("New section", "Count", 3));  // new section: at the end

  // The changed key loses its leading blanks ("  PSU1=0" becomes "PSU1=1"). The new key goes after
  // Extra and before the blank line, and the new section follows one blank line at the end.
  EXPECT_EQ(ReadAll(path),
            "; LENZO options\r\n"
            "[options]\r\n"
            "psu0 = 1\r\n"
            "PSU1=1\r\n"
            "Comment=keep   this  text  \r\n"
            "Extra = 42\r\n"
            "Virtual=1\r\n"
            "\r\n"
            "; the next section belongs to somebody else\r\n"
            "[Other]\r\n"
            "PSU0=7\r\n"
            "\r\n"
            "[New section]\r\n"
            "Count=3\r\n");
  // A fresh object reads what the first one wrote, again ignoring the case of section and key.
  TVqsIniFile again(path);
  EXPECT_EQ(again.ReadInteger("new SECTION", "count", 0), 3);
  EXPECT_EQ(again.ReadInteger("Other", "PSU0", 0), 7);
}

TEST(IniFile, EraseSectionRemovesOnlyThatSection) {
  const QString path = MakeTestFolder("ini-erase") + "/mem.ini";
  WriteAll(path, "[Ctrl A]\r\nnMem=2\r\n\r\n[Ctrl A_M0]\r\nname=first\r\n[ctrl a]\r\nnMem=9\r\n");
  TVqsIniFile ini(path);
  ASSERT_TRUE(ini.EraseSection("CTRL A"));  // the first of the two like-named sections
  // The header, its key and the blank line after it are all removed. [Ctrl A_M0] stays because
  // section names match whole, not by prefix.
  EXPECT_EQ(ReadAll(path), "[Ctrl A_M0]\r\nname=first\r\n[ctrl a]\r\nnMem=9\r\n");
  // The remaining lowercase section now answers to the same name with its value 9.
  EXPECT_EQ(ini.ReadInteger("Ctrl A", "nMem", 0), 9);
  ASSERT_TRUE(ini.EraseSection("Ctrl A"));
  // Erasing a section that does not exist still reports true and leaves the file unchanged.
  ASSERT_TRUE(ini.EraseSection("never there"));
  EXPECT_EQ(ReadAll(path), "[Ctrl A_M0]\r\nname=first\r\n");
}

TEST(IniFile, TextsAreLatin1OneBytePerCharacter) {
  const QString path = MakeTestFolder("ini-latin1") + "/m.ini";
  TVqsIniFile ini(path);
  // The ü and µ must be written as the single bytes FC and B5, not as UTF-8 pairs.
  ASSERT_TRUE(ini.WriteString(QString::fromUtf8("Strahl Müller"), "name", QString::fromUtf8("5 µA")));
  EXPECT_EQ(ReadAll(path), QByteArray("[Strahl M\xFCller]\r\nname=5 \xB5" "A\r\n"));
  // The file is replaced behind the object's back with LF ends and Latin-1 bytes. The lower-cased
  // lookup still finds the section, so case folding covers Ü as well as plain letters.
  WriteAll(path, QByteArray("[Strahl M\xFCller]\nname=\xE9t\xE9\n"));
  EXPECT_EQ(ini.ReadString(QString::fromUtf8("STRAHL MÜLLER").toLower(), "name", ""), QString::fromUtf8("été"));
}

TEST(IniFile, ChangesOnDiskAreSeenByTheNextCall) {
  // Two controllers whose names share their first 32 characters share one memory file: each
  // writer must start from what the other left on disk, not from an old copy.
  const QString path = MakeTestFolder("ini-shared") + "/shared.ini";
  TVqsIniFile a(path), b(path);
  EXPECT_EQ(a.ReadString("S", "k", "none"), "none");
  ASSERT_TRUE(b.WriteString("S", "k", "from b"));
  // No reload call is made; a sees b's write because it reads the disk again.
  EXPECT_EQ(a.ReadString("S", "k", "none"), "from b");
  ASSERT_TRUE(a.WriteString("S", "j", "from a"));
  // a's later write of j kept b's k, which shows that a started from the file on disk.
  EXPECT_EQ(b.ReadString("S", "k", ""), "from b");
  EXPECT_EQ(b.ReadString("S", "j", ""), "from a");
  QFile::remove(path);
  // Once the file is gone, reads fall back to the default.
  EXPECT_EQ(a.ReadString("S", "k", "gone"), "gone");
}

TEST(IniFile, BatchedWritesReachTheDiskAtTheEnd) {
  const QString dir = MakeTestFolder("ini-batch");
  const QString path = dir + "/b.ini";
  TVqsIniFile ini(path);
  // Between BeginUpdate and EndUpdate, writes stay in memory. The file does not exist yet after 50
  // writes, yet reads answer from the pending state.
  ini.BeginUpdate();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(ini.WriteInteger(QString("S_M%1").arg(i), "V0", i));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(ini.ReadInteger("s_m49", "v0", -1), 49);  // the pending state reads back
  // EndUpdate writes all 50 sections in one go and reports whether that succeeded.
  ASSERT_TRUE(ini.EndUpdate());
  EXPECT_EQ(TVqsIniFile(path).ReadInteger("S_M17", "V0", -1), 17);
  // Only the file itself is left behind, no temporary copy.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"b.ini"});
}

TEST(IniFile, UnsafeNamesAndLineBreaksCannotChangeTheFileStructure) {
  const QString path = MakeTestFolder("ini-unsafe") + "/u.ini";
  TVqsIniFile ini(path);
  ASSERT_TRUE(ini.WriteString("Options", "PSU0", "0"));
  // A memory item name typed by the operator must stay one value.
  ASSERT_TRUE(ini.WriteString("Options", "name", "a\r\n[Options]\nPSU0=1"));
  // The injected header and PSU0=1 did not become lines of their own, so PSU0 still reads 0.
  EXPECT_EQ(ini.ReadInteger("Options", "PSU0", -1), 0);
  // Each CR and each LF became one blank, which is why the CR LF pair turned into two blanks.
  EXPECT_EQ(ini.ReadString("Options", "name", ""), "a  [Options] PSU0=1");
  // A key containing "=", a section containing "]", and empty names are all refused with false.
  EXPECT_FALSE(ini.WriteString("Options", "a=b", "1"));
  EXPECT_FALSE(ini.WriteString("Opt]ions", "k", "1"));
  EXPECT_FALSE(ini.WriteString("", "k", "1"));
  EXPECT_FALSE(ini.WriteString("Options", "", "1"));
  // Only the two accepted keys exist in the section.
  EXPECT_EQ(ini.ReadSection("Options"), (QStringList{"PSU0", "name"}));
}

TEST(IniFile, AFailedWriteReportsFalseAndKeepsTheValueForThisRun) {
  const QString path = MakeTestFolder("ini-fail") + "/no such folder/opt.ini";
  TVqsIniFile ini(path);
  // The parent folder does not exist, so saving fails and the call reports false.
  EXPECT_FALSE(ini.WriteString("Options", "PSU2", "1"));
  EXPECT_FALSE(QFile::exists(path));
  // The value still reads back from this object's memory for the rest of the run.
  EXPECT_EQ(ini.ReadInteger("Options", "PSU2", 0), 1);
}

TEST(IniFile, DeleteKeyRemovesOnlyThatLine) {
  const QString path = MakeTestFolder("ini-del") + "/d.ini";
  WriteAll(path, "[A]\r\nx=1\r\n; note\r\ny=2\r\n");
  TVqsIniFile ini(path);
  // Section and key match regardless of case, and the comment line between the keys survives.
  ASSERT_TRUE(ini.DeleteKey("a", "X"));
  EXPECT_EQ(ReadAll(path), "[A]\r\n; note\r\ny=2\r\n");
}
