// The soak run (`make soak`): twenty controllers of the three families in the program's own main
// window, on supply simulators over pseudo-terminals, TCP and ser2net, for SOAK_SECONDS (default
// 600) while the simulators misbehave at random (silence, replies cut short, noise, late replies)
// and their links go away and come back. The program's "Reconnect lost links" is on: only the
// program brings the links back. At the end it prints, each with PASS or FAIL:
//  - no crash: the program's windows and engines are all there after the run;
//  - every fault logged: each link taken away, and each loss a window showed, is in the log;
//  - every dropped link recovered: after each fault the controller is connected and reading
//    replies again, and at the end every controller polls;
//  - resident memory at the end within 5 % of its value after the first minute;
//  - the longest stall of the user-interface thread (a 1 ms timer's beats) under 20 ms.
// The fault schedule is random from SOAK_SEED (printed; set it to repeat a run).
//
// Usage: soak_run [--seconds N] [--seed N]   (or SOAK_SECONDS, SOAK_SEED)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <QFileInfo>

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <termios.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/Lnz2_configfile.h"
#include "app/Lnz2_main.h"
#include "app/Lnz2_options.h"
#include "common/test_env.h"
#include "control/Lnz2_psuctrl.h"
#include "e2e_bench_util.h"
#include "soak/soak_device.h"
#include "soak/soak_faults.h"
#include "soak/soak_stalltrace.h"
#include "soak/soak_steal.h"
#include "soak/soak_watch.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_logfile.h"

using namespace e2ebench;

namespace {

// The twenty controllers: every family on every link it can use (a Heinzinger pair needs two
// serial ports, so it has no network link).
const TSoakSetup kSetups[] = {
    {ctQX405e, TSoakPath::Serial, rmBackground, pmTimer},  {ctQX405e, TSoakPath::Serial, rmBackground, pmTimer},
    {ctQX405e, TSoakPath::Serial, rmWait, pmTimer},        {ctQX405e, TSoakPath::Serial, rmWait, pmTimer},
    {ctQX405e, TSoakPath::Serial, rmBackground, pmThread}, {ctQX405e, TSoakPath::Tcp, rmWait, pmTimer},
    {ctQX405e, TSoakPath::Tcp, rmWait, pmTimer},           {ctQX405e, TSoakPath::Tcp, rmWait, pmTimer},
    {ctQX405e, TSoakPath::Ser2net, rmWait, pmTimer},       {ctQX405e, TSoakPath::Ser2net, rmWait, pmTimer},
    {ctBruker, TSoakPath::Tcp, rmWait, pmTimer},           {ctBruker, TSoakPath::Tcp, rmWait, pmTimer},
    {ctBruker, TSoakPath::Ser2net, rmWait, pmTimer},       {ctBruker, TSoakPath::Serial, rmBackground, pmTimer},
    {ctBruker, TSoakPath::Serial, rmWait, pmTimer},        {ctHeinzinger, TSoakPath::Serial, rmBackground, pmTimer},
    {ctHeinzinger, TSoakPath::Serial, rmBackground, pmTimer}, {ctHeinzinger, TSoakPath::Serial, rmBackground, pmTimer},
    {ctHeinzinger, TSoakPath::Serial, rmWait, pmTimer},    {ctHeinzinger, TSoakPath::Serial, rmWait, pmTimer},
};
constexpr int kControllers = static_cast<int>(sizeof kSetups / sizeof kSetups[0]);

// The program's configuration as the soak wants it: its controllers, the log on, the lost links
// reconnected.
class TSoakConfig : public TConfigTarget {
 public:
  std::vector<TCtrlDef> Definitions;
  bool CreateLog = true, KeepUpdated = false, Reconnect = true;
  TWindowPlacement MainPlacement() override { return {}; }
  void ApplyMainPlacement(const TWindowPlacement&) override {}
  bool& CreateLogFileFlag() override { return CreateLog; }
  bool& KeepUpdatedFlag() override { return KeepUpdated; }
  bool* ReconnectLostLinksFlag() override { return &Reconnect; }
  bool LogWindowOpen() override { return true; }
  void StartLog() override {}
  TWindowPlacement LogPlacement() override { return {}; }
  void ApplyLogPlacement(const TWindowPlacement&) override {}
  int ControllerCount() override { return static_cast<int>(Definitions.size()); }
  void ClearControllers() override {}
  TCtrlDef ControllerDefinition(int i) override { return Definitions[static_cast<size_t>(i)]; }
  int AddController(const TCtrlDef&) override { return -1; }
  TBeam ControllerBeam(int) override { return {}; }
  void SetControllerBeam(int, const TBeam&) override {}
  TWindowPlacement ControllerPlacement(int) override { return {}; }
  void ApplyControllerPlacement(int, const TWindowPlacement&) override {}
};

// A crash ends the run with its figure printed.
void OnCrash(int Signal) {
  char line[80];
  const int n = std::snprintf(line, sizeof line, "\nno crash                      FAIL (signal %d)\n", Signal);
  if (n > 0) (void)!::write(1, line, static_cast<size_t>(n));
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

QString LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

long EnvNumber(const char* Name, long Default) {
  const char* v = std::getenv(Name);
  if (!v || !*v) return Default;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end && *end == 0 ? n : Default;
}

struct TVerdict {
  bool Pass = true;
  void Row(const char* Check, bool Ok, const QString& Figure) {
    Pass &= Ok;
    std::printf("%-30s %-5s %s\n", Check, Ok ? "PASS" : "FAIL", qPrintable(Figure));
  }
};

}  // namespace

// The stacks of the program's link threads (wait-mode workers, receive threads), read by gdb
// attached for a moment: where a controller that stopped polling is waiting.
void PrintLinkThreadStacks() {
  static bool printed = false;
  if (printed) return;
  printed = true;
  const QString out = QDir::temp().filePath(QStringLiteral("soak-stacks-%1.txt").arg(::getpid()));
  const QString command = QStringLiteral("gdb -p %1 -batch -ex 'thread apply all bt 20' > %2 2>/dev/null")
                              .arg(::getpid()).arg(out);
  if (std::system(command.toLocal8Bit().constData()) != 0) {
    std::printf("--- (no thread stacks: gdb could not attach)\n");
    return;
  }
  QFile f(out);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QStringList threads = QString::fromLocal8Bit(f.readAll()).split(QStringLiteral("\nThread "));
  f.remove();
  std::printf("--- link threads of the program:\n");
  for (const QString& t : threads)
    if (t.contains(QStringLiteral("LinkWorker")) || t.contains(QStringLiteral("TReadThread")))
      std::printf("Thread %s\n", qPrintable(t.left(3000)));
}

// The program's serial ports whose line settings differ from the ones it opens them with (reads
// return after 100 ms of quiet), and who else holds them: another opener changing a port's
// settings under the program is a fault the program must survive, and the run says when it
// happened. Only ports of connected controllers count: closing a port gives it back the settings
// it had before the program opened it.
int PrintPortsChangedUnderTheProgram(const std::vector<std::unique_ptr<TSoakDevice>>& Devices,
                                     const std::vector<bool>& Connected) {
  int changed = 0;
  for (size_t i = 0; i < Devices.size(); ++i)
    for (const QString& name : Connected[i] ? Devices[i]->PortNames() : QStringList()) {
      const QByteArray path = name.toLocal8Bit();
      char real[PATH_MAX] = {};
      if (!::realpath(path.constData(), real)) continue;
      const int fd = ::open(real, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct termios t {};
      const bool read = ::tcgetattr(fd, &t) == 0;
      ::close(fd);
      if (!read || (t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 1)) continue;
      ++changed;
      QStringList holders;
      for (const QFileInfo& proc : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int pid = proc.fileName().toInt(&isPid);
        if (!isPid || pid == ::getpid()) continue;
        for (const QFileInfo& fdLink : QDir(proc.filePath() + "/fd").entryInfoList(QDir::System))
          if (fdLink.symLinkTarget() == QString::fromLocal8Bit(real)) {
            QFile comm(proc.filePath() + "/comm");
            comm.open(QIODevice::ReadOnly);
            holders << QString::number(pid) + " " + QString::fromLocal8Bit(comm.readAll()).trimmed();
            break;
          }
      }
      std::printf("  K%02zu port %s (%s): VMIN %d VTIME %d, also held by: %s\n", i + 1, path.constData(), real,
                  t.c_cc[VMIN], t.c_cc[VTIME], holders.isEmpty() ? "nobody" : qPrintable(holders.join(", ")));
    }
  return changed;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  long seconds = EnvNumber("SOAK_SECONDS", 600);
  uint64_t seed = static_cast<uint64_t>(EnvNumber("SOAK_SEED", static_cast<long>(std::random_device{}() % 1000000)));
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--seed N]   (or SOAK_SECONDS, SOAK_SEED)\n", argv[0]);
      return 2;
    }
  }
  seconds = std::max(20L, seconds);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::signal(s, OnCrash);
  setvbuf(stdout, nullptr, _IOLBF, 0);

  const QString root = IsolateTestProfile();
  QApplication app(argc, argv);
  std::printf("LENZO 2 soak run: %d controllers, %ld s of faults, seed %llu (SOAK_SEED=%llu repeats the schedule)\n",
              kControllers, seconds, static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::printf("load average at the start: %s (%ld processors)\n", qPrintable(LoadAverage()), sysconf(_SC_NPROCESSORS_ONLN));
  if (TE2eSer2net::Program().empty()) {
    std::printf("ser2net is not installed (scripts/install-deps installs it)\n");
    return 1;
  }

  // The supplies.
  std::vector<std::unique_ptr<TSoakDevice>> devices;
  TSoakConfig config;
  for (int i = 0; i < kControllers; ++i) {
    devices.push_back(std::make_unique<TSoakDevice>(kSetups[i], i, MakeTestFolder(QStringLiteral("k%1").arg(i + 1))));
    if (!devices.back()->Start()) {
      std::printf("controller %d: %s\n", i + 1, devices.back()->StartError().c_str());
      return 1;
    }
    config.Definitions.push_back(
        devices.back()->Definition(SoakName(i, SoakFamilyName(kSetups[i].Family), PathName(kSetups[i]))));
  }
  const QString settings = QString::fromLocal8Bit(qgetenv("LENZO2_SETTINGS_DIR"));
  QDir().mkpath(settings);
  THardwareOptions options;
  options.FamilyEnabled.fill(true);
  if (!WriteHardwareOptions(settings + kOptionsFileName, options) ||
      !TransferConfiguration(false, settings + kConfigFileName, config)) {
    std::printf("cannot write the program's settings in %s\n", qPrintable(settings));
    return 1;
  }

  // The program: its main window loads the configuration and connects every controller.
  SetEndProgramHandler([] {});
  auto program = std::make_unique<TLnz2Main>(QStringList{});
  program->show();
  std::vector<TLnz2PsuWin*> windows;
  if (!PumpUntil([&] { return program->Controllers().size() == kControllers; }, 10000)) {
    std::printf("the program made %lld of %d controller windows\n", static_cast<long long>(program->Controllers().size()),
                kControllers);
    return 1;
  }
  for (TLnz2PsuWin* w : program->Controllers()) windows.push_back(w);
  const double t0 = MonotonicSeconds();
  auto now = [t0] { return MonotonicSeconds() - t0; };
  TSoakWatch watch(windows, now, seed);
  watch.Start();
  if (!PumpUntil([&] {
        for (auto& l : watch.Live)
          if (!l->Connected || l->Replies < 2) return false;
        return true;
      }, 30000)) {
    for (int i = 0; i < kControllers; ++i)
      if (!watch.Live[static_cast<size_t>(i)]->Connected || watch.Live[static_cast<size_t>(i)]->Replies < 2)
        std::printf("controller %d (%s) is not polling after the start (connected %d, replies read %ld)\n", i + 1,
                    qPrintable(SoakName(i, SoakFamilyName(kSetups[i].Family), PathName(kSetups[i]))),
                    watch.Live[static_cast<size_t>(i)]->Connected.load(), watch.Live[static_cast<size_t>(i)]->Replies.load());
    for (int i = 0; i < kControllers; ++i)
      if (!watch.Live[static_cast<size_t>(i)]->Connected || watch.Live[static_cast<size_t>(i)]->Replies < 2)
        std::printf("--- controller %d's supply:\n%s\n", i + 1, devices[static_cast<size_t>(i)]->Log().substr(0, 3000).c_str());
    return 1;
  }
  std::printf("all %d controllers polling after %.1f s; faults begin\n", kControllers, now());

  // The run.
  const double start = now();
  const double baselineAt = start + std::min(60.0, seconds / 2.0);
  TSoakSteal steal;
  TE2eHeartbeat heartbeat;
  heartbeat.CountGapsOver(20);
  heartbeat.MachinePausedMs = [&steal](qint64 From, qint64 To) { return steal.PausedMs(From, To); };
  std::unique_ptr<TSoakStallTrace> stallTrace;
  if (!qEnvironmentVariableIsEmpty("SOAK_STALL_TRACE")) stallTrace = std::make_unique<TSoakStallTrace>(15);
  const double cpu0 = ProgramThreadsCpuSeconds();
  std::vector<TSoakDevice*> devs;
  std::vector<TSoakLive*> live;
  for (int i = 0; i < kControllers; ++i) {
    devs.push_back(devices[static_cast<size_t>(i)].get());
    live.push_back(watch.Live[static_cast<size_t>(i)].get());
  }
  TSoakFaults faults(devs, live, seed, now);
  faults.Start();
  watch.StartOperator(2000);
  double baselineMiB = 0;
  for (int minute = 1; now() < start + seconds; ) {
    Pump(200);
    if (baselineMiB == 0 && now() >= baselineAt) baselineMiB = ResidentMiB();
    if (now() >= start + 60.0 * minute) {
      // The heap in use tells a growing program apart from a heap that is only fragmented.
      const struct mallinfo2 heap = mallinfo2();
      std::printf("  %3d s: %zu faults ended, resident %.1f MiB (heap in use %.1f MiB in %.1f MiB), longest stall so "
                  "far %.1f ms\n",
                  static_cast<int>(now() - start), faults.Records().size(), ResidentMiB(),
                  static_cast<double>(heap.uordblks) / 1048576.0, static_cast<double>(heap.arena + heap.hblkhd) / 1048576.0,
                  heartbeat.MaxGapMs());
      ++minute;
    }
  }
  const double faultsEnd = now();
  watch.StopOperator();
  faults.Finish();
  PumpUntil([&] { return faults.Done(); }, static_cast<int>((TSoakFaults::kRecoveryLimitS + 30) * 1000));
  faults.Join();
  // Every controller polls at the end: replies keep coming (a settled controller polls at its
  // "Standby" interval, 5 s).
  std::vector<long> repliesBefore;
  for (auto& l : watch.Live) repliesBefore.push_back(l->Replies);
  Pump(12000);
  // The measured run ends here: what follows is the run's own bookkeeping.
  if (stallTrace) stallTrace->Stop();
  int polling = 0, alive = 0;
  for (size_t i = 0; i < watch.Live.size(); ++i)
    polling += watch.Live[i]->Connected && watch.Live[i]->Replies > repliesBefore[i];
  for (TLnz2PsuWin* w : program->Controllers()) alive += w->Engine != nullptr;
  for (size_t i = 0; i < watch.Live.size(); ++i)
    if (!watch.Live[i]->Connected || watch.Live[i]->Replies <= repliesBefore[i]) {
      const TLnz2PsuCtrl* e = program->Controllers()[i]->Engine.get();
      std::printf("  K%02zu is not polling at the end (connected %d, link shown lost %d; engine busy %d, awaiting a "
                  "reply %d, wait exchanges pending %d)\n",
                  i + 1, watch.Live[i]->Connected.load(), watch.Live[i]->LinkDown.load(), e ? e->Busy : -1,
                  e ? e->AwaitingReply : -1, e ? e->WaitExchangesPending() : -1);
      if (!watch.LossesShownAt[i].empty()) {
        // A machine that stood still (its host busy elsewhere) leaves every supply unanswered.
        const double lostAt = watch.LossesShownAt[i].back();
        const auto ns = [&](double RunSeconds) { return static_cast<qint64>((t0 + RunSeconds) * 1e9); };
        std::printf("  the machine did not run (steal, per processor) in the 30 s before the loss shown at %.1f s:", lostAt);
        for (double ms : steal.StolenMsEach(ns(lostAt - 30), ns(lostAt))) std::printf(" %.0f ms", ms);
        std::printf("\n");
      }
      std::printf("--- its last lines in the operation log:\n");
      for (const QString& line : watch.RecentLines[i]) std::printf("  %s\n", qPrintable(line));
      const std::string log = devices[i]->Log();
      std::printf("--- its supply's last words (SOAK_SIM_LOG=1 for every command and reply; their times are the "
                  "monotonic clock's, the run started at %.3f s of it):\n%s\n",
                  t0, log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
      PrintLinkThreadStacks();
    }
  std::vector<bool> connectedAtTheEnd;
  for (auto& l : watch.Live) connectedAtTheEnd.push_back(l->Connected);
  const int portsChanged = PrintPortsChangedUnderTheProgram(devices, connectedAtTheEnd);
  std::printf("serial ports whose settings were changed under the program: %d\n", portsChanged);
  const double endMiB = ResidentMiB();
  const double wall = now() - start;
  const double cpuMsPerS = (ProgramThreadsCpuSeconds() - cpu0) * 1000.0 / wall;
  const double stall = heartbeat.MaxGapMs(), ownStall = heartbeat.MaxOwnGapMs();

  // --- what happened ---
  const std::vector<TSoakRecord> records = faults.Records();
  auto loggedLoss = [&](int c, double from, double to) {
    for (const TSoakLogEvent& e : watch.LogEvents)
      if (e.Controller == c && e.Kind == TSoakLogKind::Lost && e.At >= from && e.At <= to) return true;
    return false;
  };
  auto logged = [&](int c, TSoakLogKind k, double from, double to) {
    int n = 0;
    for (const TSoakLogEvent& e : watch.LogEvents) n += e.Controller == c && e.Kind == k && e.At >= from && e.At <= to;
    return n;
  };
  std::printf("\nfaults (each held, then ended; the next one on that controller once it was back):\n");
  std::printf("%-8s %9s %10s %12s %14s %14s %16s %14s\n", "fault", "episodes", "recovered", "links lost", "loss logged",
              "healed by resets", "unreadable runs", "slowest back s");
  int takenAway = 0, takenAwayLogged = 0, takenAwayBack = 0, notBack = 0;
  std::vector<std::string> misses;
  for (int k = 0; k < kSoakFaultKinds; ++k) {
    int n = 0, back = 0, lost = 0, lossLogged = 0, healed = 0, unreadable = 0;
    double slowest = 0;
    for (const TSoakRecord& r : records) {
      if (static_cast<int>(r.Episode.Fault) != k) continue;
      ++n;
      const double to = r.Recovered >= 0 ? r.Recovered : r.End + TSoakFaults::kRecoveryLimitS;
      // A port away for a few seconds may be healed by the wait mode's link resets before a
      // loss is due: then the log has the supply answering again after them.
      const bool ll = loggedLoss(r.Controller, r.Start - 0.5, to) ||
                      logged(r.Controller, TSoakLogKind::AnsweredAfterResets, r.Start, to) > 0;
      healed += r.HealedByResets;
      back += r.Recovered >= 0;
      lost += r.LossShown;
      lossLogged += ll;
      unreadable += logged(r.Controller, TSoakLogKind::Unreadable, r.Start, to) > 0;
      if (r.Recovered >= 0) slowest = std::max(slowest, r.Recovered - r.End);
      const QString what = QStringLiteral("K%1 %2 at %3 s").arg(r.Controller + 1, 2, 10, QChar('0'))
                               .arg(QString::fromStdString(r.Episode.ControlLine().empty() ? FaultName(r.Episode.Fault)
                                                                                          : r.Episode.ControlLine()))
                               .arg(r.Start, 0, 'f', 1);
      if (r.Recovered < 0) {
        ++notBack;
        misses.push_back((what + QStringLiteral(": not back within %1 s (window %2)")
                                     .arg(TSoakFaults::kRecoveryLimitS)
                                     .arg(r.LossShown ? "showed the loss" : "never showed a loss"))
                             .toStdString());
      }
      if (LosesLink(r.Episode.Fault)) {
        ++takenAway;
        takenAwayLogged += ll;
        takenAwayBack += r.Recovered >= 0;
        if (!ll) misses.push_back((what + QStringLiteral(": link taken away, no loss or reset logged")).toStdString());
      }
    }
    std::printf("%-8s %9d %10d %12d %14d %14d %16d %14.1f\n", FaultName(static_cast<TSoakFault>(k)), n, back, lost,
                lossLogged, healed, unreadable, slowest);
  }
  if (!qEnvironmentVariableIsEmpty("SOAK_VERBOSE"))
    for (const TSoakRecord& r : records)
      std::printf("  K%02d %-10s %-9s start %6.1f end %6.1f back %6.1f loss shown %d healed by resets %d\n",
                  r.Controller + 1,
                  r.Episode.ControlLine().empty() ? FaultName(r.Episode.Fault) : r.Episode.ControlLine().c_str(),
                  PathName(kSetups[r.Controller]), r.Start, r.End, r.Recovered, r.LossShown, r.HealedByResets);
  // Every loss a window showed is in the log (logged just before the window shows it).
  int shown = 0, shownLogged = 0;
  for (int c = 0; c < kControllers; ++c)
    for (double at : watch.LossesShownAt[static_cast<size_t>(c)]) {
      ++shown;
      if (loggedLoss(c, at - 3, at + 0.5)) ++shownLogged;
      else misses.push_back(QStringLiteral("K%1: loss shown at %2 s not in the log").arg(c + 1).arg(at, 0, 'f', 1).toStdString());
    }
  int lostLines = 0, reconnectLines = 0;
  for (const TSoakLogEvent& e : watch.LogEvents) {
    lostLines += e.Kind == TSoakLogKind::Lost;
    reconnectLines += e.Kind == TSoakLogKind::Reconnected;
  }
  std::printf("operation log: %d losses, %d reconnections; boxes \"Connection to ... lost\": %d; operator: %ld "
              "digit steps, %ld control moves\n",
              lostLines, reconnectLines, watch.LostBoxes, watch.OperatorSteps, watch.OperatorControlMoves);
  for (const auto& [text, n] : watch.Boxes) std::printf("  box x%d: %s\n", n, qPrintable(text));
  for (const std::string& p : faults.Problems()) std::printf("  schedule: %s\n", p.c_str());
  for (const std::string& m : misses) std::printf("  MISS %s\n", m.c_str());

  // The operation log files (one a day: a run may pass midnight) hold every loss the program
  // reported; a copy of them is left in the working folder.
  int fileLosses = -1;
  if (TVqsLogFile* log = program->LogFile()) {
    const QDir folder(log->LogFolder());
    QFile copy(QStringLiteral("soak-operation-log.txt"));
    copy.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& name : folder.entryList({QStringLiteral("*_LOG.TXT")}, QDir::Files, QDir::Name)) {
      QFile f(folder.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      fileLosses = std::max(fileLosses, 0);
      while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        copy.write(line);
        const QString text = QString::fromLatin1(line);
        fileLosses += SoakControllerOf(text) >= 0 && text.contains(QStringLiteral(": connection lost: "));
      }
    }
  }

  std::printf("\nsoak run: %.0f s with faults + %.0f s to recover, %d controllers, seed %llu; load average at the end %s; "
              "program's threads %.0f ms CPU per s\n",
              faultsEnd - start, wall - (faultsEnd - start), kControllers, static_cast<unsigned long long>(seed),
              qPrintable(LoadAverage()), cpuMsPerS);
  std::printf("%-30s %-5s %s\n", "check", "", "figure");
  TVerdict v;
  v.Row("no crash", alive == kControllers,
        QStringLiteral("the program ran %1 s; %2 of %3 windows with their engines at the end")
            .arg(wall, 0, 'f', 0).arg(alive).arg(kControllers));
  v.Row("every fault logged", takenAwayLogged == takenAway && shownLogged == shown && fileLosses == lostLines,
        QStringLiteral("links taken away: %1, loss or healing reset logged for %2; losses the windows showed: %3, logged %4; "
                       "log file holds %5 of %6 loss lines")
            .arg(takenAway).arg(takenAwayLogged).arg(shown).arg(shownLogged).arg(fileLosses).arg(lostLines));
  v.Row("every dropped link recovered", takenAwayBack == takenAway && notBack == 0 && polling == kControllers,
        QStringLiteral("links taken away back and polling: %1 of %2; all faults: %3 of %4 back; polling at the end: "
                       "%5 of %6")
            .arg(takenAwayBack).arg(takenAway).arg(static_cast<int>(records.size()) - notBack)
            .arg(records.size()).arg(polling).arg(kControllers));
  const double growth = baselineMiB > 0 ? (endMiB - baselineMiB) * 100.0 / baselineMiB : 0;
  v.Row("resident memory within 5 %", baselineMiB > 0 && std::fabs(growth) <= 5.0,
        QStringLiteral("%1 MiB after %2 s, %3 MiB at the end (%4%5 %)")
            .arg(baselineMiB, 0, 'f', 1).arg(baselineAt - start, 0, 'f', 0).arg(endMiB, 0, 'f', 1)
            .arg(growth >= 0 ? "+" : "").arg(growth, 0, 'f', 2));
  v.Row("longest UI stall under 20 ms", ownStall < 20.0,
        QStringLiteral("%1 ms of the program's own (%2 ms between two beats with the time spent waiting for a "
                       "processor or with the machine itself not running; gaps over 20 ms: %3, of the program's own: "
                       "%4; longest pause of the machine in a gap: %5 ms)")
            .arg(ownStall, 0, 'f', 1).arg(stall, 0, 'f', 1).arg(heartbeat.GapsOver()).arg(heartbeat.OwnGapsOver())
            .arg(steal.LargestMs(), 0, 'f', 0));
  std::printf("%s\n", v.Pass ? "SOAK PASSED" : "SOAK FAILED");
  if (stallTrace) stallTrace->Print(15);
  // For a heap profiler: end with everything still allocated, so what a longer run holds more of
  // shows as the difference between the two runs' leftovers.
  if (!qEnvironmentVariableIsEmpty("SOAK_END_WITHOUT_TEARDOWN")) {
    std::fflush(stdout);
    for (auto& d : devices) d->Stop();
    _exit(v.Pass ? 0 : 1);
  }

  // The program ends as when the operator leaves it.
  program.reset();
  for (auto& d : devices) d->Stop();
  (void)root;
  return v.Pass ? 0 : 1;
}
