// The configuration file: one walk over the keys in both directions.
#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>

#include <vector>

#include "app/Lnz2_configfile.h"
#include "common/test_env.h"

namespace {

// The main window's side of the configuration, held in plain values.
struct FakeProgram : TConfigTarget {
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
  bool& CreateLogFileFlag() override { return createLog; }
  bool& KeepUpdatedFlag() override { return keepUpdated; }
  bool LogWindowOpen() override { return logOpen; }
  void StartLog() override { ++startLogCalls; logOpen = true; }
  TWindowPlacement LogPlacement() override { return log; }
  void ApplyLogPlacement(const TWindowPlacement& p) override { log = p; }
  int ControllerCount() override { return static_cast<int>(ctrls.size()); }
  void ClearControllers() override { ctrls.clear(); }
  TCtrlDef ControllerDefinition(int i) override { return ctrls[i].def; }
  int AddController(const TCtrlDef& d) override { ctrls.push_back({d, {}, {}}); return ControllerCount() - 1; }
  TBeam ControllerBeam(int i) override { return ctrls[i].beam; }
  void SetControllerBeam(int i, const TBeam& b) override { ctrls[i].beam = b; }
  TWindowPlacement ControllerPlacement(int i) override { return ctrls[i].place; }
  void ApplyControllerPlacement(int i, const TWindowPlacement& p) override { ctrls[i].place = p; }
};

TWindowPlacement Place(int l, int t, int r, int b) {
  TWindowPlacement p;
  p.length = 44; p.showCmd = 1; p.left = l; p.top = t; p.right = r; p.bottom = b;
  return p;
}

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

QString ReadAll(const QString& f) {
  QFile file(f);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(ConfigurationFile, ProgramStateSurvivesSaveAndLoad) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgram saved;
  saved.main = Place(0, 0, 1200, 800);
  saved.log = Place(5, 6, 400, 300);
  saved.createLog = saved.logOpen = saved.keepUpdated = true;
  saved.ctrls = {Controller("Q1 doublet", 0), Controller("Heinz pair", 0x10002)};
  ASSERT_TRUE(TransferConfiguration(false, file, saved));

  FakeProgram loaded;
  ASSERT_TRUE(TransferConfiguration(true, file, loaded));
  EXPECT_EQ(loaded.startLogCalls, 1);
  EXPECT_TRUE(loaded.createLog && loaded.keepUpdated);
  EXPECT_EQ(loaded.main.right, 1200);
  EXPECT_EQ(loaded.log.bottom, 300);
  ASSERT_EQ(loaded.ctrls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(0, memcmp(&loaded.ctrls[i].def, &saved.ctrls[i].def, sizeof(TCtrlDef))) << i;
    EXPECT_EQ(loaded.ctrls[i].beam.ionQ, 2.0);
    EXPECT_EQ(loaded.ctrls[i].place.right, 410);
  }
  EXPECT_EQ(loaded.ctrls[1].def.CtrlType, 65538u);
  const QString text = ReadAll(file);
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"?>")) << text.left(60).toStdString();
  EXPECT_TRUE(text.contains("<CtrlType>65538</CtrlType>"));
  EXPECT_TRUE(text.contains("<dwMax>0000FFFF</dwMax>"));
}

TEST(ConfigurationFile, ClosedLogWritesOpenZeroAndItsOldPlacementIsNotRead) {
  const QString file = MakeTestFolder("cfg") + "/Psu2Config.pscx";
  FakeProgram p;
  p.logOpen = true;
  p.log = Place(1, 2, 3, 4);
  TransferConfiguration(false, file, p);
  p.logOpen = false;
  TransferConfiguration(false, file, p);
  EXPECT_TRUE(ReadAll(file).contains("<Open>0</Open>"));
  FakeProgram loaded;
  TransferConfiguration(true, file, loaded);
  EXPECT_EQ(loaded.startLogCalls, 0);
  EXPECT_EQ(loaded.log.length, 0u);
}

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
  EXPECT_EQ(d.SlewRate, 5.0) << "a missing slew rate reads as 5";
  EXPECT_EQ(d.iMax, 0.0);
  EXPECT_TRUE(d.ConnectOnStartup);
  EXPECT_EQ(d.VoltLimit, 7.5);
  EXPECT_EQ(d.ionQ, 2.0);
  EXPECT_EQ(p.ctrls[0].beam.ionQ, 2.0);
  EXPECT_EQ(d.ControlStyle, 1);
  EXPECT_EQ(p.ctrls[0].place.length, 0u) << "no placement keys: the window keeps its place";
  EXPECT_EQ(p.ctrls[1].def.SlewRate, 5.0) << "a controller missing from the file starts from zeros";
  EXPECT_EQ(ReadText(p.ctrls[1].def.LongDescr), "");
  EXPECT_TRUE(p.createLog);
}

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

// Placements come straight from the file: edges beyond any screen (or whose width overflows an
// int) leave the window where it is, as a placement with missing keys does.
TEST(WindowPlacement, ImplausiblePlacesAreIgnored) {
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
    EXPECT_EQ(PlacementIsPlausible(p), c.applied);
    QWidget w;
    w.setGeometry(1, 2, 30, 40);
    ApplyPlacement(&w, p);
    if (c.applied) EXPECT_EQ(w.geometry(), QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
    else EXPECT_EQ(w.geometry(), QRect(1, 2, 30, 40));
  }
}
