// The configuration file: one walk over the keys in both directions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/Lnz2_configfile.h"
#include "common/test_env.h"
#include "support/Vqs_msgdlg.h"

namespace {

// The main window's side of the configuration, held in plain values.
struct FakeProgram : TConfigTarget {
  // Everything kept per controller: definition, beam and window placement.
  struct Ctrl {
    TCtrlDef def;
    TBeam beam;
    TWindowPlacement place;
  };
  TWindowPlacement main, log;
  bool createLog = false, keepUpdated = false, logOpen = false;
  int startLogCalls = 0;
  std::vector<Ctrl> ctrls;

  TWindowPlacement MainPlacement() override { return main; }
  void ApplyMainPlacement(const TWindowPlacement& p) override { main = p; }
  // The flags are returned by reference, so the transfer can read them when saving and assign them
  // when loading through the same call.
  bool& CreateLogFileFlag() override { return createLog; }
  bool& KeepUpdatedFlag() override { return keepUpdated; }
  bool LogWindowOpen() override { return logOpen; }
  // Loading opens the log through this call, so the count shows how many times a load started it.
  void StartLog() override { ++startLogCalls; logOpen = true; }
  TWindowPlacement LogPlacement() override { return log; }
  void ApplyLogPlacement(const TWindowPlacement& p) override { log = p; }
  int ControllerCount() override { return static_cast<int>(ctrls.size()); }
  void ClearControllers() override { ctrls.clear(); }
  TCtrlDef ControllerDefinition(int i) override { return ctrls[i].def; }
  // AddController appends a controller with an empty beam and placement. It returns the new index,
  // which the transfer then uses for the beam and placement setters.
  int AddController(const TCtrlDef& d) override { ctrls.push_back({d, {}, {}}); return ControllerCount() - 1; }
  TBeam ControllerBeam(int i) override { return ctrls[i].beam; }
  void SetControllerBeam(int i, const TBeam& b) override { ctrls[i].beam = b; }
  TWindowPlacement ControllerPlacement(int i) override { return ctrls[i].place; }
  void ApplyControllerPlacement(int i, const TWindowPlacement& p) override { ctrls[i].place = p; }
};

// Place fills length and showCmd with the values that ApplyPlacement accepts. A length of 0 makes
// ApplyPlacement leave the widget alone, as WindowPlacement.MapsToTheNormalGeometry checks.
TWindowPlacement Place(int l, int t, int r, int b) {
  TWindowPlacement p;
  p.length = 44; p.showCmd = 1; p.left = l; p.top = t; p.right = r; p.bottom = b;
  return p;
}

// Each controller starts from the setup dialog's defaults. The test then sets name, type, polling
// mode, short name, file name and ion charge, so a round trip covers text, number and file-name
// fields.
FakeProgram::Ctrl Controller(const char* name, uint32_t type) {
  FakeProgram::Ctrl c{NewControllerDefaults(), {12.0, 4.0, 2.0}, Place(10, 20, 410, 320)};
  WriteText(c.def.LongDescr, name);
  c.def.CtrlType = type;
  c.def.PollingMode = pmTimer;
  WriteText(c.def.ShortDescr, "short");
  WriteFN(c.def, "/home/op/q.ps2");
  c.def.ionQ = 2;
  return c;
}

// A file that cannot be opened reads as empty text, and the later contains() checks then fail.
QString ReadAll(const QString& f) {
  QFile file(f);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// The first argument chooses the direction. With false, the program's state is written to the
// file. With true, the file is read back into an empty program.
TEST(ConfigurationFile, ProgramStateSurvivesSaveAndLoad) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgram saved;
  saved.main = Place(0, 0, 1200, 800);
  saved.log = Place(5, 6, 400, 300);
  saved.createLog = saved.logOpen = saved.keepUpdated = true;
  // The second type, 0x10002, is 65538 in decimal, which is the form the text check below looks
  // for.
  saved.ctrls = {Controller("Q1 doublet", 0), Controller("Heinz pair", 0x10002)};
  ASSERT_TRUE(TransferConfiguration(false, file, saved));

  FakeProgram loaded;
  ASSERT_TRUE(TransferConfiguration(true, file, loaded));
  // The log was open when saved, so loading must start it exactly once.
  EXPECT_EQ(loaded.startLogCalls, 1);
  EXPECT_TRUE(loaded.createLog && loaded.keepUpdated);
  EXPECT_EQ(loaded.main.right, 1200);
  EXPECT_EQ(loaded.log.bottom, 300);
  ASSERT_EQ(loaded.ctrls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // memcmp compares every byte of the definition, including unused bytes in the text fields, so
    // a field the save leaves out or truncates shows up here.
    EXPECT_EQ(0, memcmp(&loaded.ctrls[i].def, &saved.ctrls[i].def, sizeof(TCtrlDef))) << i;
    EXPECT_EQ(loaded.ctrls[i].beam.ionQ, 2.0);
    EXPECT_EQ(loaded.ctrls[i].place.right, 410);
  }
  EXPECT_EQ(loaded.ctrls[1].def.CtrlType, 65538u);
  const QString text = ReadAll(file);
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"?>")) << text.left(60).toStdString();
  EXPECT_TRUE(text.contains("<CtrlType>65538</CtrlType>"));
  // dwMax is written as eight hexadecimal digits, unlike the decimal CtrlType.
  EXPECT_TRUE(text.contains("<dwMax>0000FFFF</dwMax>"));
}

TEST(ConfigurationFile, ClosedLogWritesOpenZeroAndItsOldPlacementIsNotRead) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgram p;
  p.logOpen = true;
  p.log = Place(1, 2, 3, 4);
  TransferConfiguration(false, file, p);
  p.logOpen = false;
  // Saving again over the same file with the log closed overwrites Open with 0.
  TransferConfiguration(false, file, p);
  EXPECT_TRUE(ReadAll(file).contains("<Open>0</Open>"));
  FakeProgram loaded;
  TransferConfiguration(true, file, loaded);
  // Because Open is 0, the load neither starts the log nor applies the log placement saved
  // earlier. The log placement keeps length 0, which means "not set".
  EXPECT_EQ(loaded.startLogCalls, 0);
  EXPECT_EQ(loaded.log.length, 0u);
}

// Trace: three controllers are saved as Ctrl000 to Ctrl002. After A is erased, the second save
// writes Count 2 with B and C in Ctrl000 and Ctrl001, and leaves the earlier Ctrl002 in the file.
// Loading reads only Count elements, so it gets B and C.
TEST(ConfigurationFile, RemovingTheFirstOfThreeLeavesTheStaleThirdElement) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgram p;
  p.ctrls = {Controller("A", 0), Controller("B", 0), Controller("C", 0)};
  TransferConfiguration(false, file, p);
  p.ctrls.erase(p.ctrls.begin());
  TransferConfiguration(false, file, p);
  const QString text = ReadAll(file);
  EXPECT_TRUE(text.contains("<Count>2</Count>"));
  EXPECT_TRUE(text.contains("<Ctrl002>"));
  FakeProgram loaded;
  TransferConfiguration(true, file, loaded);
  ASSERT_EQ(loaded.ctrls.size(), 2u);
  EXPECT_EQ(ReadText(loaded.ctrls[0].def.LongDescr), "B");
  EXPECT_EQ(ReadText(loaded.ctrls[1].def.LongDescr), "C");
}

// Loading accepts the other platform's layout. It fills missing keys with defaults, and it still
// creates Count controllers when the file has fewer.
TEST(ConfigurationFile, HandWrittenFileFromTheOtherPlatformLoads) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // As the other platform writes it: CR LF line ends, no encoding attribute, SlewRate and iMax
  // elements deleted by hand, fewer controllers present than Count says.
  f.write("<?xml version=\"1.0\" ?>\r\n<Data>\r\n<LENZO2_1>\r\n"
          "<LogFile><Use>1</Use><Open>0</Open></LogFile>\r\n"
          "<Controllers><Count>2</Count>\r\n<Ctrl000>\r\n"
          "<FN></FN><LongDescr>Q7 target line</LongDescr><PSU1Name>H</PSU1Name><PSU2Name>V</PSU2Name>\r\n"
          "<CtrlType>2</CtrlType><RS232Mode>1</RS232Mode><ConnectType>0</ConnectType>"
          "<COM1>COM3</COM1><COM2>COM4</COM2><BaudRate><x0>9600</x0><x1>19200</x1></BaudRate>\r\n"
          "<IP>10.0.0.5</IP><IPPort>9100</IPPort><iMin>0</iMin>"
          "<dwMin>00000000</dwMin><dwMax>0000FFFF</dwMax><ReadDelay>100</ReadDelay>"
          "<ConnectOnStartup>1</ConnectOnStartup><PollDelay><x0>500</x0><x1>5000</x1></PollDelay>"
          "<MeV>3</MeV><ionA>1</ionA><ionQ>2</ionQ><VoltLimit>7.5</VoltLimit>"
          "<ZeroBeforeDisconnect>1</ZeroBeforeDisconnect><AstigIsAmps>0</AstigIsAmps>"
          "<ControlStyle>1</ControlStyle><PollingMode>1</PollingMode>\r\n"
          "<beam><MeV>3</MeV><ionA>1</ionA><ionQ>2</ionQ></beam>\r\n"
          "</Ctrl000>\r\n</Controllers>\r\n<KeepUpdated>0</KeepUpdated>\r\n</LENZO2_1>\r\n</Data>\r\n");
  f.close();
  FakeProgram p;
  ASSERT_TRUE(TransferConfiguration(true, file, p));
  ASSERT_EQ(p.ctrls.size(), 2u);
  const TCtrlDef& d = p.ctrls[0].def;
  EXPECT_EQ(ReadText(d.LongDescr), "Q7 target line");
  EXPECT_EQ(FamilyOf(d), uint32_t(ctHeinzinger));
  EXPECT_EQ(ReadText(d.COM2), "COM4");
  EXPECT_EQ(d.BaudRate[1], 19200);
  // SlewRate, deleted from this file, comes back as 5 and not 0.
  EXPECT_EQ(d.SlewRate, 5.0) << "a missing slew rate reads as 5";
  EXPECT_EQ(d.iMax, 0.0);
  EXPECT_TRUE(d.ConnectOnStartup);
  EXPECT_EQ(d.VoltLimit, 7.5);
  EXPECT_EQ(d.ionQ, 2.0);
  EXPECT_EQ(p.ctrls[0].beam.ionQ, 2.0);
  EXPECT_EQ(d.ControlStyle, 1);
  // Without placement keys the placement stays at length 0, so applying it leaves the window where
  // it is.
  EXPECT_EQ(p.ctrls[0].place.length, 0u) << "no placement keys: the window keeps its place";
  // Ctrl001 is absent from the file, yet the controller is still added. Its slew rate is 5 and its
  // name is empty.
  EXPECT_EQ(p.ctrls[1].def.SlewRate, 5.0) << "a controller missing from the file starts from zeros";
  EXPECT_EQ(ReadText(p.ctrls[1].def.LongDescr), "");
  EXPECT_TRUE(p.createLog);
}

// PlacementOf stores the normal geometry with showCmd 1. Its right minus left equals the width,
// 300. A placement whose length is 0 is ignored by ApplyPlacement.
TEST(WindowPlacement, MapsToTheNormalGeometry) {
  QWidget w;
  w.setGeometry(30, 40, 300, 200);
  const TWindowPlacement p = PlacementOf(&w);
  EXPECT_EQ(p.length, 44u);
  EXPECT_EQ(p.showCmd, 1u);
  EXPECT_EQ(p.right - p.left, 300);
  QWidget other;
  ApplyPlacement(&other, p);
  EXPECT_EQ(other.geometry().size(), QSize(300, 200));
  TWindowPlacement invalid = p;
  invalid.length = 0;
  other.resize(10, 10);
  ApplyPlacement(&other, invalid);
  EXPECT_EQ(other.size(), QSize(10, 10));
}

// The configuration of a program with one new controller (as the setup dialog stores it), the
// operation log open and every window placed, as a file written by hand from the key list:
// every key name, its kind's printed form and the order of keys, placements included.
class GoldenConfiguration : public ::testing::Test {
 protected:
  // The golden file lives in the test data folder. EXPECT_TRUE is used rather than ASSERT_TRUE
  // because gtest's fatal checks need a void function.
  static QByteArray Golden() {
    QFile f(QStringLiteral(LENZO_TEST_DATA) + "/config/golden.pscx");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // The program state that the golden file describes: one default controller, a beam with a
  // non-round mass, a minimised controller window and the log open.
  static FakeProgram Program() {
    FakeProgram p;
    p.main = Place(0, 0, 1200, 800);
    p.log = Place(5, 6, 400, 300);
    p.createLog = p.logOpen = true;
    FakeProgram::Ctrl c{NewControllerDefaults(), {12.0, 4.0026, 2.0}, Place(10, 20, 410, 320)};
    c.def.PollingMode = pmTimer;
    c.place.showCmd = 2;  // minimised
    p.ctrls = {c};
    return p;
  }
};

// The comparison is line by line, so a failure names the first differing line. value(i) returns an
// empty line past the end, so a file that is too long or too short also fails.
TEST_F(GoldenConfiguration, SavingWritesExactlyTheHandWrittenFile) {
  const QString file = MakeTestFolder("golden") + "/Psu2Config.pscx";
  FakeProgram p = Program();
  ASSERT_TRUE(TransferConfiguration(false, file, p));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  const QList<QByteArray> want = Golden().split('\n'), got = written.split('\n');
  for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i)
    ASSERT_EQ(got.value(i).toStdString(), want.value(i).toStdString()) << "line " << i + 1;
}

// Loading the golden file must reproduce Program exactly, byte for byte for placements and
// definition. KeepUpdated stays off.
TEST_F(GoldenConfiguration, LoadingTheHandWrittenFileGivesTheProgramBack) {
  const QString file = MakeTestFolder("golden") + "/Psu2Config.pscx";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Golden());
  }
  const FakeProgram want = Program();
  FakeProgram got;
  ASSERT_TRUE(TransferConfiguration(true, file, got));
  EXPECT_EQ(got.startLogCalls, 1);
  EXPECT_TRUE(got.createLog);
  EXPECT_FALSE(got.keepUpdated);
  EXPECT_EQ(0, memcmp(&got.main, &want.main, sizeof got.main));
  EXPECT_EQ(0, memcmp(&got.log, &want.log, sizeof got.log));
  ASSERT_EQ(got.ctrls.size(), 1u);
  EXPECT_EQ(0, memcmp(&got.ctrls[0].def, &want.ctrls[0].def, sizeof(TCtrlDef)));
  EXPECT_EQ(got.ctrls[0].beam.MeV, 12.0);
  EXPECT_EQ(got.ctrls[0].beam.ionA, 4.0026);
  EXPECT_EQ(got.ctrls[0].beam.ionQ, 2.0);
  EXPECT_EQ(0, memcmp(&got.ctrls[0].place, &want.ctrls[0].place, sizeof(TWindowPlacement)));
}

// A file that is cut short produces exactly one message. The file is renamed with an "unreadable-"
// suffix, no controllers are loaded, and the log flag is turned on.
TEST(ConfigurationFile, UnreadableFileIsReportedWhenReadAndKeptAside) {
  const QString folder = MakeTestFolder("spoilt");
  const QString file = folder + "/Psu2Config.pscx";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<Data><LENZO2_1><Controllers><Count>1</Count>\n");  // cut short
  }
  QStringList boxes;
  // The responder records each message text and answers OK. The previous responder is put back
  // after the load.
  auto previous = SetMessageResponder([&](const TMessageRequest& r) {
    boxes << r.Text;
    return int(mrOk);
  });
  FakeProgram p;
  TransferConfiguration(true, file, p);
  SetMessageResponder(previous);
  ASSERT_EQ(boxes.size(), 1);
  // The part after "unreadable-" is not fixed, so the renamed file is found by pattern and must be
  // the only match.
  const QStringList aside = QDir(folder).entryList({"Psu2Config.pscx.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(boxes[0], "The file " + file + " could not be read. It has been kept as " + folder + "/" + aside[0] +
                          " and a new file is written in its place.");
  EXPECT_TRUE(p.ctrls.empty());
  EXPECT_TRUE(p.createLog) << "the operation log stays on for a program that lost its configuration";
}

// Placements come straight from the file: edges beyond any screen (or whose width overflows an
// int) leave the window where it is, as a placement with missing keys does.
TEST(WindowPlacement, ImplausiblePlacesAreIgnored) {
  // Trace: in the first case right minus left is 2147483657, which does not fit an int, so it is
  // rejected. The third case fails because -100001 lies beyond -100000. The fourth shows that
  // ±100000 is still accepted, so the bound is inclusive.
  struct Case { int32_t left, top, right, bottom; bool applied; };
  const Case cases[] = {
      {-10, 0, 2147483647, 300, false},
      {0, -2147483648, 400, 2147483647, false},
      {-100001, 0, 10, 10, false},
      {-100000, -100000, 100000, 100000, true},
      {20, 30, 320, 230, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + "," + std::to_string(c.right));
    TWindowPlacement p;
    p.length = kPlacementLength;
    p.showCmd = 1;
    p.left = c.left;
    p.top = c.top;
    p.right = c.right;
    p.bottom = c.bottom;
    // PlacementIsPlausible and ApplyPlacement must agree. A rejected placement leaves the widget's
    // earlier geometry (1, 2, 30, 40) untouched.
    EXPECT_EQ(PlacementIsPlausible(p), c.applied);
    QWidget w;
    w.setGeometry(1, 2, 30, 40);
    ApplyPlacement(&w, p);
    if (c.applied) EXPECT_EQ(w.geometry(), QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
    else EXPECT_EQ(w.geometry(), QRect(1, 2, 30, 40));
  }
}

// The operator's consent to remote writes, kept per controller beside its definition.
struct FakeProgramWithRemote : FakeProgram {
  // Returns a pointer into a fixed array of eight consent flags, indexed by controller, which the
  // transfer reads and writes.
  bool* ControllerRemoteWrites(int i) override { return &slot_[static_cast<size_t>(i)]; }
  std::array<bool, 8> slot_{};
};

TEST(ConfigurationFile, RemoteWritesAreKeptPerControllerOutsideTheDefinition) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgramWithRemote saved;
  saved.ctrls = {Controller("Q1 doublet", 0), Controller("Q2 triplet", 0)};
  // Only the second controller has consent set, so the file must hold one 0 and one 1 in their own
  // elements.
  saved.slot_[1] = true;
  ASSERT_TRUE(TransferConfiguration(false, file, saved));
  const QString text = ReadAll(file);
  const qsizetype q2 = text.indexOf("<Ctrl001>");
  EXPECT_EQ(text.count("<RemoteWrites>"), 2);
  // The only "1" value lies after the start of Ctrl001, so it belongs to the second controller.
  EXPECT_TRUE(text.indexOf("<RemoteWrites>1</RemoteWrites>") > q2) << "ticked for the second controller only";

  FakeProgramWithRemote loaded;
  // Every flag is set to true before loading. Reading false for the first then proves the file's 0
  // was applied.
  loaded.slot_.fill(true);
  ASSERT_TRUE(TransferConfiguration(true, file, loaded));
  EXPECT_FALSE(loaded.slot_[0]);
  EXPECT_TRUE(loaded.slot_[1]);
  EXPECT_EQ(0, memcmp(&loaded.ctrls[1].def, &saved.ctrls[1].def, sizeof(TCtrlDef))) << "the definition is untouched";

  // A file without the key (the other platform's, or an older one) allows no remote writes.
  FakeProgram plain;
  plain.ctrls = {Controller("Q1 doublet", 0)};
  // FakeProgram does not override ControllerRemoteWrites, and the file it saves is loaded into a
  // program that does.
  TransferConfiguration(false, file, plain);
  FakeProgramWithRemote fromPlain;
  fromPlain.slot_.fill(true);
  TransferConfiguration(true, file, fromPlain);
  // The first slot was set to true beforehand, and loading this file clears it.
  EXPECT_FALSE(fromPlain.slot_[0]);
}
