// The user-interface thread under twenty polling controllers: half on serial links in
// background mode, half over TCP, each with its own supply simulator. Measures, first with
// every supply answering and then with every simulator stopped (SIGSTOP: the links stay open,
// nothing answers):
//  - the longest stall of the user-interface thread: the largest gap between the beats of a
//    1 ms timer (goal: under 20 ms), over the first half of each run;
//  - the CPU time of the program's own threads per second of wall time (goal: dead links cost no
//    more than live ones), over the second half, with the 1 ms timer stopped: the bench's timer
//    and the threads that collect the simulators' output are not the program's load.
//
// Usage: e2e_load_bench [--seconds N] [--controllers N] [--poll ACTIVE,STANDBY]
//   --seconds      length of each of the two runs (default 60)
//   --controllers  how many controllers (default 20, half of them serial)
//   --poll         the poll delays in ms (default 500,500: every controller polls at the
//                  "Active" rate all the time, as right after a command)

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "e2e_bench_util.h"

using namespace e2ebench;

namespace {

struct TRun {
  const char* Name;
  double Seconds = 0;
  double MaxGapMs = 0;
  double CpuMsPerSecond = 0;
  double PollsPerSecond = 0;  // status requests the supplies received
};

int StatusRequests(const std::vector<std::unique_ptr<TController>>& Cs) {
  int n = 0;
  for (const auto& c : Cs) n += c->Sim.Count("rx", "S");
  return n;
}

TRun Measure(const char* Name, int Seconds, const std::vector<std::unique_ptr<TController>>& Cs) {
  TRun r;
  r.Name = Name;
  const int polls0 = StatusRequests(Cs);
  const double t0 = MonotonicSeconds();
  const int half = std::max(500, Seconds * 500);
  {
    TE2eHeartbeat heartbeat;
    Pump(half);
    r.MaxGapMs = heartbeat.MaxGapMs();
  }
  const double cpu0 = ProgramThreadsCpuSeconds();
  const double t1 = MonotonicSeconds();
  Pump(half);
  const double t2 = MonotonicSeconds();
  r.CpuMsPerSecond = (ProgramThreadsCpuSeconds() - cpu0) * 1000.0 / (t2 - t1);
  r.Seconds = t2 - t0;
  r.PollsPerSecond = (StatusRequests(Cs) - polls0) / r.Seconds;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int seconds = 60, count = 20, active = 500, standby = 500;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--controllers") && i + 1 < argc) count = std::max(2, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--poll") && i + 1 < argc && std::sscanf(argv[++i], "%d,%d", &active, &standby) == 2) {
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--controllers N] [--poll ACTIVE,STANDBY]\n", argv[0]);
      return 2;
    }
  }
  QApplication app(argc, argv);
  AnswerMessageBoxesOnConsole();

  std::vector<std::unique_ptr<TController>> cs;
  for (int k = 0; k < count; ++k) {
    auto c = std::make_unique<TController>();
    const TLinkKind kind = k % 2 ? TLinkKind::Tcp : TLinkKind::SerialBackground;
    if (!c->Open(kind, QStringLiteral("Load %1").arg(k + 1), {}, active, standby)) {
      std::fprintf(stderr, "controller %d (%s) did not connect (psu-sim at %s)\n", k + 1, KindName(kind), PSU_SIM_PATH);
      return 1;
    }
    c->Win->move(15 * k, 15 * k);
    cs.push_back(std::move(c));
  }
  for (auto& c : cs) {
    if (!PumpUntil([&] { return c->ShowsManual(); }, 20000)) {
      std::fprintf(stderr, "%s: no status from its supply\n", KindName(c->Kind));
      return 1;
    }
  }
  Pump(1000);  // past the connect steps' fast polls

  const TRun live = Measure("links live", seconds, cs);
  for (auto& c : cs) c->Sim.Child().Pause();
  const TRun dead = Measure("links dead", seconds, cs);
  for (auto& c : cs) c->Sim.Child().Resume();

  int connected = 0;
  for (auto& c : cs) connected += c->Win->Engine && c->Win->Engine->IsConnected(3);

  std::printf("%d controllers (%d serial background, %d TCP), poll delays %d/%d ms, %d s per run\n", count,
              (count + 1) / 2, count / 2, active, standby, seconds);
  std::printf("max stall: largest gap between two beats of a 1 ms timer on the user-interface thread,\n"
              "  first half of each run; CPU: user + system time of the program's own threads per wall\n"
              "  second, second half of each run, timer stopped, simulator readers left out\n");
  std::printf("%-12s %12s %14s %14s\n", "run", "max stall ms", "CPU ms per s", "polls per s");
  for (const TRun& r : {live, dead})
    std::printf("%-12s %12.2f %14.2f %14.1f\n", r.Name, r.MaxGapMs, r.CpuMsPerSecond, r.PollsPerSecond);
  std::printf("goals: stall under 20 ms; dead links cost no more CPU than live ones\n");
  std::printf("still connected after the dead run: %d of %d\n", connected, count);

  for (auto& c : cs) c->Win->DisconnectController();
  return 0;
}
