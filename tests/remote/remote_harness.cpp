// The whole program (main window, controller windows, remote access through Tango) in one
// process that a test drives line by line on its standard input, as the operator would with the
// mouse: move a controller's track bar, tick "Allow remote writes", switch remote access on or
// off, close the program. Answers go to standard output, one line each, starting with "> ".
// Message boxes are answered with their first positive button and reported as "BOX <text>".
//
//   remote_harness [--virtual N] [--sim PORT] [--remote PORT] [--heartbeat]
//
// The profile folders come from the environment (LENZO2_SETTINGS_DIR, LENZO2_DATA_DIR, HOME...),
// with the hardware options already written. --virtual N defines N virtual QX-405e controllers
// "Lens 1".."Lens N"; --sim PORT one more QX-405e controller "Sim lens" on 127.0.0.1:PORT; both
// connect on start. --remote PORT switches remote access on at that port before the start.
//
// Commands: status | mode N computer|manual|locked | allow N 0|1 | remote on PORT | remote off |
// shown N | threads | stall | dialog | close

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/Lnz2_configfile.h"
#include "app/Lnz2_main.h"
#include "control/Lnz2_psuctrl.h"
#include "remote/Lnz2_remoteoptions.h"
#include "remote/Lnz2_remotemodule.h"
#include "remote/ui/Lnz2_remoteaccess.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_psuwin.h"

namespace {

void Say(const QString& Line) {
  std::fputs(("> " + Line + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// The configuration the harness starts with, in plain values.
class THarnessConfig : public TConfigTarget {
 public:
  std::vector<TCtrlDef> Controllers;
  bool Log = true, Keep = false;
  TWindowPlacement MainPlacement() override { return {}; }
  void ApplyMainPlacement(const TWindowPlacement&) override {}
  bool& CreateLogFileFlag() override { return Log; }
  bool& KeepUpdatedFlag() override { return Keep; }
  bool LogWindowOpen() override { return true; }
  void StartLog() override {}
  TWindowPlacement LogPlacement() override { return {}; }
  void ApplyLogPlacement(const TWindowPlacement&) override {}
  int ControllerCount() override { return static_cast<int>(Controllers.size()); }
  void ClearControllers() override {}
  TCtrlDef ControllerDefinition(int i) override { return Controllers[static_cast<size_t>(i)]; }
  int AddController(const TCtrlDef&) override { return -1; }
  TBeam ControllerBeam(int) override { return {3, 1, 1}; }
  void SetControllerBeam(int, const TBeam&) override {}
  // Two columns, so that a screenshot shows the first windows side by side.
  TWindowPlacement ControllerPlacement(int i) override {
    TWindowPlacement p;
    p.length = kPlacementLength;
    p.showCmd = 1;
    p.left = (i % 2) * 900;
    p.top = 330 + (i / 2) * 400;
    p.right = p.left + 730;
    p.bottom = p.top + 390;
    return p;
  }
  void ApplyControllerPlacement(int, const TWindowPlacement&) override {}
};

TCtrlDef Lens(const QString& Name) {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, Name);
  d.CtrlType = ctQX405e;
  d.ConnectType = connVirtual;
  d.PollingMode = pmTimer;
  d.ConnectOnStartup = true;
  return d;
}

TLnz2PsuWin* Window(const QString& Number) {
  bool ok = false;
  const int n = Number.toInt(&ok);
  if (!ok || !Lnz2Main || n < 1 || n > Lnz2Main->Controllers().size()) return nullptr;
  return Lnz2Main->Controllers().at(n - 1);
}

int ThreadCount() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);  // every thread of this process, none of the clients
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The user-interface thread's heartbeat: a 10 ms timer; a stall is a tick that comes late.
struct THeartbeat {
  QTimer Timer;
  QElapsedTimer Clock;
  qint64 Last = -1;
  qint64 MaxGapMs = 0;
  double CpuAtReset = 0;
  qint64 WallAtReset = 0;
  void Start() {
    Timer.setTimerType(Qt::PreciseTimer);
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      const qint64 now = Clock.elapsed();
      if (Last >= 0) MaxGapMs = std::max(MaxGapMs, now - Last);
      Last = now;
    });
    Clock.start();
    Reset();
    Timer.start();
  }
  void Reset() {
    MaxGapMs = 0;
    Last = -1;
    CpuAtReset = CpuSeconds();
    WallAtReset = Clock.elapsed();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int virtualCount = 0, simPort = 0, remotePort = 0;
  bool heartbeat = false;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--virtual" && i + 1 < args.size()) virtualCount = args[++i].toInt();
    else if (args[i] == "--sim" && i + 1 < args.size()) simPort = args[++i].toInt();
    else if (args[i] == "--remote" && i + 1 < args.size()) remotePort = args[++i].toInt();
    else if (args[i] == "--heartbeat") heartbeat = true;
  }
  const QString settings = qEnvironmentVariable("LENZO2_SETTINGS_DIR");
  if (settings.isEmpty()) {
    std::fputs("remote_harness: LENZO2_SETTINGS_DIR is not set\n", stderr);
    return 2;
  }

  THarnessConfig config;
  for (int k = 1; k <= virtualCount; ++k) config.Controllers.push_back(Lens(QStringLiteral("Lens %1").arg(k)));
  if (simPort > 0) {
    TCtrlDef d = Lens(QStringLiteral("Sim lens"));
    d.ConnectType = connEthernet;
    WriteText(d.IP, QStringLiteral("127.0.0.1"));
    d.IPPort = simPort;
    config.Controllers.push_back(d);
  }
  TransferConfiguration(false, settings + kConfigFileName, config);
  if (remotePort > 0) {
    TRemoteOptions o;
    o.Enabled = true;
    o.Port = remotePort;
    WriteRemoteOptions(settings + "Lenzo2_v00.ini", o);
  }

  SetMessageResponder([](const TMessageRequest& r) {
    Say("BOX " + r.Text);
    if (r.Buttons & mbYes) return int(mrYes);
    return int(mrOk);
  });
  RemoteServerFactory() = RemoteModuleFactory({QStringLiteral(LENZO_REMOTE_MODULE)});

  THeartbeat beat;
  int exitCode = 0;
  {
    TLnz2Main main(QStringList{});
    main.resize(1880, 960);  // room for two columns of controller windows
    main.show();
    if (heartbeat) beat.Start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char buf[512];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {  // the test went away: close as the system would
        input.setEnabled(false);
        main.CloseBySystem(QStringLiteral("test input closed"));
        return;
      }
      pending.append(buf, static_cast<size_t>(n));
      size_t eol;
      while ((eol = pending.find('\n')) != std::string::npos) {
        const QStringList w = QString::fromStdString(pending.substr(0, eol)).split(' ', Qt::SkipEmptyParts);
        pending.erase(0, eol + 1);
        if (w.isEmpty()) continue;
        const QString cmd = w[0];
        TLnz2RemoteAccess* remote = main.RemoteAccess();
        if (cmd == "status") {
          QStringList connected;
          for (TLnz2PsuWin* c : main.Controllers()) connected << (c->Engine && c->Engine->IsConnected(3) ? "1" : "0");
          Say(QStringLiteral("status controllers=%1 remote=%2 connected=%3")
                  .arg(main.Controllers().size())
                  .arg(remote && remote->Running() ? 1 : 0)
                  .arg(connected.join(',')));
        } else if (cmd == "mode" && w.size() == 3 && Window(w[1])) {
          // The operator's move of the track bar: 0 Locked, 1 Computer, 2 Manual.
          const int p = w[2] == "computer" ? 1 : w[2] == "locked" ? 0 : 2;
          Window(w[1])->tbControl->setValue(p);
          Say("ok");
        } else if (cmd == "allow" && w.size() == 3 && Window(w[1])) {
          Window(w[1])->cbRemote->setChecked(w[2] == "1");
          Say(QStringLiteral("ok marker=%1").arg(Window(w[1])->lbRemote->isVisible() ? 1 : 0));
        } else if (cmd == "remote" && w.size() >= 2 && remote) {
          TRemoteOptions o = remote->Options();
          o.Enabled = w[1] == "on";
          if (w.size() >= 3) o.Port = w[2].toInt();
          const QString told = remote->Apply(o, main.Controllers());
          Say(QStringLiteral("ok running=%1 told=%2").arg(remote->Running() ? 1 : 0).arg(told));
        } else if (cmd == "shown" && w.size() == 2 && Window(w[1])) {
          TLnz2PsuWin* c = Window(w[1]);
          Say(QStringLiteral("shown %1 %2").arg(c->sp0->Value(), 0, 'f', 3).arg(c->sp1->Value(), 0, 'f', 3));
        } else if (cmd == "threads") {
          Say(QStringLiteral("threads %1").arg(ThreadCount()));
        } else if (cmd == "stall") {
          const qint64 wall = beat.Clock.elapsed() - beat.WallAtReset;
          Say(QStringLiteral("stall max_gap_ms=%1 cpu_s=%2 wall_s=%3")
                  .arg(beat.MaxGapMs)
                  .arg(CpuSeconds() - beat.CpuAtReset, 0, 'f', 3)
                  .arg(wall / 1000.0, 0, 'f', 3));
          beat.Reset();
        } else if (cmd == "dialog") {  // "Remote access…" from the File menu
          QTimer::singleShot(0, &main, [&main] { main.acRemote->trigger(); });
          Say("ok");
        } else if (cmd == "close") {
          main.CloseBySystem(QStringLiteral("closed by the test"));
        } else {
          Say("error unknown command " + w.join(' '));
        }
      }
    });
    QApplication::exec();
    Say(QStringLiteral("closed remote=%1").arg(main.RemoteAccess() && main.RemoteAccess()->Running() ? 1 : 0));
  }
  Say(QStringLiteral("ended threads=%1").arg(ThreadCount()));
  return exitCode;
}
