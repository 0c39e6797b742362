// The About box: title, version line and build date.
#include "app/Lnz2_about.h"
#include "app/Lnz2_main.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>

namespace {
// A stand-in program file with a chosen modification time.
QString ProgramFileModifiedAt(const QString& Folder, const QDateTime& When) {
  // Every call writes the same file name in the folder and truncates it, so each call replaces
  // both the content and the time that the previous call set.
  const QString path = Folder + "/lenzo2";
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("program");
  f.flush();  // a later flush would move the time again
  // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions can only be used
  // in functions that return void, and this one returns the path.
  EXPECT_TRUE(f.setFileTime(When, QFileDevice::FileModificationTime));
  return path;
}
}  // namespace

// Trace of the first case, {2, 1, 4, 25}: the first word stays "2", the second is padded to two
// digits as "01", the third word 4 is dropped, and the fourth is padded to three digits as "025".
// The date string is appended unchanged after two spaces.
TEST(AboutBox, VersionNumbersArePaddedAndTheReleaseIsLeftOut) {
  const struct {
    TVersionWords Words;
    const char* Expected;
  } cases[] = {
      {{2, 1, 4, 25}, "Version: 2.01.025  Build date: 06.08.2019"},
      {{2, 10, 0, 100}, "Version: 2.10.100  Build date: 06.08.2019"},
      {{12, 0, 9, 7}, "Version: 12.00.007  Build date: 06.08.2019"},
  };
  for (const auto& c : cases) EXPECT_EQ(AboutVersionText(c.Words, "06.08.2019"), c.Expected);
}

TEST(AboutBox, TheBuildDateIsTheProgramFilesModificationTime) {
  const QString dir = MakeTestFolder("about");
  const QLocale loc = QLocale::system();
  const QDateTime afternoon(QDate(2019, 8, 6), QTime(14, 5, 9));
  // The expected text comes from the system locale's short format, so the test holds whatever
  // locale the machine uses.
  EXPECT_EQ(BuildDateText(ProgramFileModifiedAt(dir, afternoon)), loc.toString(afternoon, QLocale::ShortFormat));
  // Exactly midnight: the date alone.
  const QDateTime midnight(QDate(2020, 2, 29), QTime(0, 0));
  // An exact midnight time drops the clock part. Here the date is formatted alone in the same
  // locale.
  EXPECT_EQ(BuildDateText(ProgramFileModifiedAt(dir, midnight)), loc.toString(midnight.date(), QLocale::ShortFormat));
  // A program file that is missing gives an empty date rather than an error.
  EXPECT_EQ(BuildDateText(dir + "/no such program"), "");

  // The about box takes the version words and the program path. Its version line is built from the
  // two functions tested above.
  TLnz2About about(nullptr, {2, 1, 4, 25}, ProgramFileModifiedAt(dir, afternoon));
  EXPECT_EQ(about.windowTitle(), "About this program");
  EXPECT_EQ(about.ProductName->text(), "LENZO2.1");
  EXPECT_EQ(about.Version->text(),
            "Version: 2.01.025  Build date: " + loc.toString(afternoon, QLocale::ShortFormat));
  EXPECT_EQ(about.OKButton->text(), "Close");
  EXPECT_TRUE(about.OKButton->isDefault());
  EXPECT_EQ(about.size(), QSize(295, 342));
  // Splitting the credits text on newlines must give six lines, with blank separator lines at
  // indexes 2 and 4.
  const QStringList credits = about.cfg->toPlainText().split('\n');
  ASSERT_EQ(credits.size(), 6);
  EXPECT_EQ(credits[2], "");
  EXPECT_EQ(credits[4], "");
  EXPECT_TRUE(about.cfg->isReadOnly());
}

using AboutFromTheMenu = TFreshProfile;

TEST_F(AboutFromTheMenu, ShowsTheProgramsOwnVersionAndClosesWithClose) {
  WriteOptions();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TLnz2Main w({});
  QString version;
  // The handler records the version line and then closes the box with its Close button. The box
  // must open when About1 is triggered, and Pending() checks that.
  dialogs.Expect<TLnz2About>("About box", [&](TLnz2About* a) {
    version = a->Version->text();
    a->OKButton->click();
  });
  w.About1->trigger();
  EXPECT_EQ(dialogs.Pending(), 0);
  // The expected prefix is built from the build's own version constants with the same 2- and
  // 3-digit padding. The box shown from the menu therefore describes this build.
  EXPECT_TRUE(version.startsWith(QString::asprintf("Version: %d.%02d.%03d  Build date: ", LENZO_VERSION_MAJOR,
                                                   LENZO_VERSION_MINOR, LENZO_VERSION_BUILD)))
      << version.toStdString();
  // The running program file exists, so the build date after the label must not be empty.
  EXPECT_FALSE(version.endsWith("Build date: "));
}
