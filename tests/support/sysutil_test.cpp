/*
 * Tests the system utilities: finding and creating the program's folders, the write check, system
 * error reports, starting programs, finding running processes by file name, reading version
 * markers from program files, and help topic paths. The Folders fixture points HOME and the XDG
 * variables into a fresh test folder and clears the program's own folder variables and the
 * remembered folder search. It also counts requests to end the program instead of ending it, and
 * TearDown puts all of this back. Message boxes are checked with a scripted responder, so any box
 * not queued fails the test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "support/Vqs_sysutil.h"

namespace {

// Gives the system's text for an errno value in the local encoding, the form the error boxes and
// lines are compared against.
QString SystemText(int n) { return QString::fromLocal8Bit(std::strerror(n)); }

// Points the folder variables at a fresh folder for one test and puts them back afterwards;
// also records whether the program was asked to end.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values are saved before SetUp changes or unsets any of them, so TearDown can restore
    // them.
    for (const char* v : kVars) saved_[v] = qgetenv(v);
    Root = MakeTestFolder("folders");
    QDir().mkpath(Root + "/home");
    qputenv("HOME", (Root + "/home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (Root + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (Root + "/data").toLocal8Bit());
    qunsetenv("LENZO2_SETTINGS_DIR");
    qunsetenv("LENZO2_DATA_DIR");
    // Clears the remembered success of an earlier FindSystemFolders, so each test starts a fresh
    // search.
    ResetSystemFoldersReady();
    // Ending the program would end the test run, so the handler only counts the request. The
    // handler it replaces is kept for TearDown.
    previousEnd_ = SetEndProgramHandler([this] { ++EndRequests; });
  }
  void TearDown() override {
    SetEndProgramHandler(previousEnd_);
    for (auto& [k, v] : saved_) qputenv(k.c_str(), v);
    // Resetting here as well keeps a success in this test from carrying into the next.
    ResetSystemFoldersReady();
  }

  QStringList Reported;
  // Collects each line the code under test reports.
  TReportLine Report = [this](const QString& l) { Reported << l; };
  QString Root;
  int EndRequests = 0;

 private:
  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LENZO2_SETTINGS_DIR",
                                          "LENZO2_DATA_DIR"};
  std::map<std::string, QByteArray> saved_;
  TEndProgramHandler previousEnd_;
};

}  // namespace

TEST_F(Folders, FirstStartCreatesTheProgramFoldersInTheUsersPlaces) {
  TScriptedResponder boxes;  // no box may appear
  QStringList list;
  // The backslash-separated sub path comes back with slashes in every entry, as the expected list
  // shows.
  ASSERT_TRUE(FindSystemFolders(&list, "QX\\LENZO2\\", Report, true, true));
  // Six entries, each ending in "/": the program folder, home, the config and data subfolders,
  // then the Documents subfolder twice. Entries 1 to 5 must exist afterwards.
  const QStringList expected = {
      QDir::cleanPath(QCoreApplication::applicationDirPath()) + "/",
      Root + "/home/",
      Root + "/config/QX/LENZO2/",
      Root + "/data/QX/LENZO2/",
      Root + "/home/Documents/QX/LENZO2/",
      Root + "/home/Documents/QX/LENZO2/",
  };
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(SystemFoldersReady());
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(QFileInfo(list[i]).isDir()) << list[i].toStdString();
  EXPECT_TRUE(Reported.contains("Create directory: " + Root + "/config/QX/LENZO2"));
  EXPECT_TRUE(Reported.contains("Write check OK...... " + Root + "/home/Documents/QX/LENZO2"));
  // SetUp already made the home folder, and only folders that had to be made are reported as
  // created.
  EXPECT_FALSE(Reported.contains("Create directory: " + Root + "/home")) << "the home folder existed";
  // A write check that succeeds deletes its test file.
  EXPECT_FALSE(QFile::exists(list[sfSettings] + "TestWriteAccess_DeleteThis.Foo"));

  // Called again after success: true at once, even without a list.
  Reported.clear();
  // The first success is remembered, so a second call returns true without a list and reports
  // nothing.
  EXPECT_TRUE(FindSystemFolders(nullptr, "QX/LENZO2/", Report, true, true));
  EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(Folders, ProgramVariablesChooseTheSettingsAndDataFolders) {
  // One value has a trailing slash and the other has none, yet both come back ending in exactly
  // one slash.
  qputenv("LENZO2_SETTINGS_DIR", (Root + "/site/settings/").toLocal8Bit());
  qputenv("LENZO2_DATA_DIR", (Root + "/site/data").toLocal8Bit());
  QStringList list;
  ASSERT_TRUE(FindSystemFolders(&list, "QX/LENZO2/", nullptr, true, true));
  ASSERT_EQ(list.size(), 6);
  EXPECT_EQ(list[sfSettings], Root + "/site/settings/");
  // sfLocalData still comes from XDG_DATA_HOME, while LENZO2_DATA_DIR sets both sfCommonDocuments
  // and sfData.
  EXPECT_EQ(list[sfLocalData], Root + "/data/QX/LENZO2/");
  EXPECT_EQ(list[sfCommonDocuments], Root + "/site/data/");
  EXPECT_EQ(list[sfData], Root + "/site/data/");
  EXPECT_TRUE(QFileInfo(Root + "/site/settings").isDir());
}

TEST_F(Folders, MissingArgumentsFindNothing) {
  // A null list or an empty sub path gives false, leaves the list as it was and does not mark the
  // folders ready.
  QStringList list{"kept"};
  EXPECT_FALSE(FindSystemFolders(nullptr, "QX/LENZO2/", nullptr, true, true));
  EXPECT_FALSE(FindSystemFolders(&list, "", nullptr, true, true));
  EXPECT_EQ(list, QStringList{"kept"});
  EXPECT_FALSE(SystemFoldersReady());
}

TEST_F(Folders, SettingsFolderThatCannotBeCreatedStopsTheSearch) {
  // A plain file named blocker makes every path below it impossible to create, so the system
  // reports ENOTDIR.
  QFile blocker(Root + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString settings = Root + "/blocker/settings";
  qputenv("LENZO2_SETTINGS_DIR", settings.toLocal8Bit());

  TScriptedResponder boxes;
  // The three boxes must come in this order: the system error from creating the folder, then the
  // folder problem, then the system folder problem.
  boxes.Expect("ForceDirectories (" + settings + ") failed with error " + QString::number(ENOTDIR) + ": " +
                   SystemText(ENOTDIR),
               mtError, mbOK, mrOk);
  boxes.Expect("Problem creating folder: " + settings + "  Check privileges.", mtError, mbOK, mrOk);
  boxes.Expect("Problem creating system folder: " + settings + ".  Check privileges.", mtError, mbOK, mrOk);
  QStringList list;
  EXPECT_FALSE(FindSystemFolders(&list, "QX/LENZO2/", Report, true, true));
  EXPECT_EQ(list.size(), 3) << "the folders after the failing one are not listed";
  EXPECT_FALSE(SystemFoldersReady());
  EXPECT_TRUE(Reported.contains("Error creating directory: " + settings));
  // Three boxes appear but the program is asked to end only once.
  EXPECT_EQ(EndRequests, 1) << "a folder that cannot be created asks the program to end";

  // A later call tries again.
  qunsetenv("LENZO2_SETTINGS_DIR");
  // The failure is not remembered, so once the variable is gone the next call searches again. The
  // list comes back with six entries, not nine, so it is filled anew rather than added to.
  EXPECT_TRUE(FindSystemFolders(&list, "QX/LENZO2/", nullptr, true, true));
  EXPECT_EQ(list.size(), 6);
}

TEST_F(Folders, WriteCheckOfAnExistingFolderLeavesNoTrace) {
  TScriptedResponder boxes;
  const QString f = MakeTestFolder("writable");
  // The trailing slash is dropped in the reported line, and the test file is gone afterwards.
  EXPECT_TRUE(CheckFolder(f + "/", Report, true));
  EXPECT_EQ(Reported, QStringList{"Write check OK...... " + f});
  EXPECT_TRUE(QDir(f).isEmpty());
}

TEST_F(Folders, WriteCheckClearsAStaleTestFile) {
  TScriptedResponder boxes;
  const QString f = MakeTestFolder("stale");
  QFile stale(f + "/TestWriteAccess_DeleteThis.Foo");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("left over by a crash");
  stale.close();
  // A test file left from an earlier run is removed, and the check still passes.
  EXPECT_TRUE(CheckFolder(f, Report, true));
  EXPECT_TRUE(QDir(f).isEmpty());
}

TEST_F(Folders, StaleTestFileThatCannotBeDeletedFailsTheWriteCheckAfterRetries) {
  const QString f = MakeTestFolder("stuck");
  // A non-empty folder of that name cannot be deleted like a file, whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(f + "/TestWriteAccess_DeleteThis.Foo/inside"));
  TScriptedResponder boxes;
  boxes.Expect("File write access problem for folder: " + f + "  Check privileges.", mtError, mbOK, mrOk);
  // A folder under the test file's name cannot be removed as a file, so deletion is retried. At
  // least 800 ms elapsed shows the retries run for about a second before the check fails.
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(CheckFolder(f, Report, true));
  EXPECT_GE(t.elapsed(), 800) << "about a second of retries";
  EXPECT_EQ(Reported, QStringList{"Write check FAILED!!>> " + f});
}

TEST_F(Folders, FolderWhereNoFileCanBeCreatedFailsTheWriteCheck) {
  // The test file's full path is longer than any path the system accepts.
  QString f = MakeTestFolder("deep");
  while (f.size() < 4080) f += "/" + QString(200, 'd').left(std::min<qsizetype>(200, 4080 - f.size()));
  ASSERT_TRUE(QDir().mkpath(f)) << "the folder itself is still a valid path";
  TScriptedResponder boxes;
  boxes.Expect("File write access problem for folder: " + f + "  Check privileges.", mtError, mbOK, mrOk);
  EXPECT_FALSE(CheckFolder(f, Report, true));
  EXPECT_EQ(Reported, QStringList{"Write check FAILED!!>> " + f});
}

TEST_F(Folders, WithoutWriteTestOnlyTheFolderIsMade) {
  TScriptedResponder boxes;
  const QString f = Root + "/a/b/c";
  // Without the write test, only the folder chain is made and reported once, without a trailing
  // slash, and no file is written.
  EXPECT_TRUE(CheckFolder(f + "/", Report, false));
  EXPECT_EQ(Reported, QStringList{"Create directory: " + f});
  EXPECT_TRUE(QDir(f).isEmpty());
}

TEST_F(Folders, EnsureFolderCreatesParentsAndAcceptsExistingFolders) {
  TScriptedResponder boxes;
  // A trailing slash, an existing folder and a ".." segment are all accepted, and none of them
  // asks the program to end.
  EXPECT_TRUE(EnsureFolder(Root + "/x/y/z/"));
  EXPECT_TRUE(QFileInfo(Root + "/x/y/z").isDir());
  EXPECT_TRUE(EnsureFolder(Root + "/x/y/z"));
  EXPECT_TRUE(EnsureFolder(Root + "/x/../x/y"));
  EXPECT_EQ(EndRequests, 0);
}

TEST_F(Folders, EnsureFolderOverAFileReportsTheSystemError) {
  QFile file(Root + "/plain");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TScriptedResponder boxes;
  // The path in the box has no trailing slash, and the failure asks the program to end once.
  boxes.Expect("ForceDirectories (" + Root + "/plain) failed with error " + QString::number(ENOTDIR) + ": " +
                   SystemText(ENOTDIR),
               mtError, mbOK, mrOk);
  EXPECT_FALSE(EnsureFolder(Root + "/plain/"));
  EXPECT_EQ(EndRequests, 1);
}

TEST_F(Folders, SystemErrorGoesToTheListWithoutABoxWhenAskedSo) {
  TScriptedResponder boxes;  // no box expected
  QStringList lines;
  // ReportSystemError reads errno itself, so it is set just before the call.
  errno = ENOENT;
  // With both flags false, the line goes only to the list: no box and no request to end. Its form
  // is action, detail, "failed with error", the number, then the system text.
  ReportSystemError("CreateProcess", "(foo)", &lines, false, false);
  EXPECT_EQ(lines, QStringList{"CreateProcess (foo) failed with error " + QString::number(ENOENT) + ": " +
                               SystemText(ENOENT)});
  EXPECT_EQ(EndRequests, 0);
}

// Each argument reaches the program as one entry, so the shell characters end up in a file name
// and no second command runs. A pid above 0 means the program started. A missing program or an
// empty name gives 0.
TEST(RunProgram, ArgumentsReachTheProgramUntouchedByAnyShell) {
  const QString dir = MakeTestFolder("run");
  const QString name = dir + "/a b; touch injected $(id)";
  const qint64 pid = RunProgram("touch", {"a b; touch injected $(id)"}, dir);
  ASSERT_GT(pid, 0);
  // The program runs on its own, so the test polls up to 100 times every 20 ms, about two seconds,
  // for the file.
  for (int i = 0; i < 100 && !QFile::exists(name); ++i) QThread::msleep(20);
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_FALSE(QFile::exists(dir + "/injected"));
  EXPECT_EQ(RunProgram(dir + "/no such program"), 0);
  EXPECT_EQ(RunProgram(""), 0);
}

TEST(RunningProcess, FoundByFileNameWhateverTheFolderAndCase) {
  const QString dir = MakeTestFolder("proc");
  const QString exe = dir + "/ACQSVTEST.EXE";
  // /bin/sleep is copied under an upper-case name ending in .EXE, so the running process can be
  // matched by that name.
  ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
  QFile(exe).setPermissions(QFile(exe).permissions() | QFileDevice::ExeOwner);
  QProcess p;
  p.start(exe, {"30"});
  ASSERT_TRUE(p.waitForStarted());

  QString path;
  // Only the file name after the last slash or backslash is compared, and case is ignored. The
  // result is 1 when found, with path set to the executable. It is -1 when not running and 0 when
  // the process list cannot be read.
  EXPECT_EQ(FindRunningProcess("c:\\any\\acqsvtest.exe", &path), 1);
  EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(exe).canonicalFilePath());
  EXPECT_EQ(FindRunningProcess("/elsewhere/AcqSvTest.Exe"), 1);
  // The extension must match as well, so the bare name finds nothing.
  EXPECT_EQ(FindRunningProcess("ACQSVTEST"), -1) << "the extension is part of the name";
  p.kill();
  p.waitForFinished();
  // After kill and waitForFinished the process is gone, so the result is -1.
  EXPECT_EQ(FindRunningProcess("ACQSVTEST.EXE"), -1);
}

TEST(RunningProcess, UnreadableProcessListGivesZero) {
  const QString empty = MakeTestFolder("noproc");
  // The third argument is the folder the process list is read from. A missing folder, or one with
  // no process in it, gives 0 rather than -1.
  EXPECT_EQ(FindRunningProcess("sleep", nullptr, empty + "/missing"), 0);
  EXPECT_EQ(FindRunningProcess("sleep", nullptr, empty), 0) << "a list without any process";
}

namespace {
// Built at run time: a marker written as one literal here would sit in this test program's own
// file and be found there.
QByteArray Marker(const char* Version) { return QByteArray("LENZO2-") + "VERSION:" + Version; }

QString WriteFile(const QString& Name, const QByteArray& Bytes) {
  // The QFile closes when the function returns, so the bytes are in the file before the caller
  // reads it.
  const QString p = MakeTestFolder("ver") + "/" + Name;
  QFile f(p);
  f.open(QIODevice::WriteOnly);
  f.write(Bytes);
  return p;
}
}  // namespace

TEST(Version, RunningProgramCarriesItsVersion) {
  uint16_t own[4] = {9, 9, 9, 9};
  // An empty path asks for the running program's own version, which must equal the build's version
  // macros.
  ASSERT_TRUE(GetVersionInfo(own, 4, ""));
  EXPECT_EQ(own[0], LENZO_VERSION_MAJOR);
  EXPECT_EQ(own[1], LENZO_VERSION_MINOR);
  EXPECT_EQ(own[2], LENZO_VERSION_RELEASE);
  EXPECT_EQ(own[3], LENZO_VERSION_BUILD);
  // The program file itself holds the same four numbers.
  uint16_t file[4] = {};
  ASSERT_TRUE(GetVersionInfo(file, 4, QCoreApplication::applicationFilePath()));
  EXPECT_EQ(std::vector<uint16_t>(file, file + 4), std::vector<uint16_t>(own, own + 4));
  EXPECT_EQ(ProgramVersionMarker(), QString("LENZO2-VERSION:%1.%2.%3.%4")
                                        .arg(LENZO_VERSION_MAJOR).arg(LENZO_VERSION_MINOR)
                                        .arg(LENZO_VERSION_RELEASE).arg(LENZO_VERSION_BUILD));
}

TEST(Version, ReadFromAnotherProgramFile) {
  const QByteArray bytes = QByteArray("\x7f" "ELF junk ") + Marker("") + '\0' + Marker("1.2 ") +
                           Marker("70000.1.1.1") + '\0' + Marker("3.4.5.678") + '\0' + "tail";
  uint16_t w[4] = {};
  ASSERT_TRUE(GetVersionInfo(w, 4, WriteFile("installer.bin", bytes)));
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(w[1], 4);
  EXPECT_EQ(w[2], 5);
  EXPECT_EQ(w[3], 678);

  uint16_t two[3] = {0, 0, 0xBEEF};
  // With Count 2, only the first two parts are stored, and the third word keeps 0xBEEF.
  ASSERT_TRUE(GetVersionInfo(two, 2, WriteFile("v.bin", Marker("7.8.9.10"))));
  EXPECT_EQ(two[0], 7);
  EXPECT_EQ(two[1], 8);
  EXPECT_EQ(two[2], 0xBEEF) << "never more than Count words are written";
}

TEST(Version, MissingFileOrMarkerClearsTheWords) {
  // On failure, all Count words are set to 0, whatever they held.
  uint16_t w[4] = {1, 2, 3, 4};
  EXPECT_FALSE(GetVersionInfo(w, 4, MakeTestFolder("ver") + "/missing.exe"));
  EXPECT_EQ(std::vector<uint16_t>(w, w + 4), std::vector<uint16_t>(4, 0));
  uint16_t v[4] = {1, 2, 3, 4};
  // A text file holding only a three-part marker gives false.
  EXPECT_FALSE(GetVersionInfo(v, 4, WriteFile("plain.txt", "no version here " + Marker("1.2.3"))));
  EXPECT_EQ(std::vector<uint16_t>(v, v + 4), std::vector<uint16_t>(4, 0));
  EXPECT_FALSE(GetVersionInfo(v, 4, WriteFile("empty.bin", "")));
  EXPECT_FALSE(GetVersionInfo(v, 4, MakeTestFolder("ver")));  // a folder is no program file
}

TEST(Help, MissingTopicShowsNothing) {
  TScriptedResponder boxes;  // no "Can't display help file" either
  int shown = 0, closed = 0;
  // SetHelpViewer takes a show function and a close function and returns the pair it replaces. For
  // a context without a page, neither function is called and no box appears.
  const THelpViewer previous = SetHelpViewer({[&](const QString&, int) { return ++shown, true; }, [&] { ++closed; }});
  ShowHelp(987654, "LENZO2.CHM");
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(closed, 0);
  SetHelpViewer(previous);
  // Context 0 maps to the index page, and any other number maps to "<n>.html" under the :/help
  // resource prefix.
  EXPECT_EQ(HelpTopicPath(20), ":/help/20.html");
  EXPECT_EQ(HelpTopicPath(0), ":/help/index.html");
}
