// A controller's memory file: the hand-written fixtures of tests/data/memory, the filter, and
// what each save leaves in the file.
#include "stored/Lnz2_memstore.h"
#include "stored/Lnz2_storedfiles.h"
#include "trend/Lnz2_outputlog.h"

#include "common/test_env.h"
#include "support/Vqs_inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A fixed day passed to LoadFile, so default filter dates and two-digit years do not follow the
// clock.
const QDate kToday(2026, 12, 12);

// Removes any earlier copy, since QFile::copy does not overwrite, and makes the copy
// owner-writable so SaveFile can replace it.
QString Fixture(const QString& Name, const QString& Folder) {
  const QString to = Folder + "/" + Name;
  QFile::remove(to);
  EXPECT_TRUE(QFile::copy(QStringLiteral(LENZO_TEST_DATA) + "/memory/" + Name, to));
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  return to;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TLnz2MemStore LoadedQ1(const QString& Folder) {
  TLnz2MemStore m("Q1 doublet", Fixture("Q1 doublet_MemV0100.ini", Folder), 7, TLnz2Regional{});
  m.LoadFile(kToday);
  return m;
}

// German rules for both numbers and dates.
TLnz2Regional German() { return TLnz2Regional::ForLocales("de_DE.UTF-8", "de_DE.UTF-8"); }

}  // namespace

TEST(MemoryFile, ThreeItemsOnePassingTheFilter) {
  TLnz2MemStore m = LoadedQ1(MakeTestFolder("mem"));
  // nMem sets how many _M sections are read as items.
  ASSERT_EQ(m.Items.size(), 3u) << "only sections below nMem are items";
  EXPECT_EQ(m.Items[1].Name, "Argon 4+ focus");
  EXPECT_DOUBLE_EQ(m.Items[1].Values[0], 20.125);
  EXPECT_DOUBLE_EQ(m.Items[1].Values[1], -3.5);
  EXPECT_DOUBLE_EQ(m.Items[1].Values[5], 39.962);
  EXPECT_DOUBLE_EQ(m.Items[2].Values[0], 1e-7);
  EXPECT_EQ(m.DateFrom, QDate(2026, 12, 1));
  EXPECT_EQ(m.DateTo, QDate(2026, 12, 10));
  EXPECT_EQ(m.FilterText, "argon");
  EXPECT_TRUE(m.FilterOn);

  // With no working vector, View computes only the filtered rows and the count text.
  const TMemoryListView view = m.View(nullptr);
  // Items[2] is "argon tune, old" (see 499): its name matches the filter text, but its date lies
  // outside the range, so only row 1 is left.
  EXPECT_EQ(view.Rows, std::vector<int>{1}) << "case-insensitive name text and the date range";
  EXPECT_TRUE(view.Narrowed);
  // Two spaces separate the total from the filtered count.
  EXPECT_EQ(view.CountText, "3 items stored  1 items selected by filter");

  m.FilterOn = false;
  EXPECT_EQ(m.View(nullptr).CountText, "3 items stored");
  EXPECT_FALSE(m.View(nullptr).Narrowed);
}

TEST(MemoryFile, NewControllerHasAnEmptyMemoryAndTodaysFilter) {
  TLnz2MemStore m("Q9 new", MakeTestFolder("mem") + "/Q9 new_MemV0100.ini", 7, TLnz2Regional{});
  // No file yet: the list is empty and both filter dates become the day passed in.
  m.LoadFile(kToday);
  EXPECT_TRUE(m.Items.empty());
  EXPECT_EQ(m.DateFrom, kToday);
  EXPECT_EQ(m.DateTo, kToday);
  EXPECT_FALSE(m.FilterOn);
  EXPECT_EQ(m.View(nullptr).CountText, "0 items stored");
}

TEST(MemoryFile, WorkingVectorPreselectsTheLastMatchingRowWithinFiveMilliamps) {
  TLnz2MemStore m = LoadedQ1(MakeTestFolder("mem"));
  m.FilterOn = false;
  // Items 0 and 2 now hold equal values.
  m.Items[2].Values = m.Items[0].Values;
  double working[7];
  std::copy(m.Items[0].Values.begin(), m.Items[0].Values.end(), working);
  // 0.004 is within the tolerance, so the later of the two equal items wins.
  working[0] += 0.004;
  EXPECT_EQ(m.View(working).Match, 2) << "the last of the two equal items";
  // Now 0.006 off, outside the tolerance, and Match falls back to row 0.
  working[0] += 0.002;
  EXPECT_EQ(m.View(working).Match, 0) << "no match: the first row";
  working[0] = m.Items[0].Values[0];
  working[6] = 2;  // another charge is another beam
  EXPECT_EQ(m.View(working).Match, 0);
}

TEST(MemoryFile, RemovingTheLastOfThreeLeavesItsSectionUnread) {
  const QString folder = MakeTestFolder("mem");
  TLnz2MemStore m = LoadedQ1(folder);
  // Two items are left, so nMem becomes 2.
  m.Items.pop_back();
  ASSERT_TRUE(m.SaveFile());
  const TVqsIniFile ini(m.FileName);
  EXPECT_EQ(ini.ReadInteger("Q1 doublet", "nMem", -1), 2);
  // SaveFile leaves the M2 section in the file; only nMem keeps the reload from reading it.
  EXPECT_EQ(ini.ReadString("Q1 doublet_M2", "name", ""), "argon tune, old") << "left in the file";
  EXPECT_TRUE(ini.SectionExists("Q1 doublet_M3"));

  TLnz2MemStore again("Q1 doublet", m.FileName, 7, TLnz2Regional{});
  again.LoadFile(kToday);
  ASSERT_EQ(again.Items.size(), 2u);
  EXPECT_EQ(again.Items[1].Name, "Argon 4+ focus");
}

TEST(MemoryFile, SaveWritesEveryKeyAndReadsBackExactly) {
  const QString folder = MakeTestFolder("mem");
  TLnz2MemStore m("Lens A", folder + "/Lens A_MemV0100.ini", 7, TLnz2Regional{});
  m.LoadFile(kToday);
  MemoryItem item;
  item.Name = "Tuned";
  // Long fractions check that the written text keeps every digit.
  item.Values = {12.345678901234, -0.25, 0, 0, 3.0000001, 1.00727646688, 1};
  item.Date = 46366.999988426;
  m.Items.push_back(item);
  m.FilterText = "tu";
  m.DateFrom = QDate(2026, 1, 2);
  ASSERT_TRUE(m.SaveFile());
  const QByteArray text = ReadAll(m.FileName);
  // The header keys in this order with CRLF endings; the US date has no leading zeros, and dtTo is
  // the day LoadFile set.
  EXPECT_TRUE(text.startsWith("[Lens A]\r\nnMem=1\r\ndtFrom=1/2/2026\r\ndtTo=12/12/2026\r\nFltStr=tu\r\nFilterOn=0\r\n"))
      << text.constData();
  EXPECT_TRUE(text.contains("[Lens A_M0]\r\nname=Tuned\r\nV0=12.345678901234\r\nV1=-0.25\r\nV2=0\r\nV3=0\r\nV4=3.0000001\r\n"
                            "V5=1.00727646688\r\nV6=1\r\ndate=46366.999988426\r\n"))
      << text.constData();

  TLnz2MemStore back("Lens A", m.FileName, 7, TLnz2Regional{});
  back.LoadFile(kToday);
  ASSERT_EQ(back.Items.size(), 1u);
  // Exact equality, so writing and reading lose no bit.
  EXPECT_EQ(back.Items[0].Values, item.Values);
  EXPECT_EQ(back.Items[0].Date, item.Date);
  EXPECT_EQ(back.DateFrom, QDate(2026, 1, 2));
}

TEST(MemoryFile, AnItemStoredOnTheEndDateStaysInsideTheFilterAfterReadingBack) {
  const QString folder = MakeTestFolder("mem");
  TLnz2MemStore m("Q1", folder + "/Q1_MemV0100.ini", 7, TLnz2Regional{});
  m.LoadFile(kToday);
  m.FilterOn = true;
  m.DateFrom = QDate(2026, 12, 1);
  m.DateTo = kToday;
  MemoryItem item;
  item.Name = "afternoon";
  // An afternoon time on the filter's last day.
  item.Date = DateTimeToSerial(QDateTime(kToday, QTime(14, 30)));
  m.Items.push_back(item);
  EXPECT_EQ(m.View(nullptr).Rows.size(), 1u);
  ASSERT_TRUE(m.SaveFile());
  TLnz2MemStore back("Q1", m.FileName, 7, TLnz2Regional{});
  // Loaded on a later day, DateTo still comes from the file.
  back.LoadFile(QDate(2027, 1, 5));
  EXPECT_EQ(back.DateTo, kToday);
  // The 14:30 item passes, so the end date includes the whole day.
  EXPECT_EQ(back.View(nullptr).Rows.size(), 1u) << "the end date counts as a whole day";
  back.DateTo = kToday.addDays(-1);
  EXPECT_TRUE(back.View(nullptr).Rows.empty());
}

TEST(MemoryFile, GermanRegionalSettingsReadCommasAndDayMonthYear) {
  const QString folder = MakeTestFolder("mem");
  TLnz2MemStore m("Q2 triplet", Fixture("Q2 triplet_MemV0100.ini", folder), 7, German());
  m.LoadFile(kToday);
  ASSERT_EQ(m.Items.size(), 2u);
  EXPECT_EQ(m.Items[0].Name, "Stickstoff 2+");
  EXPECT_DOUBLE_EQ(m.Items[0].Values[0], 1.5);
  EXPECT_DOUBLE_EQ(m.Items[0].Values[1], -0.25);
  EXPECT_DOUBLE_EQ(m.Items[0].Values[4], 6.125);
  EXPECT_DOUBLE_EQ(m.Items[0].Values[5], 14.003);
  // The date serial reads with a decimal comma.
  EXPECT_DOUBLE_EQ(m.Items[0].Date, 46361.4375);
  EXPECT_EQ(m.DateFrom, QDate(2026, 12, 1));
  EXPECT_EQ(m.DateTo, QDate(2026, 12, 31));
  // Unreadable values give the defaults.
  EXPECT_EQ(m.Items[1].Values[0], 0) << "1.2.3";
  EXPECT_EQ(m.Items[1].Values[1], 0) << "nan is no current";
  EXPECT_EQ(m.Items[1].Date, 0);

  ASSERT_TRUE(m.SaveFile());
  const QByteArray text = ReadAll(m.FileName);
  // Saving writes German dates with leading zeros and comma decimals.
  EXPECT_TRUE(text.contains("dtFrom=01.12.2026\r\ndtTo=31.12.2026\r\n")) << text.constData();
  EXPECT_TRUE(text.contains("V0=1,5\r\nV1=-0,25\r\n")) << text.constData();
  EXPECT_TRUE(text.contains("date=46361,4375\r\n")) << text.constData();
}

TEST(RegionalSettings, FollowTheLocaleVariablesLikeTheCLibrary) {
  // The variables are saved here and restored after the checks.
  const QByteArray saved[4] = {qgetenv("LC_ALL"), qgetenv("LC_NUMERIC"), qgetenv("LC_TIME"), qgetenv("LANG")};
  qunsetenv("LC_ALL");
  qputenv("LANG", "en_US.UTF-8");
  // LC_NUMERIC and LC_TIME take precedence over LANG, each for its own part.
  qputenv("LC_NUMERIC", "de_DE.UTF-8");
  qputenv("LC_TIME", "en_GB.UTF-8");
  const TLnz2Regional mixed = TLnz2Regional::FromEnvironment();
  EXPECT_EQ(mixed.DecimalSeparator, QChar(','));
  EXPECT_EQ(mixed.FormatDate(QDate(2026, 3, 4)), "04/03/2026");
  // LC_ALL overrides both, giving plain C-style results.
  qputenv("LC_ALL", "C");
  const TLnz2Regional plain = TLnz2Regional::FromEnvironment();
  EXPECT_EQ(plain.DecimalSeparator, QChar('.'));
  EXPECT_EQ(plain.FormatDate(QDate(2026, 3, 4)), "3/4/2026");
  EXPECT_EQ(plain.FormatTime(QTime(14, 5, 9)), "14:05:09");
  const char* names[4] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
  // A variable that was unset before is unset again rather than left empty.
  for (int i = 0; i < 4; ++i)
    saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);

  const TLnz2Regional german = German();
  EXPECT_EQ(german.FormatDate(QDate(2026, 3, 4)), "04.03.2026") << "four-digit years always";
  EXPECT_EQ(german.FormatTime(QTime(14, 5, 9)), "14:05:09");
  EXPECT_EQ(TLnz2Regional::ForLocales("en_US", "en_US").FormatTime(QTime(14, 5, 9)), "2:05:09 PM");
}

TEST(RegionalSettings, NumbersAndDatesReadAsTheOperatorWroteThem) {
  const TLnz2Regional us{}, de = German();
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Both settings accept either decimal separator and spaces around the number; grouping, units,
  // empty text, inf and NaN are refused.
  for (const Case& c : {Case{"1.5", true, 1.5}, Case{"1,5", true, 1.5}, Case{" -0.25 ", true, -0.25},
                        Case{"1E-7", true, 1e-7}, Case{"1e-07", true, 1e-7}, Case{"1,500.5", false, 0},
                        Case{"", false, 0}, Case{"12 A", false, 0}, Case{"inf", false, 0}, Case{"NaN", false, 0}}) {
    for (const TLnz2Regional* r : {&us, &de}) {
      // -99 makes sure a successful parse writes the value.
      double v = -99;
      EXPECT_EQ(r->ParseNumber(c.text, &v), c.ok) << c.text;
      if (c.ok) {
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
      }
    }
  }
  EXPECT_EQ(us.FormatNumber(1e-7), "1E-7");
  EXPECT_EQ(de.FormatNumber(-0.25), "-0,25");
  // Fifteen significant digits turn 0.30000000000000004 into 0.3.
  EXPECT_EQ(us.FormatNumber(0.1 + 0.2), "0.3") << "fifteen significant digits";

  EXPECT_EQ(us.ParseDate("12/1/2026", kToday), QDate(2026, 12, 1));
  EXPECT_EQ(us.ParseDate("12/1/26", kToday), QDate(2026, 12, 1));
  // 2080 would be 54 years after 2026, beyond fifty, so 80 reads as 1980.
  EXPECT_EQ(us.ParseDate("12/1/80", kToday), QDate(1980, 12, 1)) << "within fifty years of today";
  EXPECT_EQ(us.ParseDate("12/1", kToday), QDate(2026, 12, 1)) << "no year: this year";
  EXPECT_EQ(de.ParseDate("1.12.2026", kToday), QDate(2026, 12, 1));
  EXPECT_EQ(de.ParseDate("31.12.26", kToday), QDate(2026, 12, 31));
  // In day.month.year order this is month 31.
  EXPECT_FALSE(de.ParseDate("12/31/2026", kToday).isValid()) << "month 31";
  EXPECT_FALSE(us.ParseDate("yesterday", kToday).isValid());
  EXPECT_FALSE(us.ParseDate("2/30/2026", kToday).isValid());
}

TEST(MemoryFile, AControllerNameNeverLeadsOutOfTheMemoryFolder) {
  const QString folder = MakeTestFolder("mem") + "/Memory/";
  QDir().mkpath(folder);
  // Names with slashes, dot-dots, backslashes, wildcards and a tab.
  for (const QString name : {"../../etc/passwd", "A/B", "..", "Q1\\x:y*?", "Tab\there"}) {
    const QString file = MemoryFileName(folder, name);
    EXPECT_EQ(QFileInfo(file).absolutePath() + "/", QDir(folder).absolutePath() + "/") << qPrintable(name);
    EXPECT_EQ(QFileInfo(ScratchpadFileName(folder, name)).absolutePath() + "/", QDir(folder).absolutePath() + "/");
    TLnz2MemStore m(name, file, 7, TLnz2Regional{});
    m.Items.push_back(MemoryItem{"x", {}, 1});
    // Each such name must still save inside the folder.
    EXPECT_TRUE(m.SaveFile()) << qPrintable(name) << ": " << qPrintable(m.WriteError());
  }
  // A slash becomes an underscore.
  EXPECT_EQ(MemoryFileName(folder, "A/B"), folder + "A_B_MemV0100.ini");
  // Five names give five files, none shared; Hidden also counts any name turned into a dot-file.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
  EXPECT_EQ(SafeFileStem("Q1 doublet (left)"), "Q1 doublet (left)") << "ordinary names stay as they are";
}

TEST(MemoryFile, ANameWithABracketStillHasItsSection) {
  const QString folder = MakeTestFolder("mem");
  // Brackets in the controller name must not break its section name.
  TLnz2MemStore m("Lens [A]", folder + "/x.ini", 7, TLnz2Regional{});
  m.Items.push_back(MemoryItem{"x", {1, 2}, 1});
  ASSERT_TRUE(m.SaveFile()) << qPrintable(m.WriteError());
  TLnz2MemStore back("Lens [A]", m.FileName, 7, TLnz2Regional{});
  back.LoadFile(kToday);
  ASSERT_EQ(back.Items.size(), 1u);
  EXPECT_EQ(back.Items[0].Values[1], 2);
}

TEST(MemoryFile, AFailedWriteSaysWhyAndKeepsTheList) {
  TLnz2MemStore m("Q1", MakeTestFolder("mem") + "/no such folder/Q1_MemV0100.ini", 7, TLnz2Regional{});
  m.Items.push_back(MemoryItem{"x", {}, 1});
  EXPECT_FALSE(m.SaveFile());
  EXPECT_FALSE(m.WriteError().isEmpty());
  // A failed save keeps the list in memory.
  EXPECT_EQ(m.Items.size(), 1u);
}

TEST(MemoryFile, LongNamesAreCutAtSixtyThreeCharacters) {
  EXPECT_EQ(TLnz2MemStore::ItemName(QString(70, 'n')).size(), 63);
  EXPECT_EQ(TLnz2MemStore::ItemName("Proton"), "Proton");
}

TEST(MemoryFile, TwoControllersWithOneNameSeeEachOthersChanges) {
  const QString folder = MakeTestFolder("mem");
  TLnz2MemStore a = LoadedQ1(folder);
  TLnz2MemStore b("Q1 doublet", a.FileName, 7, TLnz2Regional{});
  b.LoadFile(kToday);
  EXPECT_FALSE(a.ChangedOnDisk());
  b.Items.push_back(MemoryItem{"from b", {}, 1});
  ASSERT_TRUE(b.SaveFile());
  // A store's own save is not reported as a change on disk.
  EXPECT_FALSE(b.ChangedOnDisk()) << "its own write";
  EXPECT_TRUE(a.ChangedOnDisk());
  a.LoadFile(kToday);
  // Reloading picks up b's item: three plus one.
  EXPECT_EQ(a.Items.size(), 4u);
}

TEST(MemoryFile, ACountBeyondTheItemSectionsAddsNoEmptyItems) {
  const QString file = MakeTestFolder("mem") + "/Q1_MemV0100.ini";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A huge nMem, a missing M1, a lower-case section name and two malformed names.
  f.write("[Q1]\r\nnMem=2147483647\r\n[Q1_M0]\r\nname=first\r\n[q1_m2]\r\nname=third\r\n[Q1_M02]\r\n[Q1_M9x]\r\n");
  f.close();
  TLnz2MemStore m("Q1", file, 7, TLnz2Regional{});
  m.LoadFile(kToday);
  // M0, the missing M1 as an empty item, and q1_m2 read as M2; reading ends there despite nMem.
  ASSERT_EQ(m.Items.size(), 3u) << "a missing section inside the count still gives an item";
  EXPECT_EQ(m.Items[1].Name, "");
  EXPECT_EQ(m.Items[2].Name, "third");
}
