// A save killed half-way (power cut, crash) leaves the memory file as it was before or as it is
// after the save, never cut off.
#include "stored/Lnz2_memstore.h"

#include "common/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TLnz2MemStore Filled(const QString& File, double Current) {
  TLnz2MemStore m("Q1 doublet", File, 7, TLnz2Regional{});
  for (int i = 0; i < 300; ++i)
    m.Items.push_back(MemoryItem{QStringLiteral("Setting %1").arg(i), {Current + i, -Current, 0, 0, 3, 1, 1}, 46000.5 + i});
  return m;
}

}  // namespace

TEST(MemoryFile, AKillDuringASaveLeavesTheOldOrTheNewFile) {
  const QString file = MakeTestFolder("kill") + "/Q1 doublet_MemV0100.ini";
  TLnz2MemStore before = Filled(file, 1.25);
  TLnz2MemStore after = Filled(file, 7.5);
  ASSERT_TRUE(before.SaveFile());
  ASSERT_TRUE(after.SaveFile());
  ASSERT_TRUE(before.SaveFile());
  const QByteArray oldText = ReadAll(file);
  ASSERT_TRUE(after.SaveFile());
  const QByteArray newText = ReadAll(file);
  ASSERT_NE(oldText, newText);

  int cutShort = 0;
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves one version after the other until it is killed.
      for (;;) {
        before.SaveFile();
        after.SaveFile();
      }
    }
    usleep(static_cast<useconds_t>(20000 + round * 7000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was still saving when it was killed";
    const QByteArray now = ReadAll(file);
    if (now != oldText && now != newText) ++cutShort;
  }
  EXPECT_EQ(cutShort, 0);
  TLnz2MemStore reader("Q1 doublet", file, 7, TLnz2Regional{});
  reader.LoadFile(QDate(2026, 12, 12));
  EXPECT_EQ(reader.Items.size(), 300u);
}
