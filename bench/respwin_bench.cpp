// The response window's cost.
//
// 1. Polling cost: twenty controllers polling their supply simulators (half on serial links in
//    background mode, where the window gets one line per received byte, half over TCP), first
//    with every response window closed, then with every one open, alternating a few rounds.
//    Measures the CPU time of the program's own threads per second of wall time (the threads
//    reading the simulators' logs left out), the status requests the supplies received, the
//    user-interface thread's longest stall and how often it was woken. Each sample starts 3 s
//    after the windows opened or closed; the mouse pointer is off the windows. Goal: with the
//    windows open, within 10 % of the cost with them closed.
// 2. Memory: one response window (or --windows N) fed an hour of a background-mode controller's
//    traffic polling at 2 per second (the command, each byte of the status reply, the whole
//    reply), drawn as its redraw timer would. Reports the resident memory every ten simulated
//    minutes. Goal: it stops growing once the window holds its newest lines.
// 3. Only with --traffic-only: the windows' own cost without the polling and its swings, twenty
//    windows fed the same traffic by timers, hidden and then shown, each for two periods (while
//    the texts are young, then later).
//
// Usage: respwin_bench [--seconds N] [--rounds N] [--controllers N] [--hours H] [--windows N]
//                      [--skip-polling] [--skip-memory] [--traffic-only]

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "app/Lnz2_respwinlink.h"
#include "e2e_bench_util.h"
#include "links/ui/Lnz2_respwin.h"

using namespace e2ebench;

namespace {

int StatusRequests(const std::vector<std::unique_ptr<TController>>& Cs) {
  int n = 0;
  for (const auto& c : Cs) n += c->Sim.Count("rx", "S");
  return n;
}

constexpr int kSettleMs = 3000;

struct TSample {
  double CpuMsPerSecond = 0;
  double PollsPerSecond = 0;
  double MaxGapMs = 0;
  double WakeupsPerSecond = 0;
};

// Times the user-interface thread went to sleep and was woken (its voluntary context switches):
// what twenty redraw timers cost beyond the painting, and a figure the other engineers' builds on
// the same machine do not disturb.
long UiThreadWakeups() {
  QFile f(QStringLiteral("/proc/self/task/%1/status").arg(::getpid()));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
  return 0;
}

TSample Measure(int Seconds, const std::vector<std::unique_ptr<TController>>& Cs) {
  TSample s;
  const int polls0 = StatusRequests(Cs);
  TE2eHeartbeat heartbeat;
  const double cpu0 = ProgramThreadsCpuSeconds();
  const long wake0 = UiThreadWakeups();
  const double t0 = MonotonicSeconds();
  Pump(Seconds * 1000);
  const double wall = MonotonicSeconds() - t0;
  s.WakeupsPerSecond = static_cast<double>(UiThreadWakeups() - wake0) / wall;
  s.CpuMsPerSecond = (ProgramThreadsCpuSeconds() - cpu0) * 1000.0 / wall;
  s.PollsPerSecond = (StatusRequests(Cs) - polls0) / wall;
  s.MaxGapMs = heartbeat.MaxGapMs();
  return s;
}

void SetWindowsOpen(const std::vector<std::unique_ptr<TController>>& Cs, bool Open) {
  for (const auto& c : Cs) {
    c->Win->cbDiag->setChecked(Open);
    c->Win->Refresh();
  }
}

// The pointer is parked off the windows: the operator's mouse can be at one box at most, and on
// the offscreen platform every window opened under it would count it as inside.
void ParkPointer() { QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight()); }

// The windows' own cost, without the polling and its swings: twenty windows fed a controller's
// traffic by timers (every second one as in background mode), first hidden, then shown.
int TrafficOnly(int Seconds, int Count) {
  const std::string reply =
      "S Ok Version 4.1 Build 1234 PSU1 R,32768,S, PSU2 R,12345,C, Slow 3276, Fast 16000, Switch 0,\r\n";
  ParkPointer();
  std::printf("%d response windows fed by timers, each a poll every 500 ms, without controllers; process CPU, "
              "from %d ms after opening, then the next %d s\n",
              Count, kSettleMs, Seconds);
  std::printf("%-8s %-8s %14s %14s\n", "windows", "period", "CPU ms per s", "UI wakeups/s");
  for (bool shown : {false, true}) {
    std::vector<std::unique_ptr<TLnz2RespWin>> ws;
    std::vector<std::unique_ptr<QTimer>> polls;
    for (int i = 0; i < Count; ++i) {
      ws.push_back(std::make_unique<TLnz2RespWin>(nullptr));
      if (shown) ws.back()->show();
      TLnz2RespWin* w = ws.back().get();
      const bool bytes = i % 2 == 0;
      auto t = std::make_unique<QTimer>();
      t->setInterval(500);
      QObject::connect(t.get(), &QTimer::timeout, [w, bytes, &reply] {
        w->AddText(QStringLiteral("> S\n"));
        if (bytes)
          for (char c : reply) w->AddText(QString(QChar(static_cast<uchar>(c))));
        w->AddText(QString::fromLatin1(reply.c_str()));
      });
      QTimer::singleShot(i * 500 / Count, t.get(), [p = t.get()] { p->start(); });
      polls.push_back(std::move(t));
    }
    Pump(kSettleMs);
    for (const char* period : {"first", "next"}) {
      const double cpu0 = ProgramThreadsCpuSeconds();
      const long wake0 = UiThreadWakeups();
      const double t0 = MonotonicSeconds();
      Pump(Seconds * 1000);
      const double wall = MonotonicSeconds() - t0;
      std::printf("%-8s %-8s %14.2f %14.1f\n", shown ? "shown" : "hidden", period,
                  (ProgramThreadsCpuSeconds() - cpu0) * 1000.0 / wall,
                  static_cast<double>(UiThreadWakeups() - wake0) / wall);
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  return 0;
}

int PollingCost(int Seconds, int Rounds, int Count) {
  ParkPointer();
  PsuWinHooks().MakeResponseWindow = [](QWidget* Owner) { return MakeResponseWindow(Owner); };
  std::vector<std::unique_ptr<TController>> cs;
  for (int k = 0; k < Count; ++k) {
    auto c = std::make_unique<TController>();
    const TLinkKind kind = k % 2 ? TLinkKind::Tcp : TLinkKind::SerialBackground;
    if (!c->Open(kind, QStringLiteral("Resp %1").arg(k + 1), {}, 500, 500)) {
      std::fprintf(stderr, "controller %d (%s) did not connect (psu-sim at %s)\n", k + 1, KindName(kind), PSU_SIM_PATH);
      return 1;
    }
    cs.push_back(std::move(c));
  }
  for (auto& c : cs)
    if (!PumpUntil([&] { return c->ShowsManual(); }, 20000)) {
      std::fprintf(stderr, "%s: no status from its supply\n", KindName(c->Kind));
      return 1;
    }
  Pump(1000);

  TSample closed{}, open{};
  std::printf("%d controllers (%d serial background, %d TCP), polls every 500 ms, %d rounds of 2 x %d s, each timed "
              "from %d ms after the windows opened or closed to %d s later\n",
              Count, (Count + 1) / 2, Count / 2, Rounds, Seconds, kSettleMs, Seconds);
  std::printf("%-8s %-8s %14s %14s %14s %14s\n", "round", "windows", "CPU ms per s", "polls per s", "max stall ms",
              "UI wakeups/s");
  for (int r = 1; r <= Rounds; ++r) {
    for (bool isOpen : {false, true}) {
      SetWindowsOpen(cs, isOpen);
      // Measured from 3 s after the windows opened or closed: the polling cost while they are
      // open, not the one-off cost of opening them (first layout, scroll bars appearing).
      Pump(kSettleMs);
      const TSample s = Measure(Seconds, cs);
      std::printf("%-8d %-8s %14.2f %14.1f %14.2f %14.1f\n", r, isOpen ? "open" : "closed", s.CpuMsPerSecond,
                  s.PollsPerSecond, s.MaxGapMs, s.WakeupsPerSecond);
      TSample& sum = isOpen ? open : closed;
      sum.CpuMsPerSecond += s.CpuMsPerSecond / Rounds;
      sum.PollsPerSecond += s.PollsPerSecond / Rounds;
      sum.MaxGapMs = std::max(sum.MaxGapMs, s.MaxGapMs);
      sum.WakeupsPerSecond += s.WakeupsPerSecond / Rounds;
    }
  }
  int lines = 0;
  SetWindowsOpen(cs, true);
  Pump(300);
  for (auto& c : cs)
    if (auto* v = dynamic_cast<TLnz2RespWin*>(c->Win->ResponseView())) lines += v->Text().LineCount();
  const double ratio = closed.CpuMsPerSecond > 0 ? open.CpuMsPerSecond / closed.CpuMsPerSecond : 0;
  std::printf("%-8s %-8s %14.2f %14.1f %14.2f %14.1f\n", "mean", "closed", closed.CpuMsPerSecond,
              closed.PollsPerSecond, closed.MaxGapMs, closed.WakeupsPerSecond);
  std::printf("%-8s %-8s %14.2f %14.1f %14.2f %14.1f\n", "mean", "open", open.CpuMsPerSecond, open.PollsPerSecond,
              open.MaxGapMs, open.WakeupsPerSecond);
  std::printf("CPU open / closed: %.3f (goal: at most 1.10); polls open / closed: %.3f; lines held: %d\n\n", ratio,
              closed.PollsPerSecond > 0 ? open.PollsPerSecond / closed.PollsPerSecond : 0, lines);
  for (auto& c : cs) c->Win->DisconnectController();
  return 0;
}

int Memory(double Hours, int Windows) {
  // One poll of a background-mode controller as the window sees it.
  const std::string reply =
      "S Ok Version 4.1 Build 1234 PSU1 R,32768,S, PSU2 R,12345,C, Slow 3276, Fast 16000, Switch 0,\r\n";
  std::vector<std::unique_ptr<TLnz2RespWin>> ws;
  for (int i = 0; i < Windows; ++i) ws.push_back(std::make_unique<TLnz2RespWin>(nullptr));
  for (auto& w : ws) w->show();
  QApplication::processEvents();
  const double rss0 = ResidentMiB();
  const long polls = static_cast<long>(Hours * 3600 * 2);
  std::printf("%d response window(s), %.1f simulated hour(s) of background-mode traffic at 2 polls per second\n",
              Windows, Hours);
  std::printf("%-16s %14s %12s\n", "simulated min", "resident MiB", "lines held");
  const double t0 = MonotonicSeconds();
  for (long p = 1; p <= polls; ++p) {
    for (auto& w : ws) {
      w->AddText(QStringLiteral("> S\n"));
      for (char c : reply) w->AddText(QString(QChar(static_cast<uchar>(c))));
      w->AddText(QString::fromLatin1(reply.c_str()));
      if (p % 2 == 0) {
        w->Flush();  // the redraw timer runs about every second poll
        QApplication::processEvents();  // and the window is drawn
      }
    }
    if (p % 1200 == 0 || p == polls) {
      QApplication::processEvents();
      std::printf("%-16.0f %14.1f %12d\n", p / 120.0, ResidentMiB(), ws[0]->Text().LineCount());
      std::fflush(stdout);
    }
  }
  const double took = MonotonicSeconds() - t0;
  std::printf("resident memory before: %.1f MiB, after: %.1f MiB; %.3f s for the simulated traffic "
              "(%.1f us per poll and window)\n\n",
              rss0, ResidentMiB(), took, took * 1e6 / static_cast<double>(polls * Windows));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int seconds = 15, rounds = 3, count = 20, windows = 1;
  double hours = 1;
  bool polling = true, memory = true, trafficOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--controllers") && i + 1 < argc) count = std::max(2, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--hours") && i + 1 < argc) hours = std::max(0.01, std::atof(argv[++i]));
    else if (!std::strcmp(argv[i], "--windows") && i + 1 < argc) windows = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--skip-polling")) polling = false;
    else if (!std::strcmp(argv[i], "--skip-memory")) memory = false;
    else if (!std::strcmp(argv[i], "--traffic-only")) trafficOnly = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--seconds N] [--rounds N] [--controllers N] [--hours H] [--windows N] "
                   "[--skip-polling] [--skip-memory] [--traffic-only]\n",
                   argv[0]);
      return 2;
    }
  }
  QApplication app(argc, argv);
  AnswerMessageBoxesOnConsole();
  int status = 0;
  if (trafficOnly) return TrafficOnly(seconds, count);
  if (memory) status |= Memory(hours, windows);
  if (polling) status |= PollingCost(seconds, rounds, count);
  return status;
}
