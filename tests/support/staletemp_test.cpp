// Temporaries that a save cut short by a kill leaves beside the program's files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "common/test_env.h"
#include "support/Vqs_staletemp.h"

// Only a dot plus six letters or digits after one of the program's own file names counts. Five
// characters, a hyphen, a longer suffix or another base name do not count.
TEST(StaleTemporaries, OnlyTheProgramsOwnTemporaryNamesCount) {
  const struct { const char* name; bool own; } cases[] = {
      {"Lenzo2_v00.ini.DgfkZe", true},       {"Psu2Config.pscx.a1B2c3", true},
      {"20261212_LOG.TXT.xYz123", true},     {"Q1_MemV0100.ini.AbCdEf", true},
      {"Beamline A_scratchpad.txt.000000", true},
      {"Lenzo2_v00.ini", false},             {"Psu2Config.pscx.unreadable-20261212-101010", false},
      {"Lenzo2_v00.ini.DgfkZ", false},       {"notes.txt.DgfkZe", false},
      {"Lenzo2_v00.ini.Dg-kZe", false},      {"setup.ps2.DgfkZe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOwnTemporaryName(c.name), c.own) << c.name;
}

TEST(StaleTemporaries, OldOnesAreRemovedYoungOnesAndOtherFilesStay) {
  const QString dir = MakeTestFolder("stale");
  // Writes a one-byte file and sets its modification time back by ageSeconds.
  const auto put = [&](const QString& name, int ageSeconds) {
    QFile f(dir + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
  };
  put("Lenzo2_v00.ini", 3600);
  put("Lenzo2_v00.ini.DgfkZe", 3600);
  put("Psu2Config.pscx.Q1w2E3", 120);
  put("Psu2Config.pscx.young1", 0);  // perhaps a save another instance is making right now
  put("holiday.jpg.DgfkZe", 3600);
  // Only the own temporaries aged 3600 and 120 seconds go, while the one aged 0 stays, so the age
  // limit lies above 0 and at most 120 seconds. The empty and missing folder entries are passed
  // over without failing.
  EXPECT_EQ(RemoveStaleTemporaries({dir, QString(), dir + "/missing"}), 2);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files),
            (QStringList{"holiday.jpg.DgfkZe", "Lenzo2_v00.ini", "Psu2Config.pscx.young1"}));
}
