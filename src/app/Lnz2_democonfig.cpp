#include "app/Lnz2_democonfig.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>
#include <vector>

#include "app/Lnz2_configfile.h"
#include "control/Lnz2_ctrldef.h"
#include "support/Vqs_sysutil.h"
#include "trend/Lnz2_outputlog.h"
#include "window/Lnz2_psuwin.h"

namespace {

struct TDemoController {
  TCtrlDef Definition;
  TBeam Beam;
  TWindowPlacement Place;
};

// The demo program's state in plain values, handed to the configuration file writer.
class TDemoProgram : public TConfigTarget {
 public:
  TWindowPlacement Main, Log;
  bool CreateLog = true, KeepUpdated = false;
  std::vector<TDemoController> Controllers;

  TWindowPlacement MainPlacement() override { return Main; }
  void ApplyMainPlacement(const TWindowPlacement&) override {}
  bool& CreateLogFileFlag() override { return CreateLog; }
  bool& KeepUpdatedFlag() override { return KeepUpdated; }
  bool LogWindowOpen() override { return true; }
  void StartLog() override {}
  TWindowPlacement LogPlacement() override { return Log; }
  void ApplyLogPlacement(const TWindowPlacement&) override {}
  int ControllerCount() override { return static_cast<int>(Controllers.size()); }
  void ClearControllers() override {}
  TCtrlDef ControllerDefinition(int i) override { return Controllers[static_cast<size_t>(i)].Definition; }
  int AddController(const TCtrlDef&) override { return -1; }
  TBeam ControllerBeam(int i) override { return Controllers[static_cast<size_t>(i)].Beam; }
  void SetControllerBeam(int, const TBeam&) override {}
  TWindowPlacement ControllerPlacement(int i) override { return Controllers[static_cast<size_t>(i)].Place; }
  void ApplyControllerPlacement(int, const TWindowPlacement&) override {}
};

TWindowPlacement Placed(const QRect& r) {
  TWindowPlacement p;
  p.length = kPlacementLength;
  p.showCmd = 1;
  p.ptMinX = p.ptMinY = p.ptMaxX = p.ptMaxY = -1;
  p.left = r.left();
  p.top = r.top();
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  return p;
}

TCtrlDef VirtualLens(const char* Name, const char* Psu1, const char* Psu2, uint32_t Family, double MeV, double A,
                     double Q) {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, QString::fromLatin1(Name));
  WriteText(d.PSU1Name, QString::fromLatin1(Psu1));
  WriteText(d.PSU2Name, QString::fromLatin1(Psu2));
  d.CtrlType = Family;
  d.ConnectType = connVirtual;
  d.PollingMode = pmTimer;
  d.ConnectOnStartup = true;
  d.MeV = MeV;
  d.ionA = A;
  d.ionQ = Q;
  return d;
}

// The size of a controller window's document window, as the frame will make it.
QSize DocumentWindowSize(const TCtrlDef& Definition) {
  QMdiArea area;
  auto* w = new TLnz2PsuWin(nullptr, Definition);
  const QSize client = w->size();
  QMdiSubWindow* sub = area.addSubWindow(w);
  return client.grownBy(sub->contentsMargins());
}

// Twelve minutes of an earlier session of a controller in the demo profile's output log, so its
// trend has something to show at once: steps on both supplies, each ramping.
void WriteDemoHistory(const QString& Name, double Scale) {
  QStringList folders;
  ResetSystemFoldersReady();
  const bool ok = FindSystemFolders(&folders, QStringLiteral("QX/LENZO2/"), {}, true, false);
  ResetSystemFoldersReady();
  if (!ok || folders.size() <= sfData) return;
  TLnz2OutputLog log(folders[sfData] + QStringLiteral("Output log files/"), Name);
  const int64_t end = QDateTime::currentMSecsSinceEpoch() - 2000;
  const int64_t start = end - 12 * 60000;
  struct TStep { int64_t At; int Psu; double Amps; };
  const TStep steps[] = {{start + 60000, 0, 1.2 * Scale}, {start + 200000, 1, -0.8 * Scale},
                         {start + 330000, 0, 2.05 * Scale}, {start + 520000, 0, 1.75 * Scale}};
  TLnz2OutputSample s;
  s.Connected = true;
  s.OutputOn[0] = s.OutputOn[1] = true;
  for (int64_t t = start; t < end; t += 500) {
    for (const TStep& st : steps)
      if (t >= st.At && t < st.At + 500) s.Demand[st.Psu] = st.Amps;
    for (int i = 0; i < 2; ++i) {  // ramping at 0.05 A per half second
      const double d = s.Demand[i] - s.Current[i];
      s.Current[i] += std::clamp(d, -0.05, 0.05);
    }
    s.TimeMs = t;
    log.Record(s);
  }
  s.Connected = false;  // that session ended; the demo's own starts after a gap
  s.TimeMs = end;
  log.Record(s);
}

}  // namespace

bool WriteDemoConfiguration(const QString& FileName) {
  TDemoProgram demo;
  // One controller of each family, all virtual, so every kind of window can be tried.
  demo.Controllers.push_back({VirtualLens("Q1 doublet", "Q1 horizontal", "Q1 vertical", ctQX405e, 3.0, 1.0, 1.0),
                              {3.0, 1.0, 1.0}, {}});
  demo.Controllers.push_back({VirtualLens("Q2 triplet", "Q2 outer", "Q2 centre", ctQX405e, 6.0, 4.0, 2.0),
                              {6.0, 4.0, 2.0}, {}});
  demo.Controllers.push_back({VirtualLens("Q3 Bruker doublet", "Q3 horizontal", "Q3 vertical", ctBruker, 2.0, 1.0, 1.0),
                              {2.0, 1.0, 1.0}, {}});
  demo.Controllers.push_back({VirtualLens("Q4 Heinzinger doublet", "Q4 horizontal", "Q4 vertical", ctHeinzinger, 2.0,
                                          1.0, 1.0),
                              {2.0, 1.0, 1.0}, {}});

  // Row by row, as many side by side as the screen is wide; the log window beside them when
  // there is room, else below. Everything inside the screen as far as it goes.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1280, 900);
  constexpr int kGap = 4;
  constexpr int kMenuBar = 30;     // room for the frame's menu bar
  constexpr int kFrameRoom = 40;   // room for a window manager's frame round the main window
  constexpr int kLogWidth = 420;
  const int usableWidth = screen.width() - kFrameRoom;
  // The first window covers the frame's picture in the top left corner.
  int x = 0, y = 0, rowHeight = 0, right = 0, bottom = 0;
  for (TDemoController& c : demo.Controllers) {
    const QSize size = DocumentWindowSize(c.Definition);
    if (x > 0 && x + size.width() + kGap > usableWidth) {
      x = 0;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    const QRect place(QPoint(x, y), size);
    c.Place = Placed(place);
    x = place.right() + 1 + kGap;
    rowHeight = std::max(rowHeight, size.height());
    right = std::max(right, place.right() + 1);
    bottom = std::max(bottom, place.bottom() + 1);
  }
  QRect log;
  if (right + kGap + kLogWidth + kGap <= usableWidth)
    log = QRect(right + kGap, 0, kLogWidth, bottom);
  else
    log = QRect(0, bottom + kGap, right, 200);
  demo.Log = Placed(log);

  // The frame round the documents' area and the menu bar, kept on the screen.
  QSize frame(std::max(right, log.right() + 1) + kGap, std::max(bottom, log.bottom() + 1) + kGap + kMenuBar);
  frame = frame.boundedTo(screen.size() - QSize(kFrameRoom, kFrameRoom));
  demo.Main = Placed(QRect(screen.topLeft() + QPoint(kFrameRoom / 2, kFrameRoom / 2), frame));

  WriteDemoHistory(DisplayName(demo.Controllers[0].Definition), 1.0);
  WriteDemoHistory(DisplayName(demo.Controllers[1].Definition), 1.6);
  QFile::remove(FileName);
  return TransferConfiguration(false, FileName, demo) && QFile::exists(FileName);
}
